#include "disks/holders/smart_op_disk.h"

#include <utility>

#include "disks/holders/hooks.h"
#include "disks/holders/read_faults.h"
#include "disks/holders/zeroed_reads.h"
#include "runtime/base/arithmetic.h"
#include "runtime/catalogue/text.h"
#include "texts/disk_errors.h"

namespace disks {

using Fdisk::IoCode;

ErrorRef TransferFailedError(ErrorLocation location) {
  return make_error_wtext({DiskError::kTransferFailed, location},
                          CatalogueText(texts::kTransferFailed));
}

ErrorRef WriteProtectedError(ErrorLocation location) {
  return make_error_wtext({Fdisk::DeviceError::kWriteProtected, location},
                          CatalogueText(texts::kWriteProtected));
}

bool FollowsFromSkippedSector(const ErrorRef& error) {
  for (ErrorRef link = error; link; link = link.Cause()) {
    if (link.Is(DiskError::kTransferFailed) && link.Location() == kSkippedSectorFailure.id()) {
      return true;
    }
  }
  return false;
}

ErrorRef smart_op_disk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  const ErrorRef whole_range = TransferUnlessKnownToFail(code, first_sector, buffer, count);
  if (code == IoCode::kFlush) {
    // What the user chose to skip did not reach the medium: the flush that should make it safe
    // cannot say it is. It says so once, and later writes start afresh.
    const bool skipped = std::exchange(unflushed_skips_, false);
    if (whole_range || !skipped) return whole_range;
    return TransferFailedError(kSkippedSectorFailure);
  }
  if (!whole_range) {
    if (code == IoCode::kRead)
      NoteSectorsRead(GetOrdinal(), first_sector + GetStartSector(), count);
    return whole_range;
  }
  // A protected medium refuses each sector alike: no question about one can help, and skipping
  // them would pass the writes off as done.
  if (whole_range.Is(Fdisk::DeviceError::kWriteProtected)) return whole_range;
  if (!AsksAboutFailedSectors()) return whole_range;
  if (code == IoCode::kRead && Fdisk::UnaskedReads::Active()) return whole_range;

  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* sector_bytes = bytes ? bytes + i * sector_size_ : nullptr;
    if (ErrorRef error = TransferSector(code, first_sector + i, sector_bytes)) return error;
  }
  return NoError;
}

ErrorRef smart_op_disk::ExactIoOp(IoCode code, uint64_t first_sector, void* buffer,
                                  uint64_t count) {
  const uint64_t skipped_before = skipped_sectors_;
  if (ErrorRef error = IoOp(code, first_sector, buffer, count)) return error;
  return skipped_sectors_ == skipped_before ? NoError : TransferFailedError(kSkippedSectorFailure);
}

std::optional<Fdisk::ConcurrentRead> smart_op_disk::HandOverRead(uint64_t first_sector,
                                                                 uint64_t count) {
  failed_ = failed_ || IsAborted();
  if (failed_ || !RangeFits(first_sector, count, sector_count())) return std::nullopt;
  return RawHandOverRead(first_sector, count);
}

std::optional<Fdisk::ConcurrentRead> smart_op_disk::RawHandOverRead(uint64_t, uint64_t) {
  return std::nullopt;
}

ErrorRef smart_op_disk::RawIo(IoCode, uint64_t, void*, uint64_t) {
  return make_error(Fdisk::DeviceError::kUnsupportedRequest);
}

void smart_op_disk::SetGeometry(uint8_t sectors_per_track, uint8_t highest_head) {
  geometry_ = {.sector = sectors_per_track,
               .head = highest_head,
               .cylinder = last_sector_ / (highest_head + 1u) / sectors_per_track};
}

ErrorRef smart_op_disk::TransferUnlessKnownToFail(IoCode code, uint64_t first_sector, void* buffer,
                                                  uint64_t count) {
  const uint64_t probe = code == IoCode::kRead ? Fdisk::ProbeReads::Current() : 0;
  if (probe != 0) {
    if (ErrorRef known = probe_failures_.Covered(probe, first_sector, count)) return known;
  }
  ErrorRef error = RawIo(code, first_sector, buffer, count);
  if (!error) {
    probe_failures_.NoteSucceeded(first_sector, count);
  } else if (probe != 0) {
    probe_failures_.NoteFailed(probe, first_sector, count, error, /*alone=*/false);
  }
  return error;
}

ErrorRef smart_op_disk::TransferSector(IoCode code, uint64_t sector, uint8_t* buffer) {
  // What the probe of this thread met when it read the sector alone: it fails so again, and only
  // a Retry reads it.
  const uint64_t probe = code == IoCode::kRead ? Fdisk::ProbeReads::Current() : 0;
  ErrorRef known = probe != 0 ? probe_failures_.FailedAlone(probe, sector) : NoError;
  for (;;) {
    failed_ = failed_ || IsAborted();
    if (failed_) return TransferFailedError();

    const ErrorRef error = known ? std::exchange(known, NoError) : RawIo(code, sector, buffer, 1);
    if (!error) probe_failures_.NoteSucceeded(sector, 1);
    if (error && probe != 0) probe_failures_.NoteFailed(probe, sector, 1, error, /*alone=*/true);
    if (!error) {
      if (code == IoCode::kRead) NoteSectorsRead(GetOrdinal(), sector + GetStartSector(), 1);
      return NoError;
    }
    if (code == IoCode::kRead && buffer) std::fill_n(buffer, sector_size_, 0);

    const auto disk_sector = static_cast<uint32_t>(sector + GetStartSector());
    const bool ignores_all = ignore_all_since_ == SkipAllAnswersForgotten();
    const HookAnswer answer =
        ignores_all ? HookAnswer::kSkipAll
                    : Ask(GetDiskErrorHook(), GetOrdinal(), code, disk_sector, GetErrorContext());
    if (ignores_all) {
      // The hook may replace itself while it runs.
      if (const SectorPassedOverHook told = GetSectorPassedOverHook()) {
        told(GetOrdinal(), code, disk_sector, GetErrorContext());
      }
    }
    if (answer == HookAnswer::kAbort) {
      if (code == IoCode::kRead) NoteReadFault(GetOrdinal(), disk_sector, error);
      return error;
    }
    if (answer == HookAnswer::kRetry) continue;
    if (answer == HookAnswer::kSkipAll) ignore_all_since_ = SkipAllAnswersForgotten();
    ++skipped_sectors_;
    if (code == IoCode::kRead && buffer) {
      NoteZeroedRead();
      ++passed_over_reads_;
    }
    unflushed_skips_ = unflushed_skips_ || code != IoCode::kRead;
    return NoError;
  }
}

}  // namespace disks

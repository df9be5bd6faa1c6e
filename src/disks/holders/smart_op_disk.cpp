#include "disks/holders/smart_op_disk.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "disks/holders/failed_sectors.h"
#include "disks/holders/hooks.h"
#include "disks/holders/read_faults.h"
#include "disks/holders/zeroed_reads.h"
#include "platform/disks.h"
#include "runtime/base/arithmetic.h"
#include "runtime/catalogue/text.h"
#include "texts/disk_errors.h"

namespace disks {

using Fdisk::IoCode;

namespace {

// A sector that fails alone, read so after its request failed whole, has failed twice.
FailedSectors::Failures Again(bool whole_failed) {
  return whole_failed ? FailedSectors::Failures::kAgain : FailedSectors::Failures::kFirst;
}

}  // namespace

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
  bool read_whole = false;
  const ErrorRef whole_range =
      TransferUnlessKnownToFail(code, first_sector, buffer, count, read_whole);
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
  // Each sector is read alone, also where the request was of that sector alone: a medium often
  // reads at the second try.
  FailingRun run{.whole_failed = read_whole};
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* sector_bytes = bytes ? bytes + i * sector_size_ : nullptr;
    if (ErrorRef error =
            TransferSector(code, first_sector + i, sector_bytes, first_sector + count, run)) {
      return error;
    }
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
  if (FailedInRun(IoCode::kRead, first_sector, count)) return std::nullopt;
  std::optional<Fdisk::ConcurrentRead> read = RawHandOverRead(first_sector, count);
  // What the other thread reads well is no longer remembered as failing, as a read in turn.
  const bool same_sectors = sector_size_ == platform::kDiskSectorSize && read &&
                            read->lba == first_sector + GetStartSector();
  if (same_sectors && AsksAboutFailedSectors()) {
    read->reader = FailedSectors::ForgettingReader(GetOrdinal(), read->reader);
  }
  return read;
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
                                                  uint64_t count, bool& read) {
  const uint64_t probe = code == IoCode::kRead ? Fdisk::ProbeReads::Current() : 0;
  if (probe != 0) {
    if (ErrorRef known = probe_failures_.Covered(probe, first_sector, count)) return known;
  }
  if (ErrorRef known = FailedInRun(code, first_sector, count)) return known;
  read = true;
  ErrorRef error = RawIo(code, first_sector, buffer, count);
  if (!error) {
    probe_failures_.NoteSucceeded(first_sector, count);
    ForgetRecentRun(first_sector, count);
    FailedSectors::Forget(GetOrdinal(), first_sector + GetStartSector(), count);
  } else {
    if (probe != 0) probe_failures_.NoteFailed(probe, first_sector, count, error, /*alone=*/false);
    NoteFailedInRun(code, first_sector, count, error, FailedSectors::Failures::kFirst);
  }
  return error;
}

ErrorRef smart_op_disk::FailedInRun(IoCode code, uint64_t first_sector, uint64_t count) {
  // Sectors of an archive are read as the archive holds them, and never asked about.
  if (code != IoCode::kRead || !AsksAboutFailedSectors()) return NoError;
  return FailedSectors::Covering(GetOrdinal(), first_sector + GetStartSector(), count);
}

void smart_op_disk::NoteFailedInRun(IoCode code, uint64_t first_sector, uint64_t count,
                                    const ErrorRef& error, FailedSectors::Failures failures) {
  if (code != IoCode::kRead || !AsksAboutFailedSectors()) return;
  FailedSectors::Note(GetOrdinal(), first_sector + GetStartSector(), count, error, failures);
}

uint64_t smart_op_disk::FailingRunEnd(uint64_t sector, uint64_t request_end, bool whole_failed,
                                      ErrorRef& error) {
  // A block of the largest file system is the most that one failure is likely to cover.
  constexpr uint64_t kMostRunSectors = 128;
  const uint64_t probe = Fdisk::ProbeReads::Current();
  const uint64_t limit = std::min(request_end, sector + kMostRunSectors);
  std::vector<uint8_t> scratch(sector_size_);
  uint64_t next = sector + 1;
  for (; next < limit; ++next) {
    ErrorRef known = probe != 0 ? probe_failures_.FailedAlone(probe, next) : NoError;
    if (!known) known = RecentFailure(next);
    if (!known) known = FailedInRun(IoCode::kRead, next, 1);
    const ErrorRef failed = known ? known : RawIo(IoCode::kRead, next, scratch.data(), 1);
    if (!failed) break;
    if (probe != 0 && !known) probe_failures_.NoteFailed(probe, next, 1, failed, /*alone=*/true);
    if (!known) NoteFailedInRun(IoCode::kRead, next, 1, failed, Again(whole_failed));
    error = failed;
  }
  if (next > sector + 1) {
    const std::lock_guard lock(recent_mutex_);
    if (recent_run_.since != SkipAllAnswersForgotten() || next > recent_run_.end ||
        sector + 1 < recent_run_.first) {
      recent_run_ = {
          .first = sector + 1, .end = next, .error = error, .since = SkipAllAnswersForgotten()};
    }
  }
  return next;
}

ErrorRef smart_op_disk::RecentFailure(uint64_t sector) {
  const std::lock_guard lock(recent_mutex_);
  if (recent_run_.since != SkipAllAnswersForgotten()) return NoError;
  if (sector < recent_run_.first || sector >= recent_run_.end) return NoError;
  return recent_run_.error;
}

void smart_op_disk::ForgetRecentRun(uint64_t first_sector, uint64_t count) {
  const std::lock_guard lock(recent_mutex_);
  if (first_sector < recent_run_.end && recent_run_.first < first_sector + count) recent_run_ = {};
}

ErrorRef smart_op_disk::TransferSector(IoCode code, uint64_t sector, uint8_t* buffer,
                                       uint64_t request_end, FailingRun& run) {
  // What the probe of this thread met when it read the sector alone: it fails so again, and only
  // a Retry reads it.
  const uint64_t probe = code == IoCode::kRead ? Fdisk::ProbeReads::Current() : 0;
  ErrorRef known = probe != 0 ? probe_failures_.FailedAlone(probe, sector) : NoError;
  // A later sector of a run that was asked about failed when the run was found: it is not read
  // again before the question that its run's answer gives.
  bool in_run = code == IoCode::kRead && sector < run.end;
  if (in_run && !known) known = run.error;
  // A sector met failing twice earlier in this run fails as it did until a Retry.
  if (!known) known = FailedInRun(code, sector, 1);
  for (;;) {
    failed_ = failed_ || IsAborted();
    if (failed_) return TransferFailedError();

    const bool unread = static_cast<bool>(known);
    const ErrorRef error = known ? std::exchange(known, NoError) : RawIo(code, sector, buffer, 1);
    if (!error) {
      probe_failures_.NoteSucceeded(sector, 1);
      ForgetRecentRun(sector, 1);
      FailedSectors::Forget(GetOrdinal(), sector + GetStartSector(), 1);
    }
    if (error && probe != 0) probe_failures_.NoteFailed(probe, sector, 1, error, /*alone=*/true);
    if (error && !unread) NoteFailedInRun(code, sector, 1, error, Again(run.whole_failed));
    if (!error) {
      if (code == IoCode::kRead) NoteSectorsRead(GetOrdinal(), sector + GetStartSector(), 1);
      return NoError;
    }
    if (code == IoCode::kRead && buffer) std::fill_n(buffer, sector_size_, 0);

    const auto disk_sector = static_cast<uint32_t>(sector + GetStartSector());
    const bool ignores_all = ignore_all_since_ == SkipAllAnswersForgotten();
    if (!ignores_all && !in_run && code == IoCode::kRead) {
      run.end = FailingRunEnd(sector, request_end, run.whole_failed, run.error);
      run.question = {.first_sector = disk_sector,
                      .count = static_cast<uint32_t>(run.end - sector)};
    }
    HookAnswer answer = HookAnswer::kSkipAll;
    if (!ignores_all) {
      std::optional<FailedRunQuestion> about_run;
      if (code == IoCode::kRead) about_run.emplace(run.question);
      answer = Ask(GetDiskErrorHook(), GetOrdinal(), code, disk_sector, GetErrorContext());
    }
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
    if (answer == HookAnswer::kRetry) {
      // The run is found again: a retry may read some of it.
      ForgetRecentRun(run.end > sector ? sector : 0, run.end > sector ? run.end - sector : 0);
      FailedSectors::Forget(GetOrdinal(), disk_sector, run.end > sector ? run.end - sector : 1);
      // What the Retry reads is the first failure met since.
      run = {};
      in_run = false;
      continue;
    }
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

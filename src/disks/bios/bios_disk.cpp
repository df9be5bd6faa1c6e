#include "disks/bios/bios_disk.h"

#include <algorithm>

namespace disks {
namespace {

using Fdisk::IoCode;
using platform::DiskStatus;

constexpr uint64_t kLargestTransfer = 32 * kKiB;

constexpr uint8_t kExtensionsVersion = 0x21;
constexpr uint16_t kFixedDiskSubset = 1;
constexpr uint16_t kParametersSize = 30;
constexpr uint32_t kNoDpte = 0xFFFFFFFF;

}  // namespace

disk_b::disk_b(da_computer* computer, uint32_t index)
    : plain_disk(computer),
      index_(index),
      drive_(static_cast<platform::Drive>(platform::kFirstDrive + index - 1)) {
  bios = {.has_real = true, .real = drive_};
  if (drive_ != platform::kFirstDrive && platform::ResetDisk(drive_) != DiskStatus::kOk) return;

  const std::optional<platform::DiskGeometry> reported = platform::Geometry(drive_);
  if (!reported || reported->sectors_per_track == 0) return;
  ProbeGeometry(*reported);
  if (const auto info = platform::ExtendedInfo(drive_)) ProbeExtensions(*reported, *info);
  SetPresent(true);
}

void disk_b::ProbeGeometry(const platform::DiskGeometry& reported) {
  geometry_ = {.sector = static_cast<uint8_t>(reported.sectors_per_track),
               .head = static_cast<uint8_t>(reported.heads - 1),
               .cylinder = std::min<uint64_t>(reported.cylinders - 1, kLastBiosCylinder)};
  last_sector_ = ChsToLba(geometry_, geometry_);
  chs_limit_ = static_cast<uint32_t>(last_sector_);
}

void disk_b::ProbeExtensions(const platform::DiskGeometry& reported,
                             const platform::DiskInfo& info) {
  read_only_ = info.read_only;
  extensions_ = {.version = kExtensionsVersion,
                 .api_subsets = kFixedDiskSubset,
                 .parameters_size = kParametersSize,
                 .flags = 0,
                 .cylinders = reported.cylinders,
                 .heads = reported.heads,
                 .sectors_per_track = reported.sectors_per_track,
                 .sector_count = info.sector_count,
                 .sector_size = static_cast<uint16_t>(info.sector_size),
                 .dpte_address = kNoDpte};
  if (info.sector_size != kDefaultSectorSize) return;

  last_sector_ = std::min<uint64_t>(info.sector_count - 1, UINT32_MAX);
  SetGeometry(geometry_.sector, geometry_.head);
  extensions_usable_ = true;
}

ConstByteSpan disk_b::GetExtensionsInfo() const {
  return extensions_ ? BytesOf(*extensions_) : ConstByteSpan();
}

ErrorRef disk_b::RawIo(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  switch (code) {
    case IoCode::kSectorZeroWritten:
      return NoError;
    case IoCode::kFlush:
      if (platform::FlushDisk(drive_) == DiskStatus::kOk) return NoError;
      return TransferFailedError();
    case IoCode::kRead:
      if (!buffer) return NoError;
      [[fallthrough]];
    case IoCode::kWrite:
      if (!buffer && count != 0) return TransferFailedError();
      return Transfer(code, first_sector, {static_cast<uint8_t*>(buffer), count * sector_size_});
  }
  return make_error(Fdisk::DeviceError::kUnsupportedRequest);
}

std::optional<Fdisk::ConcurrentRead> disk_b::RawHandOverRead(uint64_t first_sector,
                                                             uint64_t count) {
  if (sector_size_ != platform::kDiskSectorSize || Addressable(first_sector, count) != count) {
    return std::nullopt;
  }
  const platform::ConcurrentReader* reader = platform::ConcurrentReaderOf(drive_);
  if (reader == nullptr) return std::nullopt;
  return Fdisk::ConcurrentRead{.reader = reader, .lba = first_sector};
}

ErrorRef disk_b::Transfer(IoCode code, uint64_t first_sector, ByteSpan buffer) {
  // Once lowered, it stays low for the rest of the request.
  uint64_t step = kLargestTransfer / sector_size_;
  // Past the last sector of the piece that failed, whose sectors are then read again alone.
  uint64_t failed_piece_end = 0;
  while (!buffer.empty()) {
    step = Addressable(first_sector, std::min(step, buffer.size() / sector_size_));
    if (step == 0) return TransferFailedError();

    const ByteSpan piece = buffer.first(step * sector_size_);
    const DiskStatus status = code == IoCode::kRead
                                  ? platform::ReadDisk(drive_, first_sector, piece)
                                  : platform::WriteDisk(drive_, first_sector, piece);
    if (status == DiskStatus::kOk) {
      first_sector += step;
      buffer = buffer.subspan(piece.size());
    } else if (status == DiskStatus::kWriteProtected) {
      // Smaller pieces would be refused alike. The file systems tell this from a failing medium.
      return WriteProtectedError();
    } else if (std::exchange(step, 1) == 1) {
      ErrorRef failed = TransferFailedError();
      // A sector of the piece that failed has failed twice, and the run does not read it again
      // for the request's question. One that failed only alone is read again: the request that
      // failed is noted as a whole by the caller.
      if (first_sector < failed_piece_end) {
        NoteFailedInRun(code, first_sector, 1, failed, FailedSectors::Failures::kAgain);
      }
      return failed;
    } else {
      failed_piece_end = first_sector + piece.size() / sector_size_;
    }
  }
  return NoError;
}

uint64_t disk_b::Addressable(uint64_t first_sector, uint64_t count) const {
  if (first_sector > chs_limit_) return extensions_usable_ ? count : 0;
  // A call by CHS never crosses the limit.
  return std::min<uint64_t>(count, chs_limit_ - first_sector + 1);
}

}  // namespace disks

/*
 * Turns sectors of a column into sectors of member disks and carries requests through, sub-disk by
 * sub-disk. Each lookup finds the column's records by binary search, so the plex's list must be
 * sorted by column, with the parts of a column in the order they are joined. A transfer error
 * marks the sub-disk failed, and later transfers that reach it are refused without touching its
 * disk.
 */
#include "disks/mapper/sub_disk_union.h"

#include <algorithm>

namespace Fdisk::DM {

void FailSubDisk(SubDiskDescriptor& sub_disk, const ErrorRef& error, const MessageHub* hub) {
  sub_disk.failed = 1;
  if (hub) hub->NotifyObservers(SubDiskErrorMessage(sub_disk, error));
}

SubDiskUnion::Location SubDiskUnion::Locate(uint64_t sector) const {
  const auto [begin, end] =
      std::ranges::equal_range(*sub_disks_, column_, {}, &SubDiskDescriptor::column);
  uint64_t offset = sector;
  // With sub-disks of 100 and 50 sectors, sector 120 passes the first with 20 left and lands at
  // offset 20 of the second; sector 150 passes both and throws.
  for (auto record = begin; record != end; ++record) {
    if (offset < record->length) {
      return {offset, static_cast<size_t>(record - sub_disks_->begin())};
    }
    offset -= record->length;
  }
  throw Error(ErrorCode::kBeyondColumn);
}

ErrorRef SubDiskUnion::Flush() {
  const auto [begin, end] =
      std::ranges::equal_range(*sub_disks_, column_, {}, &SubDiskDescriptor::column);
  ErrorRef result;
  for (auto record = begin; record != end; ++record) {
    const auto disk = disks_->find(record->member_key);
    if (record->failed != 0 || disk == disks_->end() || disk->second == nullptr) continue;
    // One failing disk does not keep the others from being flushed; the first error is returned.
    if (ErrorRef error = disk->second->Flush(); error && !result) result = std::move(error);
  }
  return result;
}

uint64_t SubDiskUnion::Length() const {
  const auto [begin, end] =
      std::ranges::equal_range(*sub_disks_, column_, {}, &SubDiskDescriptor::column);
  uint64_t length = 0;
  for (auto record = begin; record != end; ++record) length += record->length;
  return length;
}

ErrorRef SubDiskUnion::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kFlush) return Flush();
  if (count == 0) return NoError;
  Location first{};
  Location last{};
  try {
    // A range whose last sector wraps past 64 bits is refused like one beyond the column.
    if (first_sector + (count - 1) < first_sector) throw Error(ErrorCode::kBeyondColumn);
    first = Locate(first_sector);
    last = Locate(first_sector + (count - 1));
  } catch (const Error& error) {
    return error;
  }

  auto* bytes = static_cast<uint8_t*>(buffer);
  uint64_t offset = first.offset;
  for (size_t index = first.index; index <= last.index && count != 0; ++index) {
    SubDiskDescriptor& record = (*sub_disks_)[index];
    if (record.failed != 0) return make_error(ErrorCode::kSubDiskFailed);
    const auto disk = disks_->find(record.member_key);
    if (disk == disks_->end() || disk->second == nullptr) {
      return make_error(DeviceError::kNoDevice);
    }
    const uint64_t n = std::min(count, record.length - offset);
    if (const ErrorRef error = disk->second->IoOp(code, record.offset + offset, bytes, n)) {
      FailSubDisk(record, error, hub_);
      return make_error(ErrorCode::kSubDiskFailed);
    }
    if (bytes) bytes += n * kSectorSize;
    count -= n;
    // Only the first sub-disk is entered part way.
    offset = 0;
  }
  return NoError;
}

}  // namespace Fdisk::DM

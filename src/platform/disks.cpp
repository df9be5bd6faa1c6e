#include "platform/disks.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/interrupts.h"

namespace platform {
namespace {

constexpr size_t kMaxDisks = 0x100 - kFirstDrive;
constexpr uint64_t kHeads = 255;
constexpr uint64_t kSectorsPerTrack = 63;

struct Attachment {
  std::shared_ptr<Disk> disk;
  DiskAccess access;
  // Counts, not a flag: another thread may write, or flush too, while a flush is under way.
  uint64_t writes = 0;
  uint64_t flushed_writes = 0;
  DiskStatus flush_failure = DiskStatus::kOk;
};

// Never destroyed: a static destructor may still have something to write.
std::vector<std::shared_ptr<Attachment>>& Attachments() {
  static auto* attachments = new std::vector<std::shared_ptr<Attachment>>;
  return *attachments;
}

std::shared_ptr<Attachment> Find(Drive drive) {
  if (drive < kFirstDrive) return nullptr;
  const size_t index = drive - kFirstDrive;
  return index < Attachments().size() ? Attachments()[index] : nullptr;
}

DiskStatus CheckRequest(const Attachment* attachment, uint64_t lba, size_t bytes) {
  if (attachment == nullptr || bytes % kDiskSectorSize != 0) return DiskStatus::kBadRequest;
  const uint64_t end = attachment->disk->SectorCount();
  if (lba > end || bytes / kDiskSectorSize > end - lba) return DiskStatus::kSectorNotFound;
  return DiskStatus::kOk;
}

}  // namespace

Drive AttachDisk(std::shared_ptr<Disk> disk, DiskAccess access) {
  if (DiskCount() == kMaxDisks) throw std::length_error("too many disks");
  Attachments().push_back(std::make_shared<Attachment>(Attachment{std::move(disk), access}));
  return static_cast<Drive>(kFirstDrive + DiskCount() - 1);
}

void DetachAllDisks() { Attachments().clear(); }

unsigned DiskCount() { return static_cast<unsigned>(Attachments().size()); }

std::optional<DiskGeometry> Geometry(Drive drive) {
  const auto info = ExtendedInfo(drive);
  if (!info) return std::nullopt;
  const uint64_t per_track = std::clamp<uint64_t>(info->sector_count, 1, kSectorsPerTrack);
  const uint64_t tracks = info->sector_count / per_track;
  const uint64_t heads = std::clamp<uint64_t>(tracks, 1, kHeads);
  return DiskGeometry{.cylinders = static_cast<uint32_t>(tracks / heads),
                      .heads = static_cast<uint32_t>(heads),
                      .sectors_per_track = static_cast<uint32_t>(per_track)};
}

std::optional<DiskInfo> ExtendedInfo(Drive drive) {
  const auto attachment = Find(drive);
  if (!attachment) return std::nullopt;
  return DiskInfo{.sector_count = attachment->disk->SectorCount(),
                  .read_only = attachment->access == DiskAccess::kReadOnly};
}

DiskStatus ReadDisk(Drive drive, uint64_t lba, std::span<uint8_t> buffer) {
  InterruptPoint();
  const auto attachment = Find(drive);
  const DiskStatus status = CheckRequest(attachment.get(), lba, buffer.size());
  if (status != DiskStatus::kOk || buffer.empty()) return status;
  return attachment->disk->Read(lba, buffer);
}

const ConcurrentReader* ConcurrentReaderOf(Drive drive) {
  const auto attachment = Find(drive);
  return attachment ? attachment->disk->concurrent_reader() : nullptr;
}

DiskStatus WriteDisk(Drive drive, uint64_t lba, std::span<const uint8_t> data) {
  InterruptPoint();
  const auto attachment = Find(drive);
  const DiskStatus status = CheckRequest(attachment.get(), lba, data.size());
  if (status != DiskStatus::kOk || data.empty()) return status;
  if (attachment->access == DiskAccess::kReadOnly) return DiskStatus::kWriteProtected;
  ++attachment->writes;
  return attachment->disk->Write(lba, data);
}

DiskStatus ResetDisk(Drive drive) {
  return Find(drive) ? DiskStatus::kOk : DiskStatus::kBadRequest;
}

DiskStatus FlushDisk(Drive drive) {
  InterruptPoint();
  const auto attachment = Find(drive);
  if (!attachment) return DiskStatus::kBadRequest;
  if (const uint64_t writes = attachment->writes; writes != attachment->flushed_writes) {
    const DiskStatus status = attachment->disk->Flush();
    if (status != DiskStatus::kOk) attachment->flush_failure = status;
    attachment->flushed_writes = std::max(attachment->flushed_writes, writes);
  }
  return attachment->flush_failure;
}

DiskStatus FlushAllDisks() {
  DiskStatus first_failure = DiskStatus::kOk;
  for (unsigned index = 0; index < DiskCount(); ++index) {
    const DiskStatus status = FlushDisk(static_cast<Drive>(kFirstDrive + index));
    if (first_failure == DiskStatus::kOk) first_failure = status;
  }
  return first_failure;
}

}  // namespace platform

/*
 * Keeps the sectors in a file descriptor, either an anonymous memory file or an opened image, and
 * puts planned faults in front of it. Read and Write ask Admit how many bytes get through, move
 * just those, and report a fault if that is less than was asked. ReadAt, meant for other threads,
 * skips the transfer faults and the counters and looks at the sector faults alone, which is why
 * those have a mutex.
 */
#include "platform/memory/memory_disk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform::memory {
namespace {

bool Covers(Transfers which, Transfers direction) {
  return which == Transfers::kAll || which == direction;
}

}  // namespace

MemoryDisk::MemoryDisk(uint64_t sector_count)
    : file_(memfd_create("disk", MFD_CLOEXEC)), sector_count_(sector_count) {
  // Growing the empty memory file leaves a hole, which reads as zeros and takes no memory until it
  // is written.
  if (ftruncate(file_.get(), static_cast<off_t>(sector_count * kDiskSectorSize)) != 0) {
    throw std::system_error(errno, std::generic_category(), "memory disk");
  }
}

MemoryDisk::MemoryDisk(const std::string& image_path)
    : file_(open(image_path.c_str(), O_RDWR | O_CLOEXEC)) {
  if (!file_.valid()) throw std::system_error(errno, std::generic_category(), image_path);
  // The division leaves out an incomplete sector at the end of the image.
  sector_count_ = lseek(file_.get(), 0, SEEK_END) / kDiskSectorSize;
}

void MemoryDisk::FailTransfer(Transfers which, uint64_t n, uint64_t times) {
  // With n = 3 and times = 2, two matching transfers pass, the next two fail, and later ones pass
  // again. n must be at least 1, since 0 would wrap round to a huge count.
  transfer_faults_.push_back({.which = which, .still_good = n - 1, .times = times});
}

void MemoryDisk::FailSectors(Transfers which, uint64_t first, uint64_t count) {
  const std::lock_guard guard(faults_mutex_);
  sector_faults_.push_back({which, first, count});
}

void MemoryDisk::Repair() {
  transfer_faults_.clear();
  {
    const std::lock_guard guard(faults_mutex_);
    sector_faults_.clear();
  }
  flushes_fail_ = false;
}

DiskStatus MemoryDisk::Read(uint64_t lba, std::span<uint8_t> buffer) {
  const size_t good = Admit(Transfers::kReads, lba, buffer.size());
  ++counters_.reads;
  counters_.sectors_read += good / kDiskSectorSize;
  if (good != buffer.size()) ++counters_.failed_reads;
  const bool moved = file_.ReadAt(lba * kDiskSectorSize, buffer.first(good));
  return moved && good == buffer.size() ? DiskStatus::kOk : DiskStatus::kReadFault;
}

bool MemoryDisk::ReadAt(uint64_t lba, std::span<uint8_t> buffer) const {
  const uint64_t sectors = buffer.size() / kDiskSectorSize;
  // Compares by subtraction, because lba + sectors could overflow; the first test keeps the
  // subtraction from going below zero.
  if (lba > sector_count_ || sectors > sector_count_ - lba) return false;
  {
    const std::lock_guard guard(faults_mutex_);
    if (SectorsBeforeFault(Transfers::kReads, lba, sectors) != sectors) {
      ++failed_handed_over_reads_;
      return false;
    }
  }
  return file_.ReadAt(lba * kDiskSectorSize, buffer);
}

DiskStatus MemoryDisk::Write(uint64_t lba, std::span<const uint8_t> data) {
  const size_t good = Admit(Transfers::kWrites, lba, data.size());
  // Notes the whole range asked for, not just the part that Admit let through.
  if (recording_ && !data.empty()) written_.emplace_back(lba, data.size() / kDiskSectorSize);
  ++counters_.writes;
  ++counters_.unflushed_writes;
  counters_.sectors_written += good / kDiskSectorSize;
  const bool moved = file_.WriteAt(lba * kDiskSectorSize, data.first(good));
  return moved && good == data.size() ? DiskStatus::kOk : DiskStatus::kWriteFault;
}

DiskStatus MemoryDisk::Flush() {
  ++counters_.flushes;
  // A failed flush leaves unflushed_writes as it was, so the count still covers those writes.
  if (flushes_fail_) return DiskStatus::kWriteFault;
  counters_.unflushed_writes = 0;
  return DiskStatus::kOk;
}

size_t MemoryDisk::Admit(Transfers direction, uint64_t lba, size_t bytes) {
  uint64_t sectors = bytes / kDiskSectorSize;
  // Each matching fault counts this transfer, even if an earlier one in the list has already
  // failed it, so several planned faults run down independently.
  for (TransferFault& fault : transfer_faults_) {
    if (!Covers(fault.which, direction)) continue;
    if (fault.still_good > 0) {
      --fault.still_good;
    } else if (fault.times > 0) {
      --fault.times;
      sectors = 0;
    }
  }
  const std::lock_guard guard(faults_mutex_);
  return SectorsBeforeFault(direction, lba, sectors) * kDiskSectorSize;
}

uint64_t MemoryDisk::SectorsBeforeFault(Transfers direction, uint64_t lba, uint64_t sectors) const {
  for (const SectorFault& fault : sector_faults_) {
    // The first sector that could lie in both ranges. For a fault on sectors 10 to 13, a transfer
    // of 5 sectors from 8 gives 10, and 2 sectors get through; one from 12 gives 12, and none do;
    // one from 14 is past the fault and stays whole.
    const uint64_t first_met = std::max(fault.first, lba);
    if (Covers(fault.which, direction) && first_met - fault.first < fault.count &&
        first_met - lba < sectors) {
      // Shortening the transfer here makes the earliest failing sector decide, whatever the order
      // of the faults.
      sectors = first_met - lba;
    }
  }
  return sectors;
}

}  // namespace platform::memory

// What a file-system driver sees of a disk or volume. Open files keep their driver alive for as
// long as they like, so its way to the sectors must be one that can be cut.
#pragma once

#include <memory>

#include "disks/holders/smart_op_disk.h"
#include "runtime/base/file_error.h"
#include "runtime/scheduler/mutex.h"

namespace disks {

class DriverDevice final : public Fdisk::SimpleDisk {
 public:
  explicit DriverDevice(smart_op_disk& target)
      : SimpleDisk(target.sector_size(), target.sector_count(), target.geometry()),
        target_(&target),
        target_life_(target.Lifetime()) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    const MutexGuard guard(mutex_);
    if (!Target()) return make_error(FileError::kNotSupported);
    return target_->IoOp(code, first_sector, buffer, count);
  }

  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector,
                                                    uint64_t count) override {
    const MutexGuard guard(mutex_);
    if (!Target()) return std::nullopt;
    return target_->HandOverRead(first_sector, count);
  }

  uint64_t passed_over_reads() const override {
    const smart_op_disk* target = Target();
    return target ? target->passed_over_reads() : 0;
  }

  // Null once the way is cut or the target has been destroyed.
  smart_op_disk* Target() const { return target_life_.expired() ? nullptr : target_; }

  // Waits for a transfer that is under way; every later one fails.
  void Cut() {
    const MutexGuard guard(mutex_);
    target_life_.reset();
  }

 private:
  AskingMutex mutex_;
  smart_op_disk* target_;
  std::weak_ptr<const void> target_life_;
};

}  // namespace disks

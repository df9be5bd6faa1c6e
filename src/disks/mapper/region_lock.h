// The sector ranges of a volume on which a request is under way. Requests whose ranges overlap run
// one after the other; others run side by side.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"

namespace Fdisk::DM {

class RegionLock {
 public:
  RegionLock() = default;
  RegionLock(const RegionLock&) = delete;
  RegionLock& operator=(const RegionLock&) = delete;
  ~RegionLock() { MutexLockUnlock(mutex_); }

  // Waits while a held range overlaps [start, start + count). An empty range is never held.
  void Lock(uint64_t start, uint64_t count);
  // Wakes every waiter, each of which looks again.
  void Unlock(uint64_t start, uint64_t count);

  size_t HeldCount();

 private:
  struct Range {
    uint64_t start;
    uint64_t count;
  };

  // The first held range that ends after `start`.
  std::vector<Range>::iterator FirstEndingAfter(uint64_t start);

  Mutex mutex_;
  EventRecord released_{EventMode::kManualReset};
  std::vector<Range> ranges_;  // Sorted by start; held ranges never overlap.
};

class [[nodiscard]] RegionGuard {
 public:
  RegionGuard(RegionLock& lock, uint64_t start, uint64_t count)
      : lock_(lock), start_(start), count_(count) {
    lock_.Lock(start_, count_);
  }
  ~RegionGuard() { lock_.Unlock(start_, count_); }
  RegionGuard(const RegionGuard&) = delete;
  RegionGuard& operator=(const RegionGuard&) = delete;

 private:
  RegionLock& lock_;
  uint64_t start_;
  uint64_t count_;
};

}  // namespace Fdisk::DM

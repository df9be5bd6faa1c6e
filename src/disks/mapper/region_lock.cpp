#include "disks/mapper/region_lock.h"

#include <algorithm>

#include "runtime/scheduler/scheduler.h"

namespace Fdisk::DM {

std::vector<RegionLock::Range>::iterator RegionLock::FirstEndingAfter(uint64_t start) {
  return std::ranges::upper_bound(ranges_, start, {},
                                  [](const Range& range) { return range.start + range.count; });
}

void RegionLock::Lock(uint64_t start, uint64_t count) {
  // Ranges near the end of the sector space are cut there rather than wrap.
  const uint64_t end = start + std::min(count, UINT64_MAX - start);
  if (end == start) return;
  for (;;) {
    // No release can come between giving up the mutex and starting to wait.
    const ThreadScheduler::CriticalSection section;
    MutexLock(mutex_);
    const auto place = FirstEndingAfter(start);
    if (place == ranges_.end() || place->start >= end) {
      ranges_.insert(std::ranges::upper_bound(ranges_, start, {}, &Range::start),
                     {start, end - start});
      MutexUnlock(mutex_);
      return;
    }
    MutexUnlock(mutex_);
    EventWait(released_);
  }
}

void RegionLock::Unlock(uint64_t start, uint64_t count) {
  const uint64_t length = std::min(count, UINT64_MAX - start);
  if (length == 0) return;
  MutexLock(mutex_);
  const auto held = std::ranges::lower_bound(ranges_, start, {}, &Range::start);
  if (held != ranges_.end() && held->start == start && held->count == length) ranges_.erase(held);
  EventPulse(released_);
  MutexUnlock(mutex_);
}

size_t RegionLock::HeldCount() {
  const MutexGuard guard(mutex_);
  return ranges_.size();
}

}  // namespace Fdisk::DM

/*
 * Passes waits and wakes to the kernel and drops the results, so a waiter must look at its word
 * again after each return.
 */
#include "platform/host/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::host {

void FutexWait(std::atomic<uint32_t>& word, uint32_t value,
               std::optional<std::chrono::nanoseconds> timeout) {
  timespec limit{};
  if (timeout) {
    // No time left means no sleep; the kernel refuses negative times.
    if (timeout->count() <= 0) return;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(*timeout);
    // 1.5 s becomes 1 s and 500,000,000 ns.
    limit = {.tv_sec = seconds.count(), .tv_nsec = (*timeout - seconds).count()};
  }
  syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, value, timeout ? &limit : nullptr);
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, count);
}

}  // namespace platform::host

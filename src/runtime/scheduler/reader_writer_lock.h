// A lock that many threads may hold shared, or one exclusively. Both kinds of hold nest, and a
// shared request is granted even while exclusive ones wait.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/scheduler/event.h"
#include "runtime/scheduler/scheduler.h"
#include "runtime/scheduler/semaphore.h"

class ReaderWriterLock {
 public:
  void LockShared();
  // While this waits, the caller's shared holds are given up: another writer may come first.
  void LockExclusive();
  // Ends the caller's latest hold, of either kind. Does nothing if it has none.
  void Unlock();

 private:
  void AdmitWaiters();

  ThreadId writer_ = 0;
  uint32_t writer_holds_ = 0;
  // One entry a hold. Beside a writer there are only those that it had before it became one.
  std::vector<ThreadId> readers_;
  std::vector<ThreadId> pending_readers_;
  uint32_t exclusive_waiters_ = 0;
  SemaphoreRecord exclusive_gate_;
  EventRecord shared_gate_{EventMode::kManualReset};
};

// Holds a ReaderWriterLock for a scope.
template <void (ReaderWriterLock::*kLock)()>
class [[nodiscard]] ReaderWriterGuard {
 public:
  explicit ReaderWriterGuard(ReaderWriterLock& lock) : lock_(lock) { (lock_.*kLock)(); }
  ~ReaderWriterGuard() { lock_.Unlock(); }
  ReaderWriterGuard(const ReaderWriterGuard&) = delete;
  ReaderWriterGuard& operator=(const ReaderWriterGuard&) = delete;

 private:
  ReaderWriterLock& lock_;
};

using SharedGuard = ReaderWriterGuard<&ReaderWriterLock::LockShared>;
using ExclusiveGuard = ReaderWriterGuard<&ReaderWriterLock::LockExclusive>;

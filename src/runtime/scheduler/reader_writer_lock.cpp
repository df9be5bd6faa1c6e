/*
 * Tracks the holders by thread and parks the others at two gates, an event that frees all pending
 * readers together and a semaphore that lets one writer try per post.
 */
#include "runtime/scheduler/reader_writer_lock.h"

#include <algorithm>

// The fields need no guard: each operation leaves them consistent before it uses a gate, and the
// gates are the only interrupt points here.

void ReaderWriterLock::LockShared() {
  const ThreadId caller = CurrentThreadId();
  if (writer_ == 0) {
    readers_.push_back(caller);
  } else if (writer_ == caller) {
    ++writer_holds_;
  } else {
    pending_readers_.push_back(caller);
    EventWait(shared_gate_);
  }
}

void ReaderWriterLock::LockExclusive() {
  const ThreadId caller = CurrentThreadId();
  if (writer_ == caller) {
    ++writer_holds_;
    return;
  }
  // Two readers that both want exclusive access would otherwise wait for each other forever.
  const size_t shared_holds = std::erase(readers_, caller);
  // Unlock posts even while other readers remain, so a writer that gets through must check again.
  while (writer_ != 0 || !readers_.empty()) {
    ++exclusive_waiters_;
    SemaphoreWait(exclusive_gate_);
  }
  writer_ = caller;
  writer_holds_ = 1;
  // The earlier shared holds return beside the exclusive one and outlast it.
  readers_.assign(shared_holds, caller);
  if (shared_gate_.signalled) EventReset(shared_gate_);
}

void ReaderWriterLock::Unlock() {
  const ThreadId caller = CurrentThreadId();
  if (writer_ == caller) {
    if (--writer_holds_ > 0) return;
    writer_ = 0;
  } else {
    const auto hold = std::ranges::find(readers_, caller);
    if (hold == readers_.end()) return;
    readers_.erase(hold);
  }
  AdmitWaiters();
}

void ReaderWriterLock::AdmitWaiters() {
  if (!pending_readers_.empty()) {
    // Pending readers become holders before the gate opens, so no writer can get in ahead of them
    // as they wake.
    readers_.insert(readers_.end(), pending_readers_.begin(), pending_readers_.end());
    pending_readers_.clear();
    EventSet(shared_gate_);
  } else if (exclusive_waiters_ > 0) {
    --exclusive_waiters_;
    SemaphorePost(exclusive_gate_);
  }
}

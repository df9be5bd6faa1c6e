/*
 * Builds a recursive lock from an owner, a count and a wait list, with MutexTryLock deciding who
 * gets it and the blocking path looping around that.
 */
#include "runtime/scheduler/mutex.h"

// No atomics are needed: between two interrupt points a thread has the processor to itself.

namespace {

constinit AskingMutexWait asking_mutex_wait = nullptr;

void WaitFor(Mutex& mutex) {
  // Being woken does not grant the mutex: another thread may take it first, and then the waiter
  // queues again.
  while (!MutexTryLock(mutex)) {
    const ThreadScheduler::CriticalSection section;
    WaitOnList(mutex.waiters);
  }
}

}  // namespace

void SetAskingMutexWait(AskingMutexWait wait) { asking_mutex_wait = wait; }

void MutexLock(Mutex& mutex) {
  if (MutexTryLock(mutex)) return;
  if (mutex.held_while_asking && asking_mutex_wait) {
    asking_mutex_wait(mutex, &WaitFor);
    return;
  }
  WaitFor(mutex);
}

bool MutexTryLock(Mutex& mutex) {
  const ThreadId caller = CurrentThreadId();
  if (mutex.owner != 0 && mutex.owner != caller) return false;
  mutex.owner = caller;
  ++mutex.count;
  return true;
}

void MutexUnlock(Mutex& mutex) {
  if (mutex.owner != CurrentThreadId() || --mutex.count > 0) return;
  // Freed before the wake-up, since the end of the section may switch to the woken thread, which
  // must find it free.
  mutex.owner = 0;
  if (mutex.waiters.empty()) return;
  const ThreadScheduler::CriticalSection section;
  WakeOne(mutex.waiters);
}

void MutexLockUnlock(Mutex& mutex) { const MutexGuard guard(mutex); }

MutexReleaseGuard::MutexReleaseGuard(Mutex& mutex)
    : mutex_(mutex), holds_(mutex.owner == CurrentThreadId() ? mutex.count : 0) {
  // holds_ keeps the count, which these unlocks bring to 0, for the destructor to restore.
  for (uint32_t hold = 0; hold < holds_; ++hold) MutexUnlock(mutex_);
}

MutexReleaseGuard::~MutexReleaseGuard() {
  for (uint32_t hold = 0; hold < holds_; ++hold) MutexLock(mutex_);
}

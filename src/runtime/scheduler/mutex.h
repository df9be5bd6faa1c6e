// The one kind of lock: a recursive mutex on the scheduler's wait lists, and its guards.
#pragma once

#include <cstdint>

#include "runtime/scheduler/scheduler.h"

// May be `constinit`, needs no destruction, and works whether or not the scheduler runs. Without
// contention it makes no system call and is no interrupt point.
struct Mutex {
  ThreadId owner = 0;  // 0 when free.
  uint32_t count = 0;
  ThreadScheduler::WaitList waiters;
  // Whether its holder may ask the user while it holds it; see AskingMutex.
  bool held_while_asking = false;
};

// A mutex held over reads of a disk, as a volume's driver holds its own, whose holder may stop to
// ask the user about a sector. The question needs the window's display, which the waiter may
// hold: so a thread that must wait for such a mutex gives up meanwhile, through the wait set by
// SetAskingMutexWait, what a wait for input gives up.
struct AskingMutex : Mutex {
  constexpr AskingMutex() { held_while_asking = true; }
};

// Takes `mutex`, which another thread holds, through `wait`, which blocks until the caller holds it
// once. Whatever it gives up it takes back before it answers, and it throws nothing.
using AskingMutexWait = void (*)(Mutex& mutex, void (*wait)(Mutex&));
void SetAskingMutexWait(AskingMutexWait wait);

void MutexLock(Mutex& mutex);
// False, without blocking, when another thread owns the mutex.
[[nodiscard]] bool MutexTryLock(Mutex& mutex);
// Does nothing unless the caller is the owner. A woken waiter competes like anybody else.
void MutexUnlock(Mutex& mutex);
// Waits until no other thread holds the mutex, so that it can be destroyed.
void MutexLockUnlock(Mutex& mutex);

namespace Processor {

// A base that gives an object one mutex, which its users hold through a MutexGuard.
class ProtectedObject {
 public:
  ProtectedObject() = default;
  virtual ~ProtectedObject() { MutexLockUnlock(mutex_); }

  void Lock() const { MutexLock(mutex_); }
  void Unlock() const { MutexUnlock(mutex_); }
  Mutex& mutex() const { return mutex_; }

 private:
  mutable Mutex mutex_;
};

}  // namespace Processor

// Holds a mutex for a scope.
class [[nodiscard]] MutexGuard {
 public:
  explicit MutexGuard(Mutex& mutex) : mutex_(mutex) { MutexLock(mutex_); }
  explicit MutexGuard(const Processor::ProtectedObject& object) : MutexGuard(object.mutex()) {}
  ~MutexGuard() { MutexUnlock(mutex_); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

 private:
  Mutex& mutex_;
};

// Gives up all of the caller's holds on a mutex for a scope, if it has any, and takes them again.
class [[nodiscard]] MutexReleaseGuard {
 public:
  explicit MutexReleaseGuard(Mutex& mutex);
  ~MutexReleaseGuard();
  MutexReleaseGuard(const MutexReleaseGuard&) = delete;
  MutexReleaseGuard& operator=(const MutexReleaseGuard&) = delete;

 private:
  Mutex& mutex_;
  uint32_t holds_;
};

// The scheduler decides who runs. Each of its threads is a host thread, and exactly one holds the
// processor; it can lose it only where it blocks, or at an interrupt point: leaving a critical
// section, a platform call, or InterruptPoint().
//
// So block only on the locks of this folder. `std::mutex`, `std::call_once` and a function-local
// static whose initialiser reaches an interrupt point would deadlock.
//
// The most urgent ready thread runs, and equals take turns by quantum. A woken thread is boosted
// by one until it runs, and one that has been ready for three seconds gets a turn whatever its
// priority. Time-outs are in milliseconds and end on a timer tick, of which there are 18.2 a
// second.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/scheduler/thread_queue.h"

using ThreadId = uint32_t;

// Starts the scheduler unless it runs, with the caller as the main thread. Whatever needs it does
// this too. Locks work without it.
void SchedulerEnsureInit();
// The same, and takes over the fatal signals. For the program's start-up.
void SchedulerInit();
// Stops the scheduler as soon as the records of all other threads have been released.
void SchedulerShutdown();
bool SchedulerIsRunning();

// Never 0. The main thread is 1.
ThreadId CurrentThreadId();

// Takes the timer ticks and input that have arrived, and may switch threads. Call it in every long
// loop that makes no platform call; it costs one reading of the clock. Does nothing in a compute
// job.
void InterruptPoint();

// With 0, gives way to every ready thread.
void ThreadSleep(uint32_t milliseconds);

namespace ThreadScheduler {

using Priority = uint32_t;  // Larger is more urgent.

inline constexpr Priority kLowPriority = 1;
inline constexpr Priority kNormalPriority = 16;
inline constexpr Priority kHighPriority = 30;

// While one lives there is no switch, unless the thread itself waits. The outermost one ends in an
// interrupt point, where the threads woken inside get their chance.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
};

// These four are called inside a critical section.
void WaitOnList(WaitList& list);
// False when the time ran out.
bool TimedWaitOnList(WaitList& list, uint32_t milliseconds);
// False when nobody was waiting.
bool WakeOne(WaitList& list);
void WakeAll(WaitList& list);

Thread& CurrentThread();

// The thread starts at once if it is more urgent than its creator. Its record stays until
// SchedRelease or SchedDetach. An exception that leaves `entry` ends the program.
Thread& CreateThread(std::function<void()> entry, Priority priority);
void SchedJoin(Thread& thread);
bool SchedTimedJoin(Thread& thread, uint32_t milliseconds);
// The thread never runs again. Nothing is unwound, and its locks stay held. Killing the main thread
// ends the program.
void SchedKill(Thread& thread);
// Destroys the record, killing the thread if it has not ended.
void SchedRelease(Thread& thread);
// Has the record destroyed when the thread ends.
void SchedDetach(Thread& thread);
// False above kHighPriority.
bool SchedSetPriority(Thread& thread, Priority priority);

}  // namespace ThreadScheduler

// What the scheduler keeps of a thread. Private to this folder.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/thread_context.h"
#include "runtime/scheduler/scheduler.h"
#include "runtime/scheduler/tick_clock.h"
#include "runtime/scheduler/tls.h"

namespace ThreadScheduler {

enum class ThreadState {
  kRunning,
  kReadyToRun,
  kTimeout,  // Ready because its time ran out, but still on its wait list: a wake-up still wins.
  kSuspended,
  kTerminated,
};

inline constexpr Priority kIdlePriority = 0;
inline constexpr Priority kRescuePriority = 31;
inline constexpr ClockUnits kQuantum = 4;

struct Thread {
  ThreadId id = 0;
  ThreadState state = ThreadState::kReadyToRun;
  Priority base_priority = kIdlePriority;
  Priority priority = base_priority;  // With its boost, if any.
  // Null for the idle thread, which runs on the host thread of whoever went to sleep last.
  platform::ThreadContext* context = nullptr;

  ClockUnits state_set_at = 0;  // When it was switched in, or began its timed wait.
  ClockUnits delay = kQuantum;  // From then on: its quantum, or its time-out.
  ClockUnits next_quantum = kQuantum;
  bool woken = false;  // Whether its last wait ended by a wake-up.
  // While it waits for a host thread's work: the word that the work changes from `yielded_value`.
  const std::atomic<uint32_t>* yielded_word = nullptr;
  uint32_t yielded_value = 0;
  bool detached = false;
  bool ending = false;  // Whether it is running the destructors of its thread-local values.
  int64_t created = 0;  // Seconds since 1970.

  WaitList joiners;
  ThreadLink queue_link{this};   // In the run queue or the timer list.
  ThreadLink wait_link{this};    // In a wait list.
  ThreadLink thread_link{this};  // In the list of all threads.

  std::array<void*, kTlsKeyCount> tls{};
};

// For the diagnostics.
const ThreadQueue& AllThreads();
const Thread& MainThread();
const Thread& IdleThread();

// Called by a thread when its entry function has returned.
void RunTlsDestructors();

}  // namespace ThreadScheduler

// How the world outside reaches the system. Nothing interrupts running code: a device raises its
// line from any host thread, and whoever holds the processor runs the handler at its next
// interrupt point.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class InterruptLine {
 public:
  // The handler runs with the processor held and no thread switch in between. It may set events
  // and post semaphores, but must not block or throw. Make and destroy a line on a system thread.
  explicit InterruptLine(std::function<void()> handler);
  ~InterruptLine();
  InterruptLine(const InterruptLine&) = delete;
  InterruptLine& operator=(const InterruptLine&) = delete;

  // Callable from any host thread; ends the idle wait. Raises that come before the handler has
  // run merge into one.
  void Raise();

 private:
  friend void RunInterruptHandlers();

  std::function<void()> handler_;
  std::atomic<bool> raised_ = false;
  InterruptLine* next_ = nullptr;
};

// Gives the scheduler a chance to take ticks and input, and so to switch threads. Clock, disk,
// file and compute calls do this by themselves. Does nothing on a thread that is not the system's.
void InterruptPoint();

// A system thread's wait for work that a host thread does, such as a compute job: `word` holds
// `awaited` while the waiter keeps the processor and sleeps on the word, and `yielded` while it has
// given the processor to another ready thread. Changes the word from `awaited` to `yielded` and
// returns once it holds neither, or returns false having only passed an interrupt point: on a
// thread that is not the system's, inside a critical section, or while no other thread is ready.
// Whoever ends the work changes the word with one exchange, and calls EndYieldedWaits if it held
// `yielded`.
bool YieldWhileAwaited(std::atomic<uint32_t>& word, uint32_t awaited, uint32_t yielded);
// Callable from any host thread.
void EndYieldedWaits();

// The rest is the scheduler's side.

// Null also ends the yielding waits.
void SetInterruptPointHook(void (*hook)());
// The line's handler wakes every thread whose yielded wait has ended. Make the line once and keep
// it for the life of the process.
void SetYieldingWaitHook(bool (*hook)(std::atomic<uint32_t>& word, uint32_t awaited,
                                      uint32_t yielded),
                         InterruptLine* line);
bool InterruptPending();
void RunInterruptHandlers();

// Sleeps until a line is raised or `timeout` of real time has passed. May return early.
void WaitForInterrupt(std::optional<std::chrono::nanoseconds> timeout);

}  // namespace platform

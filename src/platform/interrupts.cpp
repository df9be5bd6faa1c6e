/*
 * Carries raises from host threads to handlers that run on the processor's holder. Each line has
 * its own flag, and one shared word says that some flag may be set; that word is also what the
 * idle wait sleeps on. RunInterruptHandlers clears the word and then walks the linked list of
 * lines, while the scheduler joins in through hooks that are null until it sets them.
 */
#include "platform/interrupts.h"

#include "platform/host/futex.h"

namespace platform {
namespace {

constinit InterruptLine* first_line = nullptr;
constinit std::atomic<uint32_t> any_line_raised = 0;
constinit std::atomic<void (*)()> interrupt_point_hook = nullptr;
constinit std::atomic<bool (*)(std::atomic<uint32_t>&, uint32_t, uint32_t)> yielding_wait_hook =
    nullptr;
constinit std::atomic<InterruptLine*> end_of_yielded_waits = nullptr;

}  // namespace

InterruptLine::InterruptLine(std::function<void()> handler)
    : handler_(std::move(handler)), next_(std::exchange(first_line, this)) {}

InterruptLine::~InterruptLine() {
  InterruptLine** link = &first_line;
  while (*link != this) link = &(*link)->next_;
  *link = next_;
}

void InterruptLine::Raise() {
  // The flag goes up before the shared word, so whoever sees the word set by this raise also finds
  // the flag.
  raised_ = true;
  // Only the change from 0 to 1 needs a wake: while the word is 1, FutexWait does not go to sleep
  // on it.
  if (any_line_raised.exchange(1) == 0) host::FutexWake(any_line_raised);
}

void InterruptPoint() {
  if (auto* hook = interrupt_point_hook.load(std::memory_order_relaxed)) hook();
}

void SetInterruptPointHook(void (*hook)()) { interrupt_point_hook = hook; }

bool YieldWhileAwaited(std::atomic<uint32_t>& word, uint32_t awaited, uint32_t yielded) {
  if (interrupt_point_hook.load(std::memory_order_relaxed) == nullptr) return false;
  if (auto* hook = yielding_wait_hook.load(std::memory_order_relaxed)) {
    return hook(word, awaited, yielded);
  }
  InterruptPoint();
  return false;
}

void EndYieldedWaits() {
  if (InterruptLine* line = end_of_yielded_waits.load()) line->Raise();
}

void SetYieldingWaitHook(bool (*hook)(std::atomic<uint32_t>&, uint32_t, uint32_t),
                         InterruptLine* line) {
  end_of_yielded_waits = line;
  yielding_wait_hook = hook;
}

bool InterruptPending() { return any_line_raised.load(std::memory_order_relaxed) != 0; }

void RunInterruptHandlers() {
  if (!InterruptPending()) return;
  // Cleared before the walk: a raise that comes behind the walk sets the word again and is handled
  // at the next run. Clearing it afterwards would lose that raise.
  any_line_raised = 0;
  for (InterruptLine* line = first_line; line != nullptr; line = line->next_) {
    if (line->raised_.exchange(false)) line->handler_();
  }
}

void WaitForInterrupt(std::optional<std::chrono::nanoseconds> timeout) {
  host::FutexWait(any_line_raised, 0, timeout);
}

}  // namespace platform

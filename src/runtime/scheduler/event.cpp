/*
 * Keeps an event's flag and its wait list in step by changing both only inside a critical section.
 */
#include "runtime/scheduler/event.h"

#include "runtime/scheduler/scheduler.h"

using ThreadScheduler::CriticalSection;

namespace {

void Signal(EventRecord& event) {
  if (event.signalled) return;
  if (event.mode == EventMode::kManualReset) {
    event.signalled = true;
    WakeAll(event.waiters);
  } else {
    // An auto-reset signal goes straight to one waiter and is stored only if nobody waits, so two
    // sets before any wait release one thread.
    event.signalled = !WakeOne(event.waiters);
  }
}

bool TryPass(EventRecord& event) {
  if (!event.signalled) return false;
  // Passing uses up an auto-reset signal but leaves a manual-reset event set.
  event.signalled = event.mode == EventMode::kManualReset;
  return true;
}

}  // namespace

void EventSet(EventRecord& event) {
  const CriticalSection section;
  Signal(event);
}

void EventReset(EventRecord& event) {
  const CriticalSection section;
  event.signalled = false;
}

void EventPulse(EventRecord& event) {
  const CriticalSection section;
  Signal(event);
  event.signalled = false;
}

void EventWait(EventRecord& event) {
  const CriticalSection section;
  // A woken thread does not test the flag again: the wake-up itself was its signal.
  if (!TryPass(event)) WaitOnList(event.waiters);
}

bool EventTimedWait(EventRecord& event, uint32_t milliseconds) {
  const CriticalSection section;
  return TryPass(event) || TimedWaitOnList(event.waiters, milliseconds);
}

std::unique_ptr<Processor::Event> Processor::Event::Create(EventMode mode) {
  return std::make_unique<EventDJ>(mode);
}

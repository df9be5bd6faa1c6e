// Events. Every operation is an interrupt point; interrupt handlers may set, reset and pulse.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/scheduler/thread_queue.h"

enum class EventMode {
  kAutoReset,    // Setting it releases one wait.
  kManualReset,  // Stays set until it is reset.
};

// May be `constinit`.
struct EventRecord {
  constexpr explicit EventRecord(EventMode mode, bool signalled = false)
      : mode(mode), signalled(signalled) {}

  const EventMode mode;
  bool signalled;
  ThreadScheduler::WaitList waiters;
};

void EventSet(EventRecord& event);
void EventReset(EventRecord& event);
// Releases those that setting would release, and leaves the event clear.
void EventPulse(EventRecord& event);
void EventWait(EventRecord& event);
// False when the time ran out.
bool EventTimedWait(EventRecord& event, uint32_t milliseconds);

namespace Processor {

class Event {
 public:
  // About fifty days.
  static constexpr uint32_t kLongestWait = UINT32_MAX;

  static std::unique_ptr<Event> Create(EventMode mode);
  virtual ~Event() = default;

  virtual void Set() = 0;
  virtual void Reset() = 0;
  virtual void Pulse() = 0;
  virtual bool Wait(uint32_t milliseconds = kLongestWait) = 0;
};

// Initially clear. May be used as a plain member.
class EventDJ final : public Event {
 public:
  explicit EventDJ(EventMode mode) : record_(mode) {}

  void Set() override { EventSet(record_); }
  void Reset() override { EventReset(record_); }
  void Pulse() override { EventPulse(record_); }
  bool Wait(uint32_t milliseconds = kLongestWait) override {
    return EventTimedWait(record_, milliseconds);
  }

 private:
  EventRecord record_;
};

}  // namespace Processor

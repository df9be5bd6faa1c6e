#include "gui/graphics/event_queue.h"

#include <algorithm>
#include <utility>

#include "gui/graphics/keyboard.h"
#include "gui/graphics/mouse.h"
#include "gui/graphics/window.h"
#include "platform/clock.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"

namespace {

using Uptime = std::chrono::nanoseconds;

constexpr uint32_t kMsPerTick = 55;

constinit EventRecord input_event(EventMode::kAutoReset);
constinit Mutex display_lock;
bool wake_requested = false;

bool takePointerEvent(GrInputEvent& event) {
  if (!grPointerPending() || !grGetPointerEvent(event)) return false;
  event.window = grWindowAt(event.pointer.x, event.pointer.y, /*with_shadows=*/false);
  if (!event.window) event.window = grGetRootNode();
  if (const GrKeyboard* keyboard = grGetKeyboard()) event.modifiers = keyboard->getModifiers();
  return true;
}

// Passes over what has no key code, such as the keyboard's acknowledgements.
bool takeKey(GrInputEvent& event) {
  while (grKeyPending()) {
    event = grGetKeyboard()->readKey();
    if (event.key_code != 0) return true;
  }
  return false;
}

// False when the deadline has passed.
bool waitForSignal(std::optional<Uptime> deadline) {
  using std::chrono::milliseconds;
  bool signalled = true;
  grUnlockDisplay();
  if (!deadline) {
    EventWait(input_event);
  } else if (const Uptime left = *deadline - platform::Uptime(); left > Uptime::zero()) {
    const int64_t ms = std::chrono::ceil<milliseconds>(left).count();
    signalled = EventTimedWait(input_event, std::min<int64_t>(ms, UINT32_MAX));
  } else {
    signalled = false;
  }
  // One waiter is woken for each signal. While another thread holds the display, as a worker does
  // for a question, only that thread can take the input: the signal is passed on to it, or its
  // loop would sleep with the input queued until the next signal.
  if (!grTryLockDisplay()) {
    if (signalled) grSignalInput();
    grLockDisplay();
  }
  return signalled;
}

// A worker that holds a volume's lock may be asking the user, under the display lock, about a
// sector it reads; a thread that waited for that volume with the display held would never let the
// question show, and neither would go on. So the wait gives up the display as a wait for input
// does, one level: a thread that holds it more deeply keeps it, as it does in its loops. Nor does
// it wait for the display again while it holds the volume: whoever has the display meanwhile may
// need the volume before it gives the display back.
void waitBesideQuestions(Mutex& volume, void (*wait)(Mutex&)) {
  if (display_lock.owner != CurrentThreadId()) return wait(volume);
  for (;;) {
    grUnlockDisplay();
    wait(volume);
    if (grTryLockDisplay()) return;
    // The wait was for a volume that another thread held, so this is the caller's one hold of it.
    MutexUnlock(volume);
    grLockDisplay();
    if (MutexTryLock(volume)) return;
  }
}

}  // namespace

bool grWaitEvent(GrInputEvent& event, std::optional<std::chrono::microseconds> timeout) {
  std::optional<Uptime> deadline;
  if (timeout) deadline = platform::PeekUptime() + *timeout;
  for (;;) {
    if (grGetExposeEvent(&event) || takePointerEvent(event) || takeKey(event)) return true;
    // A wait that ran out keeps a wake-up that came meanwhile for the next one: a poll that took
    // it would leave the caller's next wait asleep, its event used up, after the caller had
    // already looked at what the wake-up was for.
    if (!waitForSignal(deadline)) return false;
    if (std::exchange(wake_requested, false)) return false;
  }
}

bool grInputPending() { return grGetExposeEvent(nullptr) || grPointerPending() || grKeyPending(); }

void grWakeUp() {
  wake_requested = true;
  grSignalInput();
}

void grSignalInput() { EventSet(input_event); }

void grResetEventQueue() {
  SetAskingMutexWait(&waitBesideQuestions);
  wake_requested = false;
  EventReset(input_event);
}

uint32_t grGetTickMs() { return platform::PeekUptime() / platform::kTimerPeriod * kMsPerTick; }

void grLockDisplay() { MutexLock(display_lock); }

bool grTryLockDisplay() { return MutexTryLock(display_lock); }

void grUnlockDisplay() { MutexUnlock(display_lock); }

void grUnlockDisplayAndWake(bool wake) {
  if (wake) grWakeUp();
  grUnlockDisplay();
}

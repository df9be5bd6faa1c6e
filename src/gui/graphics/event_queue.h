// Where input meets the toolkit's loop: the wait for the next event, and the display lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "gui/graphics/event.h"

// Stores the next exposure, pointer event or key, in that order of urgency. False when the time-out
// has passed (zero only polls; without one it waits for ever) or grWakeUp was called. While it
// waits, it gives up one level of the display lock.
bool grWaitEvent(GrInputEvent& event, std::optional<std::chrono::microseconds> timeout);
// Whether an exposure, a pointer event or a key is waiting.
bool grInputPending();
// Makes the current or the next wait return false. From any of the system's threads.
void grWakeUp();
// Makes the wait look for input again. For interrupt handlers.
void grSignalInput();

struct GrPointerState {
  GrPoint position;
  uint32_t buttons = 0;  // GrButton bits
};
// The mouse as it is now, which may be ahead of the events taken so far.
GrPointerState grQueryPointer();

// The clock of event times. It advances by 55 with each timer tick.
uint32_t grGetTickMs();

// The recursive lock on the whole user interface. The thread that calls grInit holds it except
// while it waits for events.
void grLockDisplay();
// False, without waiting, while another thread holds it.
[[nodiscard]] bool grTryLockDisplay();
void grUnlockDisplay();
// `wake` makes the main thread look at what the caller has changed.
void grUnlockDisplayAndWake(bool wake);

// Forgets signals and wake-ups left from an earlier start of the layer. From then on a thread that
// waits for an AskingMutex gives up the display meanwhile, as it does while it waits for events.
void grResetEventQueue();

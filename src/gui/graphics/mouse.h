// The mouse driver: keeps the pointer's state and turns the mouse's reports into pointer events.
#pragma once

#include "gui/graphics/event.h"

// The display driver's calls: at the start, after each mode set, and at the end. The mouse itself
// is started by the first grPointerPending.
void grMouseInit();
void grMouseSetRange();
void grMouseStop();

bool grPointerPending();
// Gives the type, position and time of the next pointer event. Movements merge into one, and a
// button's event always follows a movement to the place where it happened.
bool grGetPointerEvent(GrInputEvent& event);

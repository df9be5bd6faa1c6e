// What a program says for the tests that drive it from outside: "idle N" on the standard output
// whenever its main loop comes to rest after the N-th key or button pressed.
#pragma once

#include "gui/graphics/event.h"

class UiIdleReport {
 public:
  // Counts the presses of keys and buttons among the events that the program takes.
  void take(const GrInputEvent& event);
  // At rest: "idle N" once for each new count, and again when `again`. The standard output, with
  // the other lines that the program said before, is flushed.
  void rest(bool again = false);

  int inputs() const { return inputs_; }

 private:
  int inputs_ = 0;
  int reported_ = -1;
};

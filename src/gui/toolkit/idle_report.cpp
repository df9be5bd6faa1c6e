/*
 * Counts presses and prints the total at rest; reported_ starts at -1, so the first rest prints
 * even without input.
 */
#include "gui/toolkit/idle_report.h"

#include <cstdio>

void UiIdleReport::take(const GrInputEvent& event) {
  using enum GrEventType;
  if (event.type == kKeyPress || event.type == kLeftPress || event.type == kRightPress) ++inputs_;
}

void UiIdleReport::rest(bool again) {
  if (inputs_ != reported_ || again) {
    reported_ = inputs_;
    std::printf("idle %d\n", inputs_);
  }
  std::fflush(stdout);
}

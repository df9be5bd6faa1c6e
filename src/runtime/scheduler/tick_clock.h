// The clocks of the PC's interval timer.
#pragma once

#include <chrono>
#include <cstdint>

namespace ThreadScheduler {

// Fifths of a timer tick, about 91 a second. Only differences mean anything, and they may wrap.
using ClockUnits = uint32_t;

inline constexpr ClockUnits kUnitsPerTick = 5;

// Advances a whole tick at a time.
ClockUnits TickClock();
// In 65,536ths of a tick.
uint64_t PitClock();

// Rounds up, so that only 0 gives 0.
constexpr ClockUnits ToClockUnits(uint32_t milliseconds) {
  constexpr uint64_t kUnitsPerSecond = 91;
  const uint64_t scaled = milliseconds * kUnitsPerSecond + 999;
  // Beyond thirteen hours, whole seconds are exact enough.
  return scaled <= UINT32_MAX ? scaled / 1000 : milliseconds / 1000 * kUnitsPerSecond;
}

// The platform's uptime at which TickClock will have reached `reading`, which is at most half of
// the clock's range away.
std::chrono::nanoseconds UptimeAt(ClockUnits reading);

}  // namespace ThreadScheduler

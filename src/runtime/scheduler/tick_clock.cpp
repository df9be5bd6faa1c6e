#include "runtime/scheduler/tick_clock.h"

#include <algorithm>

#include "platform/clock.h"

namespace ThreadScheduler {
namespace {

using platform::kTimerPeriod;

int64_t Ticks() { return platform::PeekUptime() / kTimerPeriod; }

}  // namespace

ClockUnits TickClock() { return static_cast<ClockUnits>(Ticks() * kUnitsPerTick); }

uint64_t PitClock() {
  constexpr uint64_t kCountsPerTick = 0x10000;
  const auto uptime = platform::PeekUptime();
  return uptime / kTimerPeriod * kCountsPerTick +
         uptime % kTimerPeriod * kCountsPerTick / kTimerPeriod;
}

std::chrono::nanoseconds UptimeAt(ClockUnits reading) {
  const int64_t now = Ticks();
  const int64_t units_ahead = std::max(static_cast<int32_t>(reading - now * kUnitsPerTick), 0);
  return (now + (units_ahead + kUnitsPerTick - 1) / kUnitsPerTick) * kTimerPeriod;
}

}  // namespace ThreadScheduler

/*
 * Reads time from the standard clocks and the zone from the C library, while idling is left to
 * WaitForInterrupt.
 */
#include "platform/host/host_clock.h"

#include "platform/interrupts.h"

namespace platform::host {

std::chrono::nanoseconds HostClock::Monotonic() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

int64_t HostClock::UnixTimeMs() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Rounds down before 1970 too: -1 ns gives -1 ms, not 0.
  return std::chrono::floor<std::chrono::milliseconds>(now).count();
}

TimeZone HostClock::ZoneAt(int64_t unix_seconds) {
  const std::time_t time = unix_seconds;
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return {};
  // A negative tm_isdst means unknown and counts as no.
  return {.seconds_east = static_cast<int32_t>(local.tm_gmtoff),
          .daylight_saving = local.tm_isdst > 0};
}

void HostClock::Idle(std::chrono::nanoseconds time) { WaitForInterrupt(time); }

}  // namespace platform::host

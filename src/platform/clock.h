// Time: since the machine started, on the calendar, and in the local zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// One period of the PC's interval timer, about 18.2 a second.
inline constexpr std::chrono::nanoseconds kTimerPeriod{54'924'563};

struct TimeZone {
  int32_t seconds_east = 0;  // Local time minus UTC, daylight saving included.
  bool daylight_saving = false;
};

// A source of time. The host's serves unless a test replaces it (see memory/manual_clock.h).
class Clock {
 public:
  // Never goes back; the origin is arbitrary.
  virtual std::chrono::nanoseconds Monotonic() = 0;
  virtual int64_t UnixTimeMs() = 0;
  virtual TimeZone ZoneAt(int64_t unix_seconds) = 0;
  // Lets `time` pass, or less if an interrupt is raised.
  virtual void Idle(std::chrono::nanoseconds time) = 0;

 protected:
  ~Clock() = default;
};

// Returns the clock that served before; null stands for the host's. The uptime goes on from the
// next whole timer period.
Clock* ReplaceClock(Clock* clock);

// Monotonic time. Reading it is an interrupt point, so a loop that polls it starves nobody.
std::chrono::nanoseconds Uptime();
// The same reading without the interrupt point.
std::chrono::nanoseconds PeekUptime();

// Blocks the host thread until the uptime reaches `deadline` or an interrupt is raised. May return
// early. This is the scheduler's idle wait; other code sleeps through the scheduler.
void IdleUntil(std::optional<std::chrono::nanoseconds> deadline);

// Since 1970 in UTC.
int64_t UnixTimeMs();
int64_t UnixTime();

TimeZone ZoneAt(int64_t unix_seconds);

// Like `localtime` and `mktime`, in the zone of the current clock. Fields out of their range carry
// over; `tm_isdst` is reported but not read.
std::tm ToLocalTime(int64_t unix_seconds);
int64_t FromLocalTime(const std::tm& local);

}  // namespace platform

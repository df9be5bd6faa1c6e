#include "platform/clock.h"

#include <utility>

#include "platform/host/host_clock.h"
#include "platform/interrupts.h"

namespace platform {
namespace {

using std::chrono::nanoseconds;

constinit host::HostClock host_clock;
constinit Clock* replacement = nullptr;
constinit nanoseconds uptime_offset{0};

Clock& CurrentClock() { return replacement != nullptr ? *replacement : host_clock; }

}  // namespace

Clock* ReplaceClock(Clock* clock) {
  const nanoseconds next_period = (PeekUptime() / kTimerPeriod + 1) * kTimerPeriod;
  Clock* previous = std::exchange(replacement, clock);
  uptime_offset = next_period - CurrentClock().Monotonic();
  return previous;
}

nanoseconds Uptime() {
  InterruptPoint();
  return PeekUptime();
}

nanoseconds PeekUptime() { return CurrentClock().Monotonic() + uptime_offset; }

void IdleUntil(std::optional<nanoseconds> deadline) {
  if (!deadline) return WaitForInterrupt(std::nullopt);
  const nanoseconds remaining = *deadline - PeekUptime();
  if (remaining.count() > 0) CurrentClock().Idle(remaining);
}

int64_t UnixTimeMs() {
  InterruptPoint();
  return CurrentClock().UnixTimeMs();
}

int64_t UnixTime() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds(UnixTimeMs())).count();
}

TimeZone ZoneAt(int64_t unix_seconds) { return CurrentClock().ZoneAt(unix_seconds); }

std::tm ToLocalTime(int64_t unix_seconds) {
  const TimeZone zone = ZoneAt(unix_seconds);
  const std::time_t shifted = unix_seconds + zone.seconds_east;
  std::tm local{};
  gmtime_r(&shifted, &local);
  local.tm_isdst = zone.daylight_saving;
  return local;
}

int64_t FromLocalTime(const std::tm& local) {
  std::tm fields = local;
  const int64_t shifted = timegm(&fields);
  // The offset depends on the instant sought; a first guess lands on the right side of a change.
  const int64_t guess = shifted - ZoneAt(shifted).seconds_east;
  return shifted - ZoneAt(guess).seconds_east;
}

}  // namespace platform

// The host's clocks and time zone.
#pragma once

#include "platform/clock.h"

namespace platform::host {

class HostClock final : public Clock {
 public:
  std::chrono::nanoseconds Monotonic() override;
  int64_t UnixTimeMs() override;
  TimeZone ZoneAt(int64_t unix_seconds) override;
  void Idle(std::chrono::nanoseconds time) override;
};

}  // namespace platform::host

// A clock for tests, which is the platform's clock for as long as it lives. It moves only when it
// is told to, or when every thread waits: then it jumps to the next time-out.
#pragma once

#include "platform/clock.h"
#include "platform/interrupts.h"

namespace platform::memory {

class ManualClock final : public Clock {
 public:
  static constexpr int64_t kDefaultStartMs = 1'200'000'000'000;  // 2008-01-10 21:20:00 UTC

  explicit ManualClock(int64_t unix_time_ms = kDefaultStartMs, TimeZone zone = {})
      : origin_(std::chrono::milliseconds(unix_time_ms)), zone_(zone) {
    previous_ = ReplaceClock(this);
  }
  ~ManualClock() { ReplaceClock(previous_); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // An interrupt point: threads whose time has come may run before it returns.
  void Advance(std::chrono::nanoseconds time) {
    elapsed_ += time;
    InterruptPoint();
  }
  // Lets `time` pass at each reading, to force thread switches; kTimerPeriod gives one at every
  // interrupt point.
  void AdvanceOnEveryReading(std::chrono::nanoseconds time) { step_ = time; }
  void SetUnixTimeMs(int64_t time) { origin_ = std::chrono::milliseconds(time) - elapsed_; }
  std::chrono::nanoseconds elapsed() const { return elapsed_; }

  std::chrono::nanoseconds Monotonic() override { return elapsed_ += step_; }
  int64_t UnixTimeMs() override {
    return std::chrono::floor<std::chrono::milliseconds>(origin_ + elapsed_).count();
  }
  TimeZone ZoneAt(int64_t /*unix_seconds*/) override { return zone_; }
  void Idle(std::chrono::nanoseconds time) override {
    if (!InterruptPending()) elapsed_ += time;
  }

 private:
  std::chrono::nanoseconds origin_;
  std::chrono::nanoseconds elapsed_{0};
  std::chrono::nanoseconds step_{0};
  TimeZone zone_;
  Clock* previous_ = nullptr;
};

}  // namespace platform::memory

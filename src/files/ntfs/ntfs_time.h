// Between NTFS times, in ticks of 100 ns since 1601, and the file layer's milliseconds since 1970
// with the nanoseconds beyond them.

#pragma once

#include <limits>

#include "files/layer/file_time.h"
#include "files/ntfs_format/records.h"
#include "runtime/base/file_request.h"

namespace ntfs {

inline constexpr uint64_t kTicksPerMillisecond = kTicksPerSecond / 1000;
inline constexpr uint32_t kNanosecondsPerTick = 100;
// Windows takes the stored number as signed.
inline constexpr uint64_t kLastTicks = std::numeric_limits<int64_t>::max();

struct LayerTime {
  int64_t ms = 0;
  uint32_t ns = 0;  // Within the millisecond.
};

constexpr LayerTime FromTicks(uint64_t ticks) {
  const auto since_1970 =
      static_cast<int64_t>(std::min(ticks, kLastTicks)) - static_cast<int64_t>(kTicksAt1970);
  constexpr auto kPerMs = static_cast<int64_t>(kTicksPerMillisecond);
  int64_t ms = since_1970 / kPerMs;
  int64_t rest = since_1970 % kPerMs;
  if (rest < 0) {
    rest += kPerMs;
    --ms;
  }
  return {ms, static_cast<uint32_t>(rest) * kNanosecondsPerTick};
}

constexpr int64_t MsFromTicks(uint64_t ticks) { return FromTicks(ticks).ms; }

// The nearest time that NTFS holds, from 1601 on; `moved` where it is not the one given. The
// nanoseconds below a tick are dropped.
constexpr uint64_t TicksFrom(int64_t ms, uint32_t ns, bool& moved) {
  constexpr auto kPerMs = static_cast<int64_t>(kTicksPerMillisecond);
  constexpr int64_t kFirstMs = -static_cast<int64_t>(kTicksAt1970) / kPerMs;
  constexpr int64_t kLastMs = static_cast<int64_t>((kLastTicks - kTicksAt1970) / kPerMs) - 1;
  if (ms < kFirstMs || ms > kLastMs) {
    moved = true;
    return ms < kFirstMs ? 0 : kLastTicks;
  }
  return static_cast<uint64_t>(ms * kPerMs + ns / kNanosecondsPerTick) + kTicksAt1970;
}

constexpr uint64_t TicksFromMs(uint64_t ms) { return ms * kTicksPerMillisecond + kTicksAt1970; }
inline uint64_t CurrentTicks() { return TicksFromMs(CurrentTimeMs()); }

}  // namespace ntfs

// The toolkit's odds and ends.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/scheduler/scheduler.h"

// In whole milliseconds, and at least one.
inline void uisleep(uint32_t microseconds) { ThreadSleep(std::max(microseconds / 1000, 1u)); }

// 0 for a finite number, 1 for infinity and 2 for NaN; negative with the sign bit.
inline int uidoubleclass(double value) {
  if (std::isfinite(value)) return 0;
  const int kind = std::isnan(value) ? 2 : 1;
  return std::signbit(value) ? -kind : kind;
}
inline int uifloatclass(float value) { return uidoubleclass(value); }

// Between NTFS times and the file layer's milliseconds since 1970. Earlier times wrap, and come
// back as they were.

#pragma once

#include "files/layer/file_time.h"
#include "files/ntfs_format/records.h"

namespace ntfs {

inline constexpr uint64_t kTicksPerMillisecond = kTicksPerSecond / 1000;

constexpr uint64_t TicksFromMs(uint64_t ms) { return ms * kTicksPerMillisecond + kTicksAt1970; }
constexpr uint64_t MsFromTicks(uint64_t ticks) {
  return (ticks - kTicksAt1970) / kTicksPerMillisecond;
}
inline uint64_t CurrentTicks() { return TicksFromMs(CurrentTimeMs()); }

}  // namespace ntfs

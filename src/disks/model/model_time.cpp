/*
 * Splits one reading of the platform clock into seconds and milliseconds and recombines them in
 * the unit that each function returns.
 */
#include "disks/model/model_time.h"

#include "platform/clock.h"

namespace Fdisk {
namespace {

constexpr uint64_t kFileTimeOf1970 = 116444736000000000;

struct Reading {
  uint64_t seconds;  // Taken as 32 bits.
  uint64_t milliseconds;
};

Reading Now() {
  const int64_t ms = platform::UnixTimeMs();
  // 1234567 ms become 1234 seconds and 567 milliseconds.
  return {static_cast<uint32_t>(ms / 1000), static_cast<uint64_t>(ms % 1000)};
}

}  // namespace

uint64_t GetTimeMs() {
  const Reading now = Now();
  return now.seconds * 1000 + now.milliseconds;
}

uint64_t GetTimeUs() {
  const Reading now = Now();
  return now.seconds * 1000000 + now.milliseconds * 1000;
}

// Microseconds times ten are 100-nanosecond units, still in whole-millisecond steps.
uint64_t GetFileTime() { return GetTimeUs() * 10 + kFileTimeOf1970; }

}  // namespace Fdisk

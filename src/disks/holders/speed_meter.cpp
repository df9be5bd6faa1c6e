#include "disks/holders/speed_meter.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"

namespace disks {
namespace {

constexpr uint64_t kShortestWindowMs = 550;
constexpr uint64_t kFewestSectors = 100;
constexpr uint64_t kMsPerSecond = 1000;

uint64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(platform::Uptime()).count();
}

}  // namespace

void SpeedMeter::StartWindow() {
  window_start_ms_ = NowMs();
  window_sectors_ = 0;
  measuring_ = true;
}

bool SpeedMeter::Update(bool stop, uint32_t sector_size) {
  if (!measuring_) return true;
  if (stop) measuring_ = false;
  const uint64_t elapsed_ms = NowMs() - window_start_ms_;
  if (elapsed_ms < kShortestWindowMs || window_sectors_ < kFewestSectors) return false;

  measured_ms_ += elapsed_ms;
  measured_sectors_ += window_sectors_;
  const uint64_t speed = measured_sectors_ * sector_size * kMsPerSecond / measured_ms_;
  speed_ = static_cast<uint32_t>(std::min<uint64_t>(speed, std::numeric_limits<uint32_t>::max()));
  return true;
}

}  // namespace disks

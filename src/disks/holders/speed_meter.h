// Measures how fast a disk reads.
#pragma once

#include <cstdint>

namespace disks {

class SpeedMeter {
 public:
  static constexpr uint32_t kUnmeasured = 1000;
  // What a disk's speed reads while it is being measured.
  static constexpr uint32_t kMeasuring = kUnmeasured + 1;

  void StartWindow();
  void CountRead(uint64_t sectors) { window_sectors_ += sectors; }
  // False while the window is too short to tell; true once the speed is updated, and when no
  // window is open.
  bool Update(bool stop, uint32_t sector_size);

  uint32_t speed() const { return speed_; }
  void set_speed(uint32_t speed) { speed_ = speed; }

 private:
  bool measuring_ = false;
  uint64_t window_start_ms_ = 0;
  uint64_t window_sectors_ = 0;
  uint64_t measured_ms_ = 0;
  uint64_t measured_sectors_ = 0;
  uint32_t speed_ = kUnmeasured;
};

}  // namespace disks

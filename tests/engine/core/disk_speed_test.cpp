// How the engine times a disk for the estimates of its pending operations.
#include <gtest/gtest.h>

#include "engine/core/pending_operations.h"
#include "platform/memory/manual_clock.h"
#include "support/machine/test_machine.h"

namespace {

using namespace std::chrono_literals;

constexpr uint64_t kSector = 512;

struct Timing {
  const char* name;
  std::chrono::nanoseconds per_reading;  // How far the clock moves at each look at it.
  bool window_decides;                   // Whether the disk's window ends the reads.
};

class DiskSpeed : public testing::TestWithParam<Timing> {
 protected:
  platform::memory::ManualClock clock_;
  support::TestMachine machine_;
};

TEST_P(DiskSpeed, IsTheRateOfTheReadsOnce) {
  const Timing timing = GetParam();
  auto& device = machine_.AddBlankDisk(64 * kMiB);
  machine_.Open();
  disks::stddisk& disk = machine_.Disk(0);
  clock_.AdvanceOnEveryReading(timing.per_reading);
  const auto started = clock_.elapsed();
  const uint64_t sectors_before = device.counters().sectors_read;

  const uint32_t speed = engine::DiskSpeed(disk);

  const auto elapsed = std::chrono::ceil<std::chrono::milliseconds>(clock_.elapsed() - started);
  const uint64_t bytes = (device.counters().sectors_read - sectors_before) * kSector;
  ASSERT_GT(bytes, 0u);
  if (timing.window_decides) {
    // The rate of a short look would be that of the first seek, or of a coarse clock's tick.
    EXPECT_GE(elapsed, 550ms);
    const double expected = double(bytes) * 1000 / double(elapsed.count());
    EXPECT_NEAR(speed, expected, expected / 10);
  } else {
    EXPECT_GT(speed, disks::SpeedMeter::kMeasuring);
  }

  const uint64_t sectors_after = device.counters().sectors_read;
  EXPECT_EQ(engine::DiskSpeed(disk), speed);
  EXPECT_EQ(device.counters().sectors_read, sectors_after) << "a disk is timed only once";
}

INSTANTIATE_TEST_SUITE_P(Clocks, DiskSpeed,
                         testing::Values(Timing{"ticking", 1ms, true},
                                         Timing{"standing", 0ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "disks/holders/chs.h"

#include <gtest/gtest.h>

namespace disks {
namespace {

constexpr ChsAddress kGeometry{.sector = 63, .head = 254, .cylinder = 2500};
constexpr uint64_t kCylinder = 63 * 255;
constexpr uint64_t kLast = 2501 * kCylinder - 1;

TEST(Chs, RoundsOrRefuses) {
  using enum Rounding;
  const struct {
    Rounding mode;
    uint64_t from;
    std::optional<uint64_t> to;
  } cases[] = {
      {kNextCylinderStart, 0, kCylinder},
      {kNextCylinderStart, kLast - 5, {}},
      {kCylinderStart, kCylinder + 70, kCylinder},
      {kUpToCylinderStart, kCylinder, kCylinder},
      {kUpToCylinderStart, 1, kCylinder},
      {kDownToCylinderEnd, kCylinder - 1, kCylinder - 1},
      {kDownToCylinderEnd, kCylinder + 9, kCylinder - 1},
      {kDownToCylinderEnd, 2 * 63, {}},
      {kNextTrackStart, kLast - 63, kLast - 62},
      {kNextTrackStart, kLast - 62, {}},
      {kCylinderOrNextTrackStart, kCylinder, kCylinder},
      {kCylinderOrNextTrackStart, 3 * 63, 4 * 63},
      {kCylinderEnd, 5, kCylinder - 1},
      {kDownToTrackEnd, 125, 125},
      {kDownToTrackEnd, 124, 62},
      {kDownToTrackEnd, 61, {}},
      {kCylinderBack, kCylinder + 5, 5},
      {kCylinderForward, kLast, {}},
      {kHeadForward, kCylinder - 1, kCylinder + 62},
      {kHeadBack, 62, {}},
      {kSectorForward, kLast, {}},
      {kEarlierCylinderStart, kCylinder, 0},
      {kEarlierCylinderStart, kCylinder + 1, kCylinder},
      {Rounding{14}, 100, {}},
  };
  for (const auto& [mode, from, to] : cases) {
    EXPECT_EQ(RoundPosition(mode, from, kGeometry), to) << int(mode) << " from " << from;
  }
}

TEST(Chs, PacksCylinderBits) {
  const ChsAddress address{.sector = 9, .head = 5, .cylinder = 1500};
  EXPECT_EQ(ChsToRegisterBytes(address), (ChsBytes{0x45, 0x49, 0xDC}));
  EXPECT_EQ(RegisterBytesToChs({0x45, 0x49, 0xDC}, false), address);
  EXPECT_EQ(EncodeChsForTable(2000 * kCylinder + 64, kGeometry), (ChsBytes{1, 0xC2, 0xFF}));
}

}  // namespace
}  // namespace disks

/*
 * Checks that regions share a disk in proportion and shrink a cylinder at a time, both within
 * their limits, with sizes stated in cylinders and passed on as multiples of 100.
 */
#include "engine/plan/region_sizes.h"

namespace plan {
namespace {

constexpr uint32_t kCylinder = 100;

// In cylinders.
LayoutRegion Region(uint32_t size, uint32_t minimum = 1, uint32_t maximum = 1000,
                    bool fixed = false) {
  return {.original_size = size * kCylinder,
          .size = size * kCylinder,
          .minimum = minimum * kCylinder,
          .maximum = maximum * kCylinder,
          .fixed = fixed};
}

std::vector<uint32_t> Cylinders(const std::vector<LayoutRegion>& regions) {
  std::vector<uint32_t> sizes;
  for (const LayoutRegion& region : regions) sizes.push_back(region.size / kCylinder);
  return sizes;
}

TEST(RegionSizes, SharesInProportionWithinTheLimits) {
  const LayoutRegion swap = Region(20, 1, 1000, /*fixed=*/true);
  // A limit takes precedence over the proportion: of 45 cylinders the first region is due 13.5 but
  // gets its minimum of 25, and the other two split the remaining 20.
  struct {
    std::vector<LayoutRegion> regions;
    uint32_t disk;
    std::vector<uint32_t> expected;  // Empty when they do not fit.
  } cases[] = {
      {{Region(30), Region(70)}, 200, {60, 140}},
      {{Region(10), Region(10), Region(10)}, 20, {6, 7, 7}},
      {{Region(30, 25), Region(35), Region(35)}, 45, {25, 10, 10}},
      {{Region(30), Region(70, 1, 80)}, 200, {120, 80}},
      {{Region(40), swap, Region(40)}, 60, {20, 20, 20}},
      {{Region(40, 30), swap}, 49, {}},
  };
  for (auto& [regions, disk, expected] : cases) {
    // The spare half cylinder must not change the result: 49.5 still cannot hold a minimum of 30
    // beside a fixed 20.
    const bool fits = ShareProportionally(regions, disk * kCylinder + kCylinder / 2, kCylinder);
    EXPECT_EQ(fits ? Cylinders(regions) : std::vector<uint32_t>(), expected);
  }
}

TEST(RegionSizes, ShrinksInTurnAndNeverBelowAMinimum) {
  std::vector regions = {Region(5, 2), Region(9, 1, 9, /*fixed=*/true), Region(3, 2)};
  // Carries the turn between calls: region 0 gives first, then region 2, past the fixed one;
  // region 2 is then at its minimum, so region 0 gives twice more.
  size_t position = 0;
  for (const std::vector<uint32_t>& expected :
       {std::vector<uint32_t>{4, 9, 3}, {4, 9, 2}, {3, 9, 2}, {2, 9, 2}}) {
    ASSERT_TRUE(shrinkOne(regions, position, kCylinder));
    EXPECT_EQ(Cylinders(regions), expected);
  }
  EXPECT_FALSE(shrinkOne(regions, position, kCylinder));
}

}  // namespace
}  // namespace plan

#include "gui/graphics/region.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>

namespace {

constexpr GrRect kField{-8, -8, 24, 24};
using PixelSet = std::bitset<32 * 32>;

size_t IndexOf(int x, int y) { return (y - kField.top) * kField.width() + x - kField.left; }

PixelSet PixelsOf(std::span<const GrRect> rects) {
  PixelSet pixels;
  for (const GrRect& rect : rects) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) pixels.flip(IndexOf(x, y));  // Overlaps cancel.
    }
  }
  return pixels;
}

GrRect RandomRect(std::mt19937& random) {
  const auto pick = [&] { return static_cast<int>(random() % 16); };
  return GrRect::fromSize(pick() - 8, pick() - 8, pick() - 1, pick() - 1);
}

void ExpectSame(const GrRegion& region, const PixelSet& model) {
  ASSERT_EQ(PixelsOf(region.rects()), model);
  GrRegion rebuilt;
  std::optional<GrPoint> first;
  for (int y = kField.top; y < kField.bottom; ++y) {
    for (int x = kField.left; x < kField.right; ++x) {
      ASSERT_EQ(region.contains(x, y), model[IndexOf(x, y)]);
      if (!model[IndexOf(x, y)]) continue;
      ASSERT_TRUE(region.bounds().contains(x, y));
      rebuilt.uniteRect(GrRect::fromSize(x, y, 1, 1));
      if (!first) first = {x, y};
    }
  }
  EXPECT_EQ(region, rebuilt);
  EXPECT_EQ(region.firstPoint(), first.value_or(GrPoint{}));
}

TEST(Region, RandomOperationsMatchASetOfPixels) {
  std::mt19937 random(1);
  GrRegion region;
  PixelSet model;
  for (int step = 0; step < 600 && !HasFailure(); ++step) {
    GrRegion other(RandomRect(random));
    for (int extra = random() % 5; extra > 0; --extra) other.uniteRect(RandomRect(random));
    const GrRect rect = RandomRect(random);
    const PixelSet other_pixels = PixelsOf(other.rects());
    const PixelSet rect_pixels = PixelsOf({&rect, 1});
    EXPECT_EQ(region.overlaps(rect), (model & rect_pixels).any());
    // clang-format off
    switch (random() % 7) {
      case 0: region.subtract(other); model &= ~other_pixels; break;
      case 1: region.intersect(other); model &= other_pixels; break;
      case 2: region.subtractRect(rect); model &= ~rect_pixels; break;
      case 3: region.intersectRect(rect); model &= rect_pixels; break;
      case 4: region.uniteRect(rect); model |= rect_pixels; break;
      default: region.unite(other); model |= other_pixels; break;
    }
    // clang-format on
    ExpectSame(region, model);
  }
}

TEST(Region, MayBeItsOwnOperand) {
  GrRegion region(GrRect{0, 0, 9, 9});
  region.subtractRect({3, 3, 6, 6});
  const GrRegion ring = region;
  EXPECT_EQ(ring.bandAt(4).size(), 2u);
  EXPECT_EQ(ring.moved({2, -1}).bounds(), (GrRect{2, -1, 11, 8}));
  region.unite(region);
  region.intersect(region);
  EXPECT_EQ(region, ring);
  region.subtract(region);
  EXPECT_EQ(region.moved({5, 5}).bounds(), GrRect{});
}

}  // namespace

/*
 * Checks the value rules of rectangles, regions and colour references at their edges: empty
 * operands, operands that do not meet, and copies that are changed after copying. The rectangle
 * cases run through one table, while the other tests alter one of two copies and then look at
 * both.
 */
#include "gui/base/geometry.h"

#include "gui/base/stream.h"

namespace {

TEST(Rectangle, InPlaceUnionAndIntersectionHaveTheirEmptyRules) {
  const UiRectangle a{0, 0, 4, 4}, far{10, 10, 2, 2}, empty{20, 20, 0, 5};
  const std::tuple<UiRectangle, UiRectangle, const char*> cases[] = {
      {UiRectangle(a) += empty, a, "an empty one adds nothing"},
      {UiRectangle(empty) += far, far, "an empty one takes the other"},
      {UiRectangle(a) += far, {0, 0, 12, 12}, "the bounding box"},
      {UiRectangle(a) *= far, {}, "no overlap is all zeros"},
      {UiRectangle(a) *= UiRectangle{4, 0, 2, 2}, {}, "touching is no overlap"},
      {UiRectangle(a) *= UiRectangle{2, 3, 5, 5}, {2, 3, 2, 1}, "the overlap"},
      {a.grown({1, 2, 3, 4}).shrunk({1, 2, 3, 4}), a, "shrinking undoes growing"},
  };
  for (const auto& [actual, expected, what] : cases) {
    EXPECT_EQ(actual, expected) << what;
  }
  // Unlike *=, the plain product is not cleared when nothing overlaps: a negative extent tells the
  // caller so.
  const UiRectangle apart = a * far;
  EXPECT_TRUE(apart.w < 0 || apart.h < 0);
}

TEST(Region, CopiesAreDeepAndBoundsOfNothingAreZero) {
  UiRegion region(UiRectangle{0, 0, 4, 4});
  const UiRegion copy = region;
  region -= UiRectangle{0, 0, 2, 4};
  region += UiRectangle{10, 0, 1, 1};
  EXPECT_EQ(copy.bounds(), (UiRectangle{0, 0, 4, 4}));
  // The cut leaves x from 2 to 4 and the added cell ends at 11, so the bounds are 9 wide.
  EXPECT_EQ(region.bounds(), (UiRectangle{2, 0, 9, 4}));
  EXPECT_FALSE(region.contains(1, 1));
  EXPECT_EQ(UiRegion().bounds(), UiRectangle{});
  EXPECT_TRUE((copy * UiRectangle{8, 8, 2, 2}).empty());
}

TEST(ColorRef, FollowsItsCellUntilGivenAColourOfItsOwn) {
  UiColor stock = uiRgb(1, 2, 3);
  UiColorRef widget = UiColorRef::sharing(stock);
  // Copying a sharing reference shares the cell again, whereas the copy of an own colour below
  // gets a separate cell.
  UiColorRef other = widget;
  EXPECT_TRUE(widget.sameCellAs(other));
  stock = uiRgb(4, 5, 6);
  EXPECT_EQ(widget.value(), uiRgb(4, 5, 6));

  other.setReference(uiRgb(7, 8, 9));
  UiColorRef copy = other;
  copy.setReference(kUiWhite);
  stock = kUiBlack;
  EXPECT_EQ(other.value(), uiRgb(7, 8, 9));
  EXPECT_FALSE(other.sameCellAs(copy) || other.sameCellAs(widget) || other.isShared());
  EXPECT_EQ(UiColorRef().value(), kUiBlack);
}

}  // namespace

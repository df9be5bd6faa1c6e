/*
 * Checks two controls that divide a range: one that labels both shares, and one whose box has a
 * start and an end within a total. Values are set directly or dragged, and the tests look at how
 * they are limited.
 */
#include <gmock/gmock.h>

#include "gui/controls/follow_box.h"
#include "gui/controls/size_slider.h"
#include "support/ui/test_ui.h"

namespace {

constexpr uint32_t kFixed = LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT;

TEST(Sizer, LabelsBothPartsOfTheWhole) {
  support::TestUi ui;
  auto* sizer = new CvSizer(ui.shell(), nullptr, 0, kFixed, {0, 0, 300, 30});
  ui.Show();
  sizer->setValue(30);
  EXPECT_EQ(sizer->getLeftText(), u"30%");
  EXPECT_EQ(sizer->getRightText(), u"70%");
  sizer->setRange(0, 1000);
  sizer->setValue(300);
  // The format receives the percentage first and then the raw value, 300 * 100 / 1000 = 30 and
  // 300, and it applies without another setValue.
  sizer->setLeftFormat(u"%d%% (%d)");
  EXPECT_EQ(sizer->getLeftText(), u"30% (300)");
  // Within one step of the scaled share the labels stay as they are.
  sizer->setValue(305);
  EXPECT_EQ(sizer->getLeftText(), u"30% (300)");
  sizer->setValue(310);
  EXPECT_EQ(sizer->getLeftText(), u"31% (310)");
}

TEST(Sizer, AnEmptyRangeKeepsItsLabels) {
  support::TestUi ui;
  auto* sizer = new CvSizer(ui.shell(), nullptr, 0, kFixed, {0, 0, 300, 30});
  sizer->setValue(40);
  // A range of length 0 has no share to work out, as that would divide by zero, so the label from
  // the value 40 stays.
  sizer->setRange(5, 5);
  sizer->setValue(5);
  ui.Show();
  EXPECT_EQ(sizer->getLeftText(), u"40%");
}

class FollowBox : public testing::Test {
 protected:
  CvFollowBox& Add(uint32_t options) {
    auto* box =
        new CvFollowBox(ui.shell(), &log, 3, FRAME_SUNKEN | kFixed | options, {0, 0, 300, 40});
    ui.Show();
    return *box;
  }

  // Drags from a point of the box to one further right.
  void Drag(CvFollowBox& box, int from_x, int to_x) {
    // The y of 20 is halfway down a box 40 high.
    ui.MoveTo(box, {from_x, 20});
    ui.ButtonDown();
    ui.MoveTo(box, {to_x, 20});
    ui.ButtonUp();
  }

  support::MessageLog log;
  support::TestUi ui;
};

TEST_F(FollowBox, KeepsTheLengthBetweenItsLimits) {
  CvFollowBox& box = Add(FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_RIGHT_HANDLE);
  // The result tells whether the edge moved, not whether the value was accepted as given: this
  // call is cut to 11000 and still returns true, while setting the end to 20000 a second time
  // returns false.
  EXPECT_TRUE(box.setStart(14000));
  EXPECT_EQ(box.getStart(), 11000u);  // the end less the least length
  EXPECT_TRUE(box.setEnd(40000));
  EXPECT_EQ(box.getEnd(), 20000u);  // the total
  EXPECT_FALSE(box.setEnd(20000));
  box.setLengthLimits(1000, 50000);
  // The total is the greatest length less the least: 50000 - 1000 = 49000.
  EXPECT_EQ(box.getTotal(), 49000u);
  // With both handles, a value moves neither edge.
  box.setValue(100);
  EXPECT_EQ(box.getStart(), 11000u);
}

TEST_F(FollowBox, AMovableBoxKeepsItsLengthWhenSet) {
  CvFollowBox& box = Add(FOLLOWBOX_MOVABLE);
  box.setValue(2000);
  EXPECT_EQ(box.getStart(), 2000u);
  // The length of 5000 moves along with the start: 2000 + 5000 = 7000.
  EXPECT_EQ(box.getEnd(), 7000u);
  int32_t value = 0;
  box.handle(nullptr, uiSelector(SEL_COMMAND, ID_GETINTVALUE), &value);
  EXPECT_EQ(value, 2000);
}

TEST_F(FollowBox, TheRightHandleStopsAtTheTotal) {
  CvFollowBox& box = Add(FOLLOWBOX_RIGHT_HANDLE);
  // The handle lies just outside the box, here 2 pixels beyond its right edge.
  const int handle = box.getBoxX() + box.getBoxWidth() + 2;
  Drag(box, handle, 295);
  EXPECT_EQ(box.getEnd(), box.getTotal());
  EXPECT_FALSE(log.Take({SEL_CHANGED}).empty());
}

TEST_F(FollowBox, TheLeftHandleStopsAtTheLeastLength) {
  CvFollowBox& box = Add(FOLLOWBOX_LEFT_HANDLE);
  // Starts on the handle left of the box and aims far to the right, so the least length has to
  // stop it.
  Drag(box, box.getBoxX() - 3, 280);
  EXPECT_EQ(box.getStart(), box.getEnd() - box.getMinimumLength());
}

// Too narrow for a track, it takes no drag.
TEST_F(FollowBox, ANarrowBoxTakesNoDrag) {
  auto* box = new CvFollowBox(ui.shell(), &log, 3, FRAME_SUNKEN | kFixed | FOLLOWBOX_MOVABLE,
                              {0, 0, 30, 40});
  ui.Show();
  // With no track width, pixels cannot be turned into a value, so the drag leaves the start at its
  // initial 10000.
  EXPECT_LE(box->getTrackWidth(), 0);
  Drag(*box, 15, 25);
  EXPECT_EQ(box->getStart(), 10000u);
}

}  // namespace

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "gui/widgets/scrollbar.h"
#include "support/ui/test_ui.h"

namespace {

using support::MouseButton;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

using Sent = std::vector<std::pair<UiMessageType, intptr_t>>;

Sent Take(support::MessageLog& log) {
  Sent sent;
  for (const UiMessage& message : log.Take({SEL_CHANGED, SEL_COMMAND})) {
    sent.emplace_back(message.type(), message.integer());
  }
  return sent;
}

struct BarFixture {
  support::TestUi ui;
  support::MessageLog log;
  UiScrollbar* bar = new UiScrollbar(ui.shell(), &log, 0, SCROLLBAR_VERTICAL, {10, 10, 15, 200});

  BarFixture() {
    bar->setRange(100);
    bar->setPage(10);
    ui.Show();
  }
};

TEST(Scrollbar, ArrowsStepByALineAndTheTroughByAPage) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  ui.Click(*bar, {7, 195});
  EXPECT_EQ(bar->getPosition(), 1);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_CHANGED, 1), Pair(SEL_COMMAND, 1)));
  ui.Click(*bar, {7, 150});  // below the thumb
  EXPECT_EQ(bar->getPosition(), 11);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_CHANGED, 11), Pair(SEL_COMMAND, 11)));
  ui.Click(*bar, {7, 5});
  ui.Click(*bar, {7, 5});
  EXPECT_EQ(bar->getPosition(), 9);
  Take(log);
  EXPECT_FALSE(bar->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Scrollbar, HoldingAnArrowAtTheEndSendsNothing) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  ui.MoveTo(*bar, {7, 5});
  ui.ButtonDown();
  ui.Wait(10 * ui.app()->getScrollSpeed());
  ui.ButtonUp();
  EXPECT_EQ(bar->getPosition(), 0);
  EXPECT_THAT(Take(log), IsEmpty());
  // Held at the other arrow it repeats up to the end, and stops there.
  ui.MoveTo(*bar, {7, 195});
  ui.ButtonDown();
  ui.Wait(200 * ui.app()->getScrollSpeed());
  EXPECT_EQ(bar->getPosition(), 90);
  ui.ButtonUp();
  const Sent sent = Take(log);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), std::make_pair(SEL_COMMAND, intptr_t{90}));
  EXPECT_FALSE(bar->grabbed());
}

TEST(Scrollbar, DraggingTheThumbCoversTheWholeRangeEvenAtItsLargest) {
  for (const int range : {100, std::numeric_limits<int32_t>::max()}) {
    BarFixture fixture;
    auto& [ui, log, bar] = fixture;
    bar->setRange(range);
    ui.RunToIdle();
    ui.MoveTo(*bar, {7, 17});  // on the thumb, at the top
    ui.ButtonDown();
    ui.MoveTo(*bar, {7, 500});
    EXPECT_EQ(bar->getPosition(), range - 10);
    ui.MoveTo(*bar, {7, -500});
    EXPECT_EQ(bar->getPosition(), 0);
    ui.MoveTo(*bar, {7, 100});
    const int middle = bar->getPosition();
    EXPECT_GT(middle, range / 4);
    EXPECT_LT(middle, range / 4 * 3);
    ui.ButtonUp();
    const Sent sent = Take(log);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), std::make_pair(SEL_COMMAND, intptr_t{middle}));
    EXPECT_FALSE(bar->grabbed());
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }
}

TEST(Scrollbar, APageAsLargeAsTheRangeLeavesNothingToScroll) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  bar->setPage(150);
  ui.RunToIdle();
  ui.Click(*bar, {7, 195});
  ui.Click(*bar, {7, 100});
  EXPECT_EQ(bar->getPosition(), 0);
  EXPECT_THAT(Take(log), IsEmpty());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// Over a long range, as a tree of thousands of rows gives it, the thumb is as long as the bar is
// thick, so that at either end it still stands apart from the arrow beside it. The classic look
// stipples the trough, whose rows differ from one pixel to the next, and draws the thumb as a
// raised button, whose rows are each of one colour across the middle.
TEST(Scrollbar, OverALongRangeTheThumbIsAsLongAsTheBarIsThick) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  bar->setRange(60000);
  bar->setPage(200);
  const int arrow = bar->getWidth();
  for (const int position : {0, 29900, 59800}) {
    SCOPED_TRACE(position);
    bar->setPosition(position);
    ui.RunToIdle();
    const platform::Picture screen = ui.Capture();
    const UiPoint origin = bar->translateToRoot({0, 0});
    std::vector<int> thumb;
    for (int y = arrow; y < bar->getHeight() - arrow; ++y) {
      const int row = origin.y + y;
      if (screen.At(origin.x + 5, row) == screen.At(origin.x + 6, row)) thumb.push_back(y);
    }
    ASSERT_EQ(thumb.size(), static_cast<size_t>(arrow));
    EXPECT_EQ(thumb.back() - thumb.front() + 1, arrow);
    if (position == 0) {
      EXPECT_EQ(thumb.front(), arrow);
    } else if (position == 59800) {
      EXPECT_EQ(thumb.back(), bar->getHeight() - arrow - 1);
    }
  }
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// A notch of the wheel: up for 1, down for -1.
UiResult Wheel(UiScrollbar& bar, int notches, uint32_t state = 0) {
  UiEvent event{
      .type = SEL_MOUSEWHEEL, .state = state, .code = static_cast<uint32_t>(120 * notches)};
  return bar.handle(nullptr, uiSelector(SEL_MOUSEWHEEL, 0), &event);
}

TEST(Scrollbar, TheWheelGlidesByItsLinesAPageWithControlAndALineWithAlt) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  ui.app()->setPreference(UiPreference::kWheelLines, 3);
  bar->setLine(2);
  bar->setPage(40);
  ui.RunToIdle();
  // Three lines of 2, in ticks of at most 16 units: one.
  EXPECT_EQ(Wheel(*bar, -1), 1);
  EXPECT_EQ(bar->getPosition(), 0);
  ui.Wait(5);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_COMMAND, 6)));
  // A page of 40 glides in sixteenths, 2 a tick, and ends with one command.
  EXPECT_EQ(Wheel(*bar, -1, STATE_CONTROL), 1);
  ui.Wait(4 * 5);
  EXPECT_EQ(bar->getPosition(), 14);
  ui.Wait(100);
  Sent sent = Take(log);
  ASSERT_THAT(sent, testing::SizeIs(20));
  EXPECT_EQ(sent[0], std::make_pair(SEL_CHANGED, intptr_t{8}));
  EXPECT_EQ(sent[18], std::make_pair(SEL_CHANGED, intptr_t{44}));
  EXPECT_EQ(sent[19], std::make_pair(SEL_COMMAND, intptr_t{46}));
  // Alt takes one line; up is back.
  EXPECT_EQ(Wheel(*bar, 1, STATE_ALT), 1);
  ui.Wait(100);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_COMMAND, 44)));
  EXPECT_FALSE(bar->grabbed());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Scrollbar, NotchesAddUpDuringAGlideAndStopAtTheEnds) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  bar->setPage(40);
  bar->setPosition(10);
  ui.RunToIdle();
  // A second page down while the first glides: one glide, cut at the end.
  Wheel(*bar, -1, STATE_CONTROL);
  ui.Wait(5);
  Wheel(*bar, -1, STATE_CONTROL);
  ui.Wait(1000);
  EXPECT_EQ(bar->getPosition(), 60);
  Sent sent = Take(log);
  EXPECT_EQ(sent.back(), std::make_pair(SEL_COMMAND, intptr_t{60}));
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto& s) { return s.first == SEL_COMMAND; }),
            1);
  // At the end, another notch down changes nothing and sends nothing.
  EXPECT_EQ(Wheel(*bar, -1), 1);
  ui.Wait(100);
  EXPECT_THAT(Take(log), IsEmpty());
  // The next glide starts from where the program put the bar, not from the last goal.
  bar->setPosition(20);
  Wheel(*bar, 1);
  ui.Wait(100);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_COMMAND, 19)));
}

TEST(Scrollbar, TheWheelIsLeftAloneWhileAButtonIsHeldOrTheBarIsDisabled) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  ui.MoveTo(*bar, {7, 195});
  ui.ButtonDown();
  Take(log);
  EXPECT_EQ(Wheel(*bar, -1, STATE_LEFTBUTTON), 0);
  ui.ButtonUp();
  Take(log);
  const int position = bar->getPosition();
  bar->disable();
  EXPECT_EQ(Wheel(*bar, -1), 0);
  ui.Wait(100);
  EXPECT_EQ(bar->getPosition(), position);
  EXPECT_THAT(Take(log), IsEmpty());
}

}  // namespace

namespace {

TEST(Scrollbar, TheRightButtonStepsFinerTheMiddleOneJumpsAndShiftDragsUnitByUnit) {
  BarFixture fixture;
  auto& [ui, log, bar] = fixture;
  bar->setLine(5);
  ui.Click(*bar, {7, 195}, MouseButton::kRight);
  EXPECT_EQ(bar->getPosition(), 1);
  ui.Click(*bar, {7, 150}, MouseButton::kRight);  // the trough by a line
  EXPECT_EQ(bar->getPosition(), 6);
  Take(log);

  // Arrows of 15 and a thumb of 17 in 170: its middle goes under the pointer at once.
  ui.MoveTo(*bar, {7, 100});
  ui.ButtonDown(MouseButton::kMiddle);
  EXPECT_EQ(bar->getPosition(), ((100 - 8 - 15) * 90 + 153 / 2) / 153);
  ui.ButtonUp(MouseButton::kMiddle);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_CHANGED, 45), Pair(SEL_COMMAND, 45)));

  ui.KeyDown(support::Key::kLeftShift);
  ui.MoveTo(*bar, {7, 99});
  ui.ButtonDown();
  ui.MoveTo(*bar, {7, 109});
  EXPECT_EQ(bar->getPosition(), 55);
  ui.ButtonUp();
  ui.KeyUp(support::Key::kLeftShift);
  EXPECT_THAT(Take(log), ElementsAre(Pair(SEL_CHANGED, 55), Pair(SEL_COMMAND, 55)));
  EXPECT_FALSE(bar->grabbed());
}

// Where the bar is shorter than its two arrows.
TEST(Scrollbar, AShortBarSharesItsLengthBetweenTheArrows) {
  struct Case {
    uint32_t options;
    UiRectangle bounds;
    UiPoint press;
    MouseButton button;
    int position;  // from 50
  };
  const Case cases[] = {
      // A vertical bar halves itself for the left button, and gives the right one arrows of its
      // width, the upper one first.
      {SCROLLBAR_VERTICAL, {10, 10, 15, 20}, {7, 9}, MouseButton::kLeft, 49},
      {SCROLLBAR_VERTICAL, {10, 10, 15, 20}, {7, 12}, MouseButton::kLeft, 51},
      {SCROLLBAR_VERTICAL, {10, 10, 15, 20}, {7, 12}, MouseButton::kRight, 49},
      // A horizontal one has arrows as long as it is thick, the left one first.
      {SCROLLBAR_HORIZONTAL, {10, 10, 20, 15}, {12, 7}, MouseButton::kLeft, 49},
      {SCROLLBAR_HORIZONTAL, {10, 10, 20, 15}, {16, 7}, MouseButton::kLeft, 51},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.press.x << "," << test.press.y);
    support::TestUi ui;
    auto* bar = new UiScrollbar(ui.shell(), nullptr, 0, test.options, test.bounds);
    bar->setPage(10);
    bar->setPosition(50);
    ui.Show();
    ui.Click(*bar, test.press, test.button);
    EXPECT_EQ(bar->getPosition(), test.position);
  }
}

}  // namespace

#include <gmock/gmock.h>

#include <limits>
#include <vector>

#include "gui/widgets/scrollbar.h"
#include "support/ui/test_ui.h"

namespace {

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

}  // namespace

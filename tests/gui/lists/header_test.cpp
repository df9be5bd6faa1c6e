/*
 * Presses, drags and releases the mouse over a header of three sections, each 80 pixels long at
 * first, and checks which clicks and resizes it reports. The drag helper also compares the screen
 * after each release; the test that loses the grab halfway does these steps itself.
 */
#include "gui/lists/header.h"

#include <gmock/gmock.h>

#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

class Header : public testing::Test {
 protected:
  UiHeader& Make(uint32_t options) {
    const UiAxis axis{(options & HEADER_VERTICAL) != 0};
    auto* header = new UiHeader(ui.shell(), &log, 1, options | HEADER_BUTTON | FRAME_THICK,
                                axis.turn(UiRectangle{10, 10, 280, 24}), {});
    for (const char16_t* caption : {u"Раздел", u"Файловая система", u"Размер"}) {
      header->appendItem(caption, nullptr, 80);
    }
    header->setArrowDir(0, UiSortArrow::kUp);
    ui.Show();
    return *header;
  }

  std::vector<std::pair<UiMessageType, int>> Reports() {
    std::vector<std::pair<UiMessageType, int>> reports;
    for (const UiMessage& message : log.Take({SEL_COMMAND, SEL_CHANGED})) {
      reports.emplace_back(message.type(), message.integer());
    }
    return reports;
  }

  void Drag(UiHeader& header, UiPoint from, std::initializer_list<UiPoint> path) {
    ui.MoveTo(header, from);
    ui.ButtonDown();
    for (const UiPoint point : path) ui.MoveTo(header, point);
    ui.ButtonUp();
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }

  support::MessageLog log;
  support::TestUi ui;
};

TEST_F(Header, ASectionIsClickedOnlyWhenReleasedOverIt) {
  UiHeader& header = Make(0);
  Drag(header, {0, 5}, {});
  // Leaves section 1 and comes back, so it counts as a click; the next drag ends below the header
  // and does not.
  Drag(header, {89, 5}, {{200, 5}, {100, 5}});
  Drag(header, {89, 5}, {{89, 60}});
  EXPECT_THAT(Reports(), ElementsAre(Pair(SEL_COMMAND, 0), Pair(SEL_COMMAND, 1)));
}

TEST_F(Header, AnEdgeResizesOnReleaseOrAllTheWay) {
  UiHeader& header = Make(0);
  // The press is 3 pixels past the edge at 80 and keeps that distance: 103 - 3 = 100.
  Drag(header, {83, 5}, {{93, 5}, {103, 5}});
  EXPECT_EQ(header.getItemSize(0), 100);
  EXPECT_THAT(Reports(), ElementsAre(Pair(SEL_CHANGED, 0)));

  header.setHeaderStyle(HEADER_TRACKING);
  // The edge is now at 180. The moves put it at 153 and then at 23, before the section's start at
  // 100, so the size stops at 0. With tracking, both moves report.
  Drag(header, {177, 5}, {{150, 5}, {20, 5}});
  EXPECT_EQ(header.getItemSize(1), 0);
  EXPECT_THAT(Reports(), ElementsAre(Pair(SEL_CHANGED, 1), Pair(SEL_CHANGED, 1)));

  // Left of the shared edge is the first section's, and right of it the closed one's.
  Drag(header, {102, 5}, {{132, 5}});
  EXPECT_EQ(header.getItemOffset(2), 130);
  EXPECT_EQ(header.getItemAt(129), 1);
}

TEST_F(Header, LosingTheGrabCancelsAResize) {
  UiHeader& header = Make(HEADER_VERTICAL);
  ui.MoveTo(header, {5, 80});
  ui.ButtonDown();
  ui.MoveTo(header, {5, 120});
  // The pending edge is an inverted line at 10 + 120 = 130 in the shell, so its color differs in
  // all bits from the plain one at 140.
  EXPECT_EQ(ui.ColorAt(*ui.shell(), {300, 130}) ^ ui.ColorAt(*ui.shell(), {300, 140}), 0xFFFFFFu);
  ui.shell()->grab();
  ui.ButtonUp();
  EXPECT_THAT(Reports(), IsEmpty());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

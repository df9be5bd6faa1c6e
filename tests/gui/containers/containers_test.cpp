/*
 * Builds scroll areas, scroll windows, splitters and tab books in a simulated UI, plays pointer,
 * wheel and key input on them, and checks the resulting bounds, offsets and messages. Each test
 * makes its widgets under the TestUi shell and calls Show before it reads geometry or sends input.
 * The loops over cases and styles make a new TestUi for each round, so no widget state passes from
 * one to the next. Scroll offsets are zero or negative: an x of -30 means that the content has
 * moved 30 pixels to the left.
 */
#include <gmock/gmock.h>

#include "gui/base/settings.h"
#include "gui/containers/scroll_window.h"
#include "gui/containers/splitter.h"
#include "gui/containers/tab_item.h"
#include "gui/widgets/button.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;

// A view of 200 by 100 whose content is just a pair of numbers, reported through the two
// overrides, so a test can pick a content size without making child windows.
class Canvas : public UiScrollArea {
 public:
  Canvas(UiComposite* parent, uint32_t options, UiPoint content)
      : UiScrollArea(parent, options, {0, 0, 200, 100}), content_(content) {}
  int getContentWidth() override { return content_.x; }
  int getContentHeight() override { return content_.y; }

 private:
  UiPoint content_;
};

TEST(ScrollArea, ShowsTheBarsThatItNeeds) {
  // The shift of -30 is held to the hidden part of the content: a width of 220 in a view of 200
  // leaves 20, hence -20, and 150 leaves none. Content of 400 by 100 fits in height until the
  // horizontal bar takes some of it, so both bars appear. HSCROLLBAR_NEVER hides the bar but still
  // lets the content move to -30, whereas HSCROLLING_DISABLED keeps it at 0.
  const struct {
    uint32_t options;
    UiPoint content;
    bool horizontal, vertical;
    int x_after_shift;
  } cases[] = {
      {SCROLLBARS_NORMAL, {200, 100}, false, false, 0},
      {SCROLLBARS_NORMAL, {220, 50}, true, false, -20},
      {SCROLLBARS_NORMAL, {150, 101}, false, true, 0},
      {SCROLLBARS_NORMAL, {400, 100}, true, true, -30},
      {HSCROLLBAR_NEVER, {400, 100}, false, false, -30},
      {HSCROLLING_DISABLED | VSCROLLBAR_ALWAYS, {400, 10}, false, true, 0},
  };
  for (const auto& test : cases) {
    support::TestUi ui;
    auto* canvas = new Canvas(ui.shell(), test.options, test.content);
    ui.Show();
    EXPECT_EQ(canvas->horizontalScrollbar()->shown(), test.horizontal);
    EXPECT_EQ(canvas->verticalScrollbar()->shown(), test.vertical);
    // The 5 would pull the content away from the top edge, so y comes back as 0 in every case.
    canvas->setPosition(-30, 5);
    EXPECT_EQ(canvas->getPosition(), (UiPoint{test.x_after_shift, 0}));
  }
}

TEST(ScrollArea, ScrollsByItselfNearAnEdgeUntilTheEnd) {
  support::TestUi ui;
  auto* canvas = new Canvas(ui.shell(), 0, {50, 1000});
  ui.Show();
  // Hides 100 pixels above the view, so that a pointer 3 pixels below the top edge has something
  // to scroll to.
  canvas->setPosition(0, -100);
  ui.MoveTo(*canvas, {20, 3});
  ui.ButtonDown();
  EXPECT_TRUE(canvas->startAutoScroll(20, 3));
  ui.Wait(ui.app()->getScrollSpeed());
  // One interval moves the content by 49, from -100 to -51. The ten that follow have only 51 left
  // to cover, so the offset stops at 0.
  EXPECT_EQ(canvas->getPosition().y, -51);
  ui.Wait(10 * ui.app()->getScrollSpeed());
  EXPECT_EQ(canvas->getPosition().y, 0);
  // At the top nothing is left to scroll towards this edge, and the start is refused.
  EXPECT_FALSE(canvas->startAutoScroll(20, 3));
}

// A wheel notch goes to the vertical bar, else to the horizontal one; without a bar it is not
// taken.
TEST(ScrollArea, TheWheelTurnsTheBarThatIsShown) {
  const struct {
    UiPoint content;
    UiResult taken;
    UiPoint moved;  // the sign of the offset afterwards
  } cases[] = {
      {{50, 1000}, 1, {0, -1}},
      {{400, 50}, 1, {-1, 0}},
      {{200, 100}, 0, {0, 0}},
  };
  for (const auto& test : cases) {
    support::TestUi ui;
    auto* canvas = new Canvas(ui.shell(), 0, test.content);
    ui.Show();
    UiEvent notch;
    notch.type = SEL_MOUSEWHEEL;
    notch.code = static_cast<uint32_t>(-120);  // towards the user
    EXPECT_EQ(canvas->handle(nullptr, uiSelector(SEL_MOUSEWHEEL), &notch), test.taken);
    ui.Wait(200);
    const UiPoint offset = canvas->getPosition();
    // Reduces each offset to its sign, for instance -37 to 0 - 1 = -1, so the result does not
    // depend on how far one notch scrolls.
    EXPECT_EQ((UiPoint{(offset.x > 0) - (offset.x < 0), (offset.y > 0) - (offset.y < 0)}),
              test.moved);
  }
}

// The wheel turned with the pointer over the area scrolls it, towards the user down and away
// from the user back up.
TEST(ScrollArea, AWheelTurnedOverItScrollsIt) {
  support::TestUi ui;
  auto* canvas = new Canvas(ui.shell(), 0, {50, 1000});
  ui.Show();
  ui.Wheel(*canvas, -2);
  ui.Wait(200);
  // Kept for comparison: one notch back after two must end nearer the top than this, yet not at
  // it.
  const int down = canvas->getPosition().y;
  EXPECT_LT(down, 0);
  ui.Wheel(*canvas, 1);
  ui.Wait(200);
  EXPECT_GT(canvas->getPosition().y, down);
  EXPECT_LT(canvas->getPosition().y, 0);
}

// Without tracking, the content stays while the thumb is dragged and follows at the release.
TEST(ScrollArea, FollowsADraggedThumbUnlessItWaitsForTheRelease) {
  for (const uint32_t style : {SCROLLBARS_NORMAL, SCROLLBARS_NO_TRACK}) {
    support::TestUi ui;
    auto* canvas = new Canvas(ui.shell(), style, {50, 1000});
    ui.Show();
    UiScrollbar& bar = *canvas->verticalScrollbar();
    ui.MoveTo(bar, {7, 18});
    ui.ButtonDown();
    ui.MoveTo(bar, {7, 50});
    // If the press missed the thumb, the bar and the content would both stay at 0 and the
    // comparisons below would pass without testing anything.
    ASSERT_GT(bar.getPosition(), 0);
    EXPECT_EQ(canvas->getPosition().y, style == SCROLLBARS_NO_TRACK ? 0 : -bar.getPosition());
    ui.ButtonUp();
    EXPECT_EQ(canvas->getPosition().y, -bar.getPosition());
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }
}

TEST(ScrollWindow, PagesItsContentFromTheKeyboard) {
  support::TestUi ui;
  auto* window = new UiScrollWindow(ui.shell(), 0, {0, 0, 200, 100});
  auto* button =
      new UiButton(window, u"Кнопка", nullptr, nullptr, 0, FRAME_RAISED, {}, {0, 0, 200, 200});
  ui.Show();
  // The key goes to the focused button, yet it is the window around it that scrolls, by its height
  // of 100.
  button->setFocus();
  ui.Press(Key::kPageDown);
  EXPECT_EQ(button->getY(), -100);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// Would be 400 wide, but can make do with 50.
class Narrowable : public UiFrame {
 public:
  using UiFrame::UiFrame;
  int getDefaultWidth() override { return 400; }
  // Narrowing makes the content taller: 150 high at a width of 400 or more, 300 at anything less.
  int getDefaultHeight(int width) override { return width < 400 ? 300 : 150; }
  int getMinimumWidth() override { return 50; }
};

// At its full width of 400 the content would need a horizontal bar. Its minimum of 50 fits in the
// view, so it is narrowed instead, which raises its height to 300. That is more than the 100 of
// the view, so the vertical bar appears and takes its own width off the 200.
TEST(ScrollWindow, NarrowsItsContentBeforeScrollingSideways) {
  support::TestUi ui;
  auto* empty = new UiScrollWindow(ui.shell(), 0, {0, 0, 200, 100});
  auto* window = new UiScrollWindow(ui.shell(), 0, {0, 110, 200, 100});
  auto* content = new Narrowable(window, FRAME_SUNKEN);
  ui.Show();
  // Without content the window reports 1 by 1, not 0. That fits in the view, so the shift to -50
  // below is held at 0.
  EXPECT_EQ(empty->getDefaultWidth(), 1);
  EXPECT_EQ(empty->getDefaultHeight(100), 1);
  EXPECT_EQ(empty->getContentWidth(), 1);
  EXPECT_EQ(empty->getContentHeight(), 1);
  empty->setPosition(0, -50);
  EXPECT_EQ(empty->getPosition(), (UiPoint{0, 0}));

  // Beside the vertical bar, at the narrower width and the greater height that it asks for.
  EXPECT_EQ(window->contentWindow(), content);
  const int room = 200 - window->verticalScrollbar()->getWidth();
  EXPECT_EQ(content->bounds(), (UiRectangle{0, 0, room, 300}));
  EXPECT_FALSE(window->horizontalScrollbar()->shown());
  EXPECT_TRUE(window->verticalScrollbar()->shown());
  window->setPosition(0, -40);
  EXPECT_EQ(content->getY(), -40);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// A bar is 4 pixels wide. With the middle pane hidden, the last one starts at 60 + 4 = 64 and
// takes the remaining 200 - 64 = 136. Both shown panes are stretched from 50 to the full height of
// 100.
TEST(Splitter, MeasuresShownPanesAndStopsBarsAtTheEnds) {
  support::TestUi ui;
  auto* splitter = new UiSplitter(ui.shell(), nullptr, 0, SPLITTER_HORIZONTAL, {0, 0, 200, 100});
  auto* first = new UiFrame(splitter, FRAME_SUNKEN, {0, 0, 60, 50});
  auto* hidden = new UiFrame(splitter, FRAME_SUNKEN, {0, 0, 60, 50});
  auto* last = new UiFrame(splitter, FRAME_RAISED, {0, 0, 50, 50});
  hidden->hide();
  ui.Show();
  EXPECT_EQ(first->bounds(), (UiRectangle{0, 0, 60, 100}));
  EXPECT_EQ(last->bounds(), (UiRectangle{64, 0, 136, 100}));  // no room or bar for the hidden one
  EXPECT_EQ(splitter->getDefaultWidth(), first->getDefaultWidth() + 4 + last->getDefaultWidth());
  last->hide();
  EXPECT_EQ(splitter->getDefaultWidth(), first->getDefaultWidth());
  last->show();
  // Lets the layout settle with the last pane back before the drags rely on the bar being at 60.
  ui.RunToIdle();

  // Both x positions are in splitter coordinates, and the press must land on the bar. It covers 60
  // to 63 at first and 196 to 199 after the first drag, hence the starts at 61 and 197.
  const auto drag = [&](int from, int to) {
    ui.MoveTo(*splitter, {from, 20});
    ui.ButtonDown();
    ui.MoveTo(*splitter, {to, 20});
    ui.ButtonUp();
  };
  drag(61, 400);  // past the end: the bar stops at width - bar
  EXPECT_EQ(first->getWidth(), 196);
  drag(197, -50);  // before the pane's start: it stops there
  EXPECT_EQ(first->getWidth(), 0);
  EXPECT_EQ(last->bounds(), (UiRectangle{4, 0, 196, 100}));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Splitter, KeepsATurnInTheSettings) {
  support::TestUi ui(
      {.make_registry = [] { return std::make_unique<UiRegistry>(u"Stelvarin", u"Test"); }});
  UiRegistry& registry = *ui.app()->getRegistry();
  auto* splitter = new UiSplitter(ui.shell(), nullptr, 0, SPLITTER_VERTICAL, {0, 0, 200, 100});
  splitter->setName(u"Split");
  new UiFrame(splitter, FRAME_SUNKEN);
  ui.Show();
  // As it was built: nothing of the orientation is stored, and it comes back vertical.
  splitter->saveSettings();
  // The -1 is the fallback for a missing entry, so getting it back shows that nothing was stored.
  EXPECT_EQ(registry.readIntEntry(u"Split", u"Vertical", -1), -1);
  EXPECT_TRUE(splitter->loadSettings());
  EXPECT_TRUE(splitter->getSplitterStyle() & SPLITTER_VERTICAL);

  splitter->setSplitterStyle(SPLITTER_HORIZONTAL);
  splitter->saveSettings();
  EXPECT_EQ(registry.readIntEntry(u"Split", u"Vertical", -1), 0);
  // Turned back without saving, so that only the stored 0 can make the splitter horizontal again.
  splitter->setSplitterStyle(SPLITTER_VERTICAL);
  EXPECT_TRUE(splitter->loadSettings());
  EXPECT_FALSE(splitter->getSplitterStyle() & SPLITTER_VERTICAL);
  EXPECT_EQ(splitter->getDefaultCursor(), ui.app()->getDefaultCursor(CURSOR_COLUMN_SPLITTER));
}

// The bar belongs to the first pane, or to the second under SPLITTER_REVERSED. Forward, the first
// keeps its 50 and the bar starts there; reversed, the second keeps its 50 and the bar starts at
// 200 - 50 - 4 = 146. A drag of 30 then gives widths of 80 and 116, or 176 and 20.
TEST(Splitter, ADragResizesThePaneThatOwnsTheBar) {
  for (const uint32_t style : {SPLITTER_HORIZONTAL, SPLITTER_VERTICAL | SPLITTER_TRACKING,
                               SPLITTER_REVERSED, SPLITTER_VERTICAL | SPLITTER_REVERSED}) {
    support::TestUi ui;
    support::MessageLog log;
    auto* splitter = new UiSplitter(ui.shell(), &log, 1, style, {0, 0, 200, 200});
    auto* first = new UiFrame(splitter, FRAME_SUNKEN, {0, 0, 50, 50});
    auto* second = new UiFrame(splitter, FRAME_RAISED, {0, 0, 50, 50});
    ui.Show();
    // Swaps x and y for the vertical styles, so the same numbers serve both orientations.
    const UiAxis axis{(style & SPLITTER_VERTICAL) != 0};
    const int bar = axis.turn(first->bounds()).right();
    ASSERT_EQ(bar, style & SPLITTER_REVERSED ? 146 : 50);

    ui.MoveTo(*splitter, axis.turn(UiPoint{bar + 1, 20}));
    ui.ButtonDown();
    ui.MoveTo(*splitter, axis.turn(UiPoint{bar + 31, 20}));
    ui.ButtonUp();
    EXPECT_EQ(axis.turn(first->bounds()), (UiRectangle{0, 0, bar + 30, 200}));
    EXPECT_EQ(axis.turn(second->bounds()), (UiRectangle{bar + 34, 0, 166 - bar, 200}));
    // Exactly one of each must arrive, the change first, both with and without SPLITTER_TRACKING.
    EXPECT_THAT(log.TakeTypes({SEL_CHANGED, SEL_COMMAND}), ElementsAre(SEL_CHANGED, SEL_COMMAND));
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }
}

TEST(TabBook, ShowsThePageOfTheChosenTab) {
  const std::pair<uint32_t, uint32_t> sides[] = {{TABS_TOP, TABITEM_TOP},
                                                 {TABS_BOTTOM, TABITEM_BOTTOM},
                                                 {TABS_LEFT, TABITEM_LEFT},
                                                 {TABS_RIGHT, TABITEM_RIGHT}};
  for (const auto& [style, orientation] : sides) {
    support::TestUi ui;
    support::MessageLog log;
    auto* book = new UiTabBook(ui.shell(), &log, 1, style | LAYOUT_FILL);
    std::vector<UiWindow*> tabs, pages;
    // Each tab is followed by its own page, and the checks below expect the page with the same
    // index as the chosen tab.
    for (const char16_t* title : {u"Диски", u"Архивы", u"Журнал"}) {
      tabs.push_back(new UiTabItem(book, title, nullptr, orientation));
      pages.push_back(new UiTabFrame(book, FRAME_RAISED | FRAME_THICK));
    }
    ui.Show();

    ui.Click(*tabs[1]);
    // Steps on from tab 1 to tab 2 along the row, which runs downwards when the tabs are at the
    // side. The click and the key each send one command, and the second carries index 2.
    ui.Press(style & TABS_SIDEWAYS ? Key::kDown : Key::kRight);
    const std::vector<UiMessage> commands = log.Take({SEL_COMMAND});
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].integer(), 2);
    EXPECT_TRUE(pages[2]->shown() && !pages[0]->shown() && !pages[1]->shown());
    // Shrinking the page by 2 allows a tab to overlap its edge slightly, but not to cover its
    // inside.
    EXPECT_FALSE(tabs[0]->bounds().overlaps(pages[2]->bounds().shrunk(2)));
    ui.Screenshot("tab_book_" + std::to_string(style >> 17));

    // Hiding the tab of the open page makes the book fall back to page 1. The target hears no
    // command for this, as the user chose nothing.
    tabs[2]->hide();
    book->recalc();
    ui.RunToIdle();
    EXPECT_TRUE(pages[1]->shown() && !pages[2]->shown());
    EXPECT_TRUE(log.Take({SEL_COMMAND}).empty());
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }
}

}  // namespace

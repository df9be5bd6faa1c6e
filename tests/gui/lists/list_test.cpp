/*
 * Drives a list with simulated mouse, keys and timed waits, and checks its selection, scroll
 * position, painting and messages. The fixture fills a focused list with fixed names, empties the
 * log after the setup and offers helpers that click a row, collect the selected indices and read
 * the reports. Tests that need their own list class, an icon or disabled items build their window
 * themselves. Many expected values rest on the order of the names, so a change to that table
 * reaches the sorting, typing and search tests.
 */
#include "gui/lists/list.h"

#include <gmock/gmock.h>

#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

using Report = std::pair<UiMessageType, intptr_t>;

class List : public testing::Test {
 protected:
  // The first eight names are Cyrillic; a count of 12 adds abc, abd and bcd at 8 to 10 and a last
  // Cyrillic one at 11.
  UiList& Add(uint32_t options, int count = 8) {
    auto* list = new UiList(ui.shell(), 0, &log, 1, options, {10, 10, 200, 200});
    static const char16_t* const kNames[] = {u"Архив", u"Диск C", u"Диск D", u"Журнал",
                                             u"Образ", u"Раздел", u"Том",    u"Файл",
                                             u"abc",   u"abd",    u"bcd",    u"Ящик"};
    for (int i = 0; i < count; ++i) list->appendItem(kNames[i % std::size(kNames)]);
    ui.Show();
    list->setFocus();
    ui.RunToIdle();
    log.Take();
    return *list;
  }

  // The scroll position is zero or negative, so adding it turns a row's place in the content into
  // one in the widget. The row must be in view for the click to reach it.
  void ClickRow(UiList& list, int row, std::initializer_list<Key> held = {}) {
    for (const Key key : held) ui.KeyDown(key);
    ui.Click(list, {20, row * list.getItemHeight() + list.getPosition().y + 5});
    for (const Key key : held) ui.KeyUp(key);
  }

  std::vector<int> Selected(const UiList& list) {
    std::vector<int> selected;
    for (int i = list.getNextSelectedItem(); i >= 0; i = list.getNextSelectedItem(i)) {
      selected.push_back(i);
    }
    return selected;
  }

  // An empty list of types returns all messages. Those of other types are dropped from the log as
  // well, so one step's reports must be read in a single call.
  std::vector<Report> Reports(std::initializer_list<UiMessageType> types) {
    std::vector<Report> reports;
    for (const UiMessage& message : log.Take(types)) {
      reports.emplace_back(message.type(), message.integer());
    }
    return reports;
  }

  // Outlives the UI, being declared first, because the list is given a pointer to it.
  support::MessageLog log;
  support::TestUi ui;
};

TEST(ListScrolling, PaintsOnlyTheRowsThatComeIntoView) {
  struct CountingList : UiList {
    using UiList::UiList;
    // Adds up the painted area, which shows how much of the list a scroll really redraws.
    void drawBackground(UiDC& dc, const UiRectangle& rectangle) override {
      painted += rectangle.w * rectangle.h;
      UiList::drawBackground(dc, rectangle);
    }
    int viewportWidth() const { return viewport_width_; }
    int painted = 0;
  };
  support::TestUi ui;
  auto* list =
      new CountingList(ui.shell(), 0, nullptr, 1, LIST_EXTENDED_SELECT, {10, 10, 200, 200});
  for (int i = 0; i < 60; ++i) list->appendItem(u"Строка " + UiString::fromInt(i));
  list->selectItem(3);
  ui.Show();
  const int row = list->getItemHeight();
  const int width = list->viewportWidth();
  for (const int rows : {2, -1, 5}) {
    list->painted = 0;
    // Scrolling down makes the position more negative, hence the minus. For 2 rows only a strip
    // two rows high may be painted; the rest has to be moved on the screen.
    list->setPosition(0, list->getPosition().y - rows * row);
    ui.RunToIdle();
    EXPECT_EQ(list->painted, width * std::abs(rows) * row) << rows;
    EXPECT_TRUE(ui.ScreenIsUpToDate()) << rows;
  }
}

TEST_F(List, FollowsInsertionsAndRemovalsWithItsMarks) {
  UiList& list = Add(LIST_BROWSE_SELECT, 3);
  EXPECT_EQ(list.getCurrentItem(), UiList::kNoItem);
  list.setCurrentItem(2);
  EXPECT_THAT(Selected(list), ElementsAre(2));
  log.Take();
  // The new first item pushes the current one from 2 to 3, which is reported as a change after the
  // insertion.
  list.insertItem(0, u"Новый", nullptr, nullptr, true);
  EXPECT_THAT(Reports({}), ElementsAre(Report{SEL_INSERTED, 0}, Report{SEL_CHANGED, 3}));

  // The current item is the last of four, so the one before it becomes current and, in browse
  // mode, selected.
  list.removeItem(3, true);
  EXPECT_EQ(list.getCurrentItem(), 2);
  EXPECT_THAT(Selected(list), ElementsAre(2));
  EXPECT_THAT(Reports({SEL_DELETED, SEL_CHANGED, SEL_SELECTED}),
              ElementsAre(Report{SEL_DELETED, 3}, Report{SEL_CHANGED, 2}, Report{SEL_SELECTED, 2}));

  list.clearItems(true);
  EXPECT_THAT(Reports({}),
              ElementsAre(Report{SEL_DELETED, 0}, Report{SEL_DELETED, 1}, Report{SEL_DELETED, 2}));
  EXPECT_EQ(list.getCurrentItem(), UiList::kNoItem);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(List, SelectsRangesWithShiftAndKeepsASelectionForADrag) {
  UiList& list = Add(LIST_EXTENDED_SELECT);
  ClickRow(list, 2);
  // Shift extends the selection from row 2, and the clicked row becomes the anchor.
  ClickRow(list, 5, {Key::kLeftShift});
  EXPECT_THAT(Selected(list), ElementsAre(2, 3, 4, 5));
  EXPECT_EQ(list.getAnchorItem(), 5);

  ui.MoveTo(list, {20, 4 * list.getItemHeight() + 5});
  // A press on a selected item leaves the selection whole, as it may begin a drag. Only the
  // release without a move narrows it to row 4.
  ui.ButtonDown();
  EXPECT_THAT(Selected(list), ElementsAre(2, 3, 4, 5));
  ui.ButtonUp();
  EXPECT_THAT(Selected(list), ElementsAre(4));

  ClickRow(list, 6, {Key::kLeftControl});
  EXPECT_THAT(Selected(list), ElementsAre(4, 6));
  ClickRow(list, 4, {Key::kLeftControl});
  EXPECT_THAT(Selected(list), ElementsAre(6));
  EXPECT_THAT(Reports({SEL_COMMAND}), testing::Each(testing::Key(SEL_COMMAND)));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("list_extended");
}

TEST_F(List, ClicksFollowTheSelectionMode) {
  UiList& single = Add(LIST_SINGLE_SELECT);
  ClickRow(single, 1);
  ClickRow(single, 2);
  EXPECT_THAT(Selected(single), ElementsAre(2));
  // A second click on the selected row clears it, so single selection can end up empty. Moving
  // from 1 to 2 reports the deselection first.
  ClickRow(single, 2);
  EXPECT_THAT(Selected(single), IsEmpty());
  EXPECT_THAT(Reports({SEL_SELECTED, SEL_DESELECTED}),
              ElementsAre(Report{SEL_SELECTED, 1}, Report{SEL_DESELECTED, 1},
                          Report{SEL_SELECTED, 2}, Report{SEL_DESELECTED, 2}));

  // Here clicks toggle rows independently: 1 on, 3 on, 1 off leaves 3. Switching a row off still
  // reports a click and a command.
  single.setListStyle(LIST_MULTIPLE_SELECT);
  ClickRow(single, 1);
  ClickRow(single, 3);
  ClickRow(single, 1);
  EXPECT_THAT(Selected(single), ElementsAre(3));
  EXPECT_THAT(Reports({SEL_CLICKED, SEL_COMMAND}),
              ElementsAre(Report{SEL_CLICKED, 1}, Report{SEL_COMMAND, 1}, Report{SEL_CLICKED, 3},
                          Report{SEL_COMMAND, 3}, Report{SEL_CLICKED, 1}, Report{SEL_COMMAND, 1}));
}

TEST_F(List, MovesWithTheKeysAndPagesWithoutMoving) {
  UiList& list = Add(LIST_BROWSE_SELECT, 12);
  ui.Press(Key::kDown);
  EXPECT_EQ(list.getCurrentItem(), 0);
  // Already at the first item, Up moves nothing but still reports a command.
  ui.Press(Key::kUp);
  EXPECT_THAT(Reports({SEL_COMMAND}), ElementsAre(Report{SEL_COMMAND, 0}, Report{SEL_COMMAND, 0}));
  ui.Press({Key::kLeftControl, Key::kDown});
  EXPECT_THAT(Selected(list), ElementsAre(1));
  ui.Press(Key::kEnd);
  EXPECT_EQ(list.getCurrentItem(), 11);
  EXPECT_TRUE(list.isItemVisible(11));
  EXPECT_FALSE(list.isItemVisible(0));
  const int top = list.getPosition().y;
  ui.Press(Key::kPageUp);
  // Paging moves the view by one page, stopping at the top, where the position is 0, and leaves
  // the current item at 11.
  EXPECT_EQ(list.getPosition().y, std::min(top + list.verticalScrollbar()->getPage(), 0));
  EXPECT_EQ(list.getCurrentItem(), 11);
  ui.Press(Key::kHome);
  EXPECT_EQ(list.getPosition().y, 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(List, FindsWhatIsTypedFromTheCurrentItem) {
  UiList& list = Add(LIST_EXTENDED_SELECT, 12);
  list.setCurrentItem(9);
  ui.Type(u"ab");
  EXPECT_EQ(list.getCurrentItem(), 9);  // "abd" itself
  // Once the typing time has passed, the next key starts a new search text instead of extending
  // "ab".
  ui.Wait(ui.app()->getTypingSpeed() + 1);
  ui.Type(u"a");
  EXPECT_EQ(list.getCurrentItem(), 9);
  // The text is now "abc". Nothing from 9 to the end starts with it, so the search goes round to
  // 8.
  ui.Type(u"bc");
  EXPECT_EQ(list.getCurrentItem(), 8);  // wrapped round to "abc"
  EXPECT_THAT(Selected(list), ElementsAre(8));
  ui.Wait(ui.app()->getTypingSpeed() + 1);
  ui.Type(u"b");
  EXPECT_EQ(list.getCurrentItem(), 10);
}

TEST_F(List, FindsLabelsWholeOrByTheirStart) {
  UiList& list = Add(0, 12);
  const struct {
    const char16_t* text;
    // Where the search begins, that item included; -1 covers the whole list. Backward from 0 with
    // wrapping goes 11, 10, 9 and so finds "abd".
    int start;
    uint32_t flags;
    int found;
  } cases[] = {
      {u"Диск D", -1, FIND_FORWARD, 2},
      {u"Диск", -1, FIND_FORWARD, UiList::kNoItem},
      {u"Диск", -1, FIND_PREFIX, 1},
      {u"Диск", 2, FIND_PREFIX | FIND_BACKWARD, 2},
      {u"Диск", 3, FIND_PREFIX, UiList::kNoItem},
      {u"Диск", 3, FIND_PREFIX | FIND_WRAP, 1},
      {u"диск c", -1, FIND_IGNORE_CASE, 1},
      {u"ab", 0, FIND_PREFIX | FIND_BACKWARD | FIND_WRAP, 9},
      {u"", 4, FIND_PREFIX, 4},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(list.findItem(test.text, test.start, test.flags), test.found)
        << UiString(test.text).toUtf8() << " from " << test.start;
  }
}

TEST_F(List, SortsKeepingTheCurrentIndex) {
  UiList& list = Add(LIST_BROWSE_SELECT, 12);
  list.setCurrentItem(0);
  list.setSortFunc(UiList::compareDescending);
  // Sorting keeps index 0 current, not the item that was there, so the focus mark has to pass to
  // the item that now comes first. Cyrillic letters sort above Latin ones, which puts "abc" last.
  list.sortItems();
  EXPECT_EQ(list.getCurrentItem(), 0);
  EXPECT_EQ(list.getItemText(0), u"Ящик");
  EXPECT_EQ(list.getItemText(11), u"abc");
  EXPECT_TRUE(list.retrieveItem(0)->hasFocus());
  // 12 is one past the last index; the call has to end the process with this message.
  EXPECT_DEATH(list.getItemText(12), "UiList::getItemText: index out of range");
}

TEST_F(List, FollowsThePointerInAutoSelectAndPansWithTheRightButton) {
  UiList& list = Add(LIST_AUTO_SELECT | LIST_BROWSE_SELECT, 12);
  const int row = list.getItemHeight();
  ui.MoveTo(list, {20, 2 * row + 5});
  ui.MoveTo(list, {20, 3 * row + 5});
  EXPECT_EQ(list.getCurrentItem(), 3);
  EXPECT_THAT(Selected(list), ElementsAre(3));
  log.Take();
  ui.Click(list, {20, 3 * row + 5});
  EXPECT_THAT(Reports({SEL_CLICKED, SEL_COMMAND}),
              ElementsAre(Report{SEL_CLICKED, 3}, Report{SEL_COMMAND, 3}));

  list.setListStyle(LIST_BROWSE_SELECT);
  ui.MoveTo(list, {20, 150});
  ui.ButtonDown(support::MouseButton::kRight);
  // The content follows the pointer: 120 - 150 = -30. This needs all 12 items, as the list must
  // have at least 30 pixels to scroll.
  ui.MoveTo(list, {20, 120});
  ui.ButtonUp(support::MouseButton::kRight);
  EXPECT_EQ(list.getPosition().y, -30);
  EXPECT_EQ(list.getCurrentItem(), 7);  // the press made the item under it current
}

TEST_F(List, ShowsTheLabelUnderThePointerAsItsTip) {
  UiList& list = Add(LIST_BROWSE_SELECT);
  ui.MoveTo(list, {20, list.getItemHeight() + 5});
  ui.MoveTo(list, {21, list.getItemHeight() + 5});
  ui.Wait(ui.app()->getMenuPause() + 1);
  UiString tip;
  support::MessageLog asker;
  // The list answers a hint query by sending the text back to the asker, so the asker has to catch
  // it here while the query runs.
  asker.answer = [&](const UiMessage& message) -> UiResult {
    if (message.id() == ID_SETSTRINGVALUE) tip = message.as<UiString>();
    return 1;
  };
  list.handle(&asker, uiSelector(SEL_UPDATE, ID_QUERY_HINT));
  EXPECT_EQ(tip, u"Диск C");
}

TEST_F(List, ReportsTheDragOfADraggableSelectedItem) {
  UiList& list = Add(LIST_BROWSE_SELECT);
  list.retrieveItem(2)->setDraggable(true);
  // A nonzero answer accepts the drag; other messages get zero.
  log.answer = [](const UiMessage& message) -> UiResult { return message.type() == SEL_BEGINDRAG; };
  const int y = 2 * list.getItemHeight() + 5;
  // The item must be selected before the press that drags it. This click's own messages are
  // dropped, so a command found later could only come from the drag.
  ui.Click(list, {20, y});
  log.Take();
  ui.MoveTo(list, {20, y});
  ui.ButtonDown();
  // The first move goes far enough to begin the drag, the second is reported as dragging, and the
  // release ends it without a command.
  ui.MoveTo(list, {60, y + 30});
  ui.MoveTo(list, {70, y + 35});
  ui.ButtonUp();
  EXPECT_THAT(log.TakeTypes({SEL_BEGINDRAG, SEL_DRAGGED, SEL_ENDDRAG, SEL_COMMAND}),
              ElementsAre(SEL_BEGINDRAG, SEL_DRAGGED, SEL_ENDDRAG));
}

}  // namespace

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

// Rows are as high as the tallest item, and the default height counts rows of text alone.
TEST(ListRows, AreAsHighAsTheTallestItemAndShowWhenOnePixelOfThemDoes) {
  support::TestUi ui;
  UiIcon icon(ui.app(), {}, 0, IMAGE_OWNED, 16, 30);
  const UiFont& font = *ui.app()->getNormalFont();
  auto* list = new UiList(ui.shell(), 3, nullptr, 0, 0, {10, 10, 200, 200});
  for (int i = 0; i < 10; ++i) list->appendItem(u"Том");
  list->appendItem(u"Архив", &icon);
  ui.Show();
  // The icon's 30 pixels plus 4 set the height of all rows, even those with text alone.
  const int row = 30 + 4;
  EXPECT_EQ(list->getItemHeight(), row);
  EXPECT_EQ(list->getContentWidth(), 16 + 4 + font.getTextWidth(u"Архив") + 6);
  EXPECT_EQ(list->getContentHeight(), 11 * row);
  EXPECT_EQ(list->getDefaultHeight(200), 3 * (font.getFontHeight() + 4));
  // With 0 visible rows asked for, the default height is that of the whole content, icon rows
  // included.
  list->setNumVisible(0);
  EXPECT_EQ(list->getDefaultHeight(200), 11 * row);

  // Scrolls by 2 * 34 - 1 = 67 pixels. Row 1 covers 34 to 67, so just its last pixel line is left
  // at the top of the view.
  list->setPosition(0, -(2 * row - 1));
  ui.RunToIdle();
  EXPECT_FALSE(list->isItemVisible(0));
  EXPECT_TRUE(list->isItemVisible(1));
  EXPECT_EQ(list->getItemAt(5, 0), 1);
  // Making a row visible scrolls no further than it must.
  list->makeItemVisible(0);
  EXPECT_EQ(list->getPosition().y, 0);
  list->makeItemVisible(10);
  // Row 10 is the last, so its lower edge, at 11 rows, lands on the bottom of the view.
  EXPECT_EQ(list->getPosition().y, list->getViewportHeight() - 11 * row);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// A click makes a disabled item current, but neither selects it nor reports a command.
TEST(ListRows, ADisabledItemIsNeverSelectedByTheUser) {
  support::TestUi ui;
  support::MessageLog log;
  auto* list = new UiList(ui.shell(), 0, &log, 1, LIST_EXTENDED_SELECT, {10, 10, 200, 200});
  for (const char16_t* name : {u"Диск C", u"Диск D", u"Диск E"}) list->appendItem(name);
  list->disableItem(1);
  ui.Show();
  list->setFocus();
  log.Take();
  const int row = list->getItemHeight();
  ui.Click(*list, {20, row + 5});
  EXPECT_EQ(list->getCurrentItem(), 1);
  EXPECT_EQ(list->getNextSelectedItem(), UiList::kNoItem);
  EXPECT_THAT(log.TakeTypes({SEL_CLICKED, SEL_COMMAND, SEL_SELECTED}), ElementsAre(SEL_CLICKED));
  ui.Press(Key::kSpace);
  EXPECT_EQ(list->getNextSelectedItem(), UiList::kNoItem);
  EXPECT_THAT(log.TakeTypes({SEL_COMMAND, SEL_SELECTED}), IsEmpty());
  // Steps from the disabled item to the enabled one after it, which is selected before the command
  // is reported.
  ui.Press(Key::kDown);
  EXPECT_THAT(log.TakeTypes({SEL_COMMAND, SEL_SELECTED}), ElementsAre(SEL_SELECTED, SEL_COMMAND));
  // The program may still select it.
  EXPECT_TRUE(list->selectItem(1));
  EXPECT_TRUE(list->isItemSelected(1));
}

}  // namespace

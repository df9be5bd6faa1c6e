/*
 * Tests a tree list: its current item, selection, keyboard and mouse handling, search, scrolling
 * and painting. The fixture builds a small tree of seven items, stores a pointer to each and
 * empties the message log, so a test sees just the reports of its own actions. Item positions are
 * relative to the content, and the list's position, which turns negative as it scrolls down,
 * converts them to places in the window. Layout and painting are left to the event loop, so tests
 * run it to idle before they read pixels or rely on new positions.
 */
#include "gui/lists/tree_list.h"

#include <gmock/gmock.h>

#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

class TreeList : public testing::Test {
 protected:
  // Компьютер: Диск 1 (C:, D:), Диск 2 (E:); Сеть.
  UiTreeList& Add(uint32_t options) {
    list = new UiTreeList(ui.shell(), 0, &log, 1, options, {10, 10, 250, 250});
    computer = list->addItemLast(nullptr, u"Компьютер");
    disk1 = list->addItemLast(computer, u"Диск 1");
    c = list->addItemLast(disk1, u"C:");
    d = list->addItemLast(disk1, u"D:");
    disk2 = list->addItemLast(computer, u"Диск 2");
    e = list->addItemLast(disk2, u"E:");
    network = list->addItemLast(nullptr, u"Сеть");
    ui.Show();
    list->setFocus();
    ui.RunToIdle();
    // Drops the reports sent while the tree was filled, shown and focused.
    log.Take();
    return *list;
  }

  // Clicks 12 pixels into the item and 5 below the top of its row, with the given keys held. The
  // item must be in view with its ancestors expanded, since nothing is scrolled or opened here.
  void ClickOn(const UiTreeItem* item, std::initializer_list<Key> held = {}) {
    for (const Key key : held) ui.KeyDown(key);
    // Only the vertical scroll offset is added, so this suits a list that is not scrolled
    // sideways.
    ui.Click(*list, {item->getX() + 12, item->getY() + list->getPosition().y + 5});
    for (const Key key : held) ui.KeyUp(key);
  }

  std::vector<UiString> Selected() {
    std::vector<UiString> selected;
    for (UiTreeItem* item = list->getFirstItem(); item; item = item->getBelow()) {
      if (item->isSelected()) selected.push_back(item->getText());
    }
    return selected;
  }

  std::vector<UiMessageType> Reports(std::initializer_list<UiMessageType> types) {
    return log.TakeTypes(types);
  }

  support::MessageLog log;
  support::TestUi ui;
  UiTreeList* list = nullptr;
  // The pointers hold nothing until Add has run. The items belong to the list: once one is
  // removed, with its whole branch, its pointer must no longer be used.
  UiTreeItem *computer, *disk1, *c, *d, *disk2, *e, *network;
};

TEST_F(TreeList, TheFirstItemBecomesCurrentAndRemovalsMoveIt) {
  UiTreeList& tree = Add(TREELIST_BROWSESELECT);
  EXPECT_EQ(tree.getCurrentItem(), computer);
  EXPECT_TRUE(computer->has(UiTreeItem::HASITEMS));
  // Counts the top level alone, Компьютер and Сеть, not all seven items.
  EXPECT_EQ(tree.getNumItems(), 2);
  tree.expandTree(computer, true);
  tree.expandTree(disk1, true);
  tree.setCurrentItem(d, true);
  EXPECT_THAT(Selected(), ElementsAre(u"D:"));
  log.Take();
  // D: is the last child of its parent, so its previous sibling C: becomes current. In browse mode
  // the selection follows the current item, hence SEL_SELECTED at the end.
  tree.removeItem(d, true);
  EXPECT_EQ(tree.getCurrentItem(), c);
  EXPECT_THAT(Selected(), ElementsAre(u"C:"));
  EXPECT_THAT(Reports({SEL_DELETED, SEL_CHANGED, SEL_SELECTED}),
              ElementsAre(SEL_DELETED, SEL_CHANGED, SEL_SELECTED));
  tree.setCurrentItem(disk1);
  // This item does have a sibling after it, and that one becomes current.
  tree.removeItem(disk1, true);  // with C:
  EXPECT_EQ(tree.getCurrentItem(), disk2);
  EXPECT_EQ(computer->getNumChildren(), 1);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(TreeList, WalksTheShownRowsWithTheArrowKeys) {
  UiTreeList& tree = Add(TREELIST_BROWSESELECT | TREELIST_SHOWS_BOXES | TREELIST_SHOWS_LINES);
  ui.Press(Key::kDown);
  EXPECT_EQ(tree.getCurrentItem(), network);  // Компьютер is collapsed
  ui.Press(Key::kUp);
  // On a collapsed item the right arrow only expands it; on an expanded one it moves to the first
  // child.
  ui.Press(Key::kRight);
  EXPECT_EQ(tree.getCurrentItem(), computer);
  EXPECT_TRUE(computer->isExpanded());
  ui.Press(Key::kRight);
  EXPECT_EQ(tree.getCurrentItem(), disk1);
  ui.Press(Key::kRight);
  // The three steps pass C: and D: and reach the next branch, one level up.
  ui.Press(Key::kDown);
  ui.Press(Key::kDown);
  ui.Press(Key::kDown);
  EXPECT_EQ(tree.getCurrentItem(), disk2);
  ui.Press(Key::kEnd);
  EXPECT_EQ(tree.getCurrentItem(), network);
  ui.Press(Key::kUp);
  EXPECT_EQ(tree.getCurrentItem(), disk2);  // its child is hidden
  // The current item is already collapsed, so the left arrow goes to its parent. Pressed again
  // there, it collapses the parent.
  ui.Press(Key::kLeft);
  EXPECT_EQ(tree.getCurrentItem(), computer);
  ui.Press(Key::kLeft);
  EXPECT_FALSE(computer->isExpanded());
  EXPECT_THAT(Selected(), ElementsAre(u"Компьютер"));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(TreeList, ABoxClickTogglesTheBranch) {
  UiTreeList& tree = Add(TREELIST_EXTENDEDSELECT | TREELIST_SHOWS_BOXES | TREELIST_SHOWS_LINES |
                         TREELIST_ROOT_BOXES | TREELIST_CHECKBOXES);
  tree.expandBranch(nullptr, true);
  ui.RunToIdle();
  EXPECT_TRUE(computer->isExpanded() && disk1->isExpanded() && disk2->isExpanded());
  c->setCheck(1);
  d->setCheck(2);
  e->setCheck(0);
  tree.disableItem(e);
  // The checks were set on the items themselves, so the list is told to repaint before the picture
  // is taken.
  tree.updateArea();
  ui.RunToIdle();
  EXPECT_EQ(tree.hitItem(disk1, tree.getPosition().x + disk1->getX() - tree.getIndent() + 2,
                         disk1->getY() + 8),
            3);
  ui.Screenshot("tree_list");
  // The box lies in the indent column left of the item, so this is one indent back from the item's
  // start and 2 pixels in. The 8 falls inside the row.
  ui.Click(tree, {disk1->getX() - tree.getIndent() + 2, disk1->getY() + 8});
  EXPECT_FALSE(disk1->isExpanded());
  // With C: and D: hidden, the second disk moves up to the row right below the first.
  EXPECT_EQ(disk2->getY(), disk1->getY() + tree.getFirstItem()->getHeight(tree));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(TreeList, SelectsRangesAcrossLevels) {
  UiTreeList& tree = Add(TREELIST_EXTENDEDSELECT);
  tree.expandBranch(nullptr, true);
  ui.RunToIdle();
  ClickOn(c);
  // Shift selects every shown row from the last clicked one to this one, whatever its level. That
  // takes in the branch item between them.
  ClickOn(e, {Key::kLeftShift});
  EXPECT_THAT(Selected(), ElementsAre(u"C:", u"D:", u"Диск 2", u"E:"));
  // Control toggles one item and leaves the others, so D: drops out of the range.
  ClickOn(d, {Key::kLeftControl});
  EXPECT_THAT(Selected(), ElementsAre(u"C:", u"Диск 2", u"E:"));
  ClickOn(network);
  EXPECT_THAT(Selected(), ElementsAre(u"Сеть"));
  EXPECT_THAT(Reports({SEL_COMMAND}), testing::Each(SEL_COMMAND));

  // Without selection a click still moves the current item. selectItem returns true, yet what was
  // selected before stays as it was.
  tree.setListStyle(TREELIST_NOSELECT);
  ClickOn(c);
  EXPECT_EQ(tree.getCurrentItem(), c);
  EXPECT_TRUE(tree.selectItem(d));
  EXPECT_THAT(Selected(), ElementsAre(u"Сеть"));
}

TEST_F(TreeList, FindsTypedTextAmongTheSiblings) {
  UiTreeList& tree = Add(TREELIST_BROWSESELECT);
  tree.expandBranch(nullptr, true);
  tree.setCurrentItem(disk2);
  // The two letters are typed within the typing time and form one search text. The search starts
  // at the current item itself; had it begun behind it, it would have gone round to the first
  // disk.
  ui.Type(u"Ди");
  EXPECT_EQ(tree.getCurrentItem(), disk2);  // from itself
  // Once the typing time has passed, the next letter starts a new search instead of extending the
  // old one to "ДиC".
  ui.Wait(ui.app()->getTypingSpeed() + 1);
  ui.Type(u"C");
  EXPECT_EQ(tree.getCurrentItem(), disk2);  // C: is a level down
  EXPECT_EQ(tree.findItem(u"диск 1", disk2, 0x2 | 0x4), disk1);
  EXPECT_EQ(tree.findItem(u"Диск", nullptr, 0x10), nullptr);
  EXPECT_EQ(tree.findItem(u"Сеть"), network);
}

TEST_F(TreeList, ReturnExpandsAndCommandsUnlessTheItemIsDisabled) {
  UiTreeList& tree = Add(TREELIST_BROWSESELECT);
  ui.Press(Key::kEnter);
  EXPECT_TRUE(computer->isExpanded());
  EXPECT_THAT(Reports({SEL_DOUBLECLICKED, SEL_EXPANDED, SEL_COMMAND}),
              ElementsAre(SEL_DOUBLECLICKED, SEL_EXPANDED, SEL_COMMAND));
  tree.disableItem(computer);
  // Handled by a direct call, because the result is what counts: 0 says that the key was not
  // taken. The event is static so that the returned pointer stays valid after the lambda ends.
  const UiResult taken = tree.handle(nullptr, uiSelector(SEL_KEYPRESS), [] {
    static UiEvent event;
    event.type = SEL_KEYPRESS;
    event.code = KC_RETURN;
    return &event;
  }());
  EXPECT_EQ(taken, 0);
  // The fixture's item pointers are stale from here on.
  tree.clearItems();
  EXPECT_EQ(tree.getCurrentItem(), nullptr);
  ui.Press(Key::kEnter);  // nothing to act on
  EXPECT_DEATH(tree.addItemAfter(nullptr, u"x"), "UiTreeList::addItemAfter: other item is NULL");
}

TEST_F(TreeList, TracksThePointerAndShowsEverything) {
  UiTreeList& tree = Add(TREELIST_HOVERTRACK | TREELIST_BROWSESELECT);
  // The branch was never expanded, but with hover tracking the list treats each one as open. So C:
  // can be pointed at straight away.
  EXPECT_TRUE(tree.isItemExpanded(disk1));
  EXPECT_EQ(tree.getNumItems(), 2);
  ui.MoveTo(tree, {30, c->getY() + 5});
  // A second move, one pixel on, gives the list a motion with the pointer already over the item.
  ui.MoveTo(tree, {31, c->getY() + 5});
  EXPECT_EQ(tree.getCurrentItem(), c);
  log.Take();
  ui.Click(tree, {31, c->getY() + 5});
  EXPECT_THAT(Reports({SEL_CLICKED, SEL_COMMAND}), ElementsAre(SEL_CLICKED, SEL_COMMAND));
}

TEST_F(TreeList, PaintsOnlyTheRowsThatComeIntoView) {
  struct CountingTree : UiTreeList {
    using UiTreeList::UiTreeList;
    void drawBackground(UiDC& dc, const UiRectangle& rectangle) override {
      // Adds up areas, so a region painted twice counts twice and breaks the exact comparison
      // below.
      painted += rectangle.w * rectangle.h;
      UiTreeList::drawBackground(dc, rectangle);
    }
    int viewportWidth() const { return viewport_width_; }
    int painted = 0;
  };
  auto* tree = new CountingTree(ui.shell(), 0, nullptr, 1,
                                TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES, {10, 10, 250, 250});
  for (int i = 0; i < 50; ++i) {
    UiTreeItem* branch = tree->addItemLast(nullptr, u"Раздел " + UiString::fromInt(i));
    tree->addItemLast(branch, u"Файл");
    // The 25 expanded branches show one child each, which makes 75 rows to scroll through.
    if (i % 2 == 0) tree->expandTree(branch, true);
  }
  ui.Show();
  const int width = tree->viewportWidth();
  // The steps lead to the positions -30, -23 and -123: down, a little back up, and down again,
  // never past the top.
  for (const int pixels : {-30, 7, -100}) {
    tree->painted = 0;
    tree->setPosition(0, tree->getPosition().y + pixels);
    ui.RunToIdle();
    // Only the strip that came into view may be painted. For -30 that is the viewport's width
    // times 30; the rest must be moved, not drawn again.
    EXPECT_EQ(tree->painted, width * std::abs(pixels)) << pixels;
    EXPECT_TRUE(ui.ScreenIsUpToDate()) << pixels;
  }
}

// Scrolled sideways to reveal a long row, a row that starts left of the view is painted to its
// end and cleared beyond it: a new, shorter text leaves nothing of the old one.
TEST_F(TreeList, ARowPartlyLeftOfTheViewLeavesNothingOfItsOldText) {
  UiTreeList& tree = Add(TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES);
  UiTreeItem* deep =
      tree.addItemLast(e, u"Очень длинное название папки, которое не помещается в окно списка");
  // Expands the collapsed ancestors of the new item and scrolls to it, sideways too, because its
  // row is wider than the view.
  tree.makeItemVisible(deep);
  ui.RunToIdle();
  const int left = computer->getX() + tree.getPosition().x;
  ASSERT_LT(left + computer->getWidth(tree), 40) << "the first row is mostly out of view";
  ASSERT_GT(left + computer->getWidth(tree), 5) << "and partly in it";
  ui.Screenshot("tree_list_sideways_before");

  tree.setItemText(computer, u"К");
  ui.RunToIdle();
  ui.Screenshot("tree_list_sideways_after");
  // If the shortened row ends left of the view, the check starts at x 0 and covers the whole line.
  const int shown_to = std::max(left + computer->getWidth(tree), 0);
  const UiColor back = tree.getBackColor().value();
  const int y = computer->getY() + tree.getPosition().y + computer->getHeight(tree) / 2;
  for (int x = shown_to; x < tree.getViewportWidth(); ++x) {
    ASSERT_EQ(ui.ColorAt(tree, {x, y}), back) << x;
  }
}

// A row is visible when its top lies on the viewport, its very first line included, and hidden
// once its top has scrolled above it or lies below it.
TEST_F(TreeList, ARowIsVisibleFromItsTopAtTheViewportsFirstLine) {
  UiTreeList& tree = Add(TREELIST_BROWSESELECT);
  std::vector<UiTreeItem*> rows;
  for (int i = 0; i < 100; ++i) rows.push_back(tree.addItemLast(nullptr, UiString::fromInt(i)));
  ui.RunToIdle();
  const int height = rows[0]->getHeight(tree);
  for (const int first : {0, 40}) {
    SCOPED_TRACE(first);
    // Puts the top of the chosen row on the viewport's first line. The ASSERT below makes sure
    // that the scroll was not cut short.
    tree.setPosition(0, -rows[first]->getY());
    ui.RunToIdle();
    ASSERT_EQ(rows[first]->getY() + tree.getPosition().y, 0);
    EXPECT_TRUE(tree.isItemVisible(rows[first]));
    if (first > 0) {
      EXPECT_FALSE(tree.isItemVisible(rows[first - 1]));
    }
    // Rounds up so that a partly shown last row counts. With a viewport of 250 and rows of 20,
    // (250 + 19) / 20 = 13: the row at offset 12 starts at 240 and is visible, while the one at
    // offset 13 starts at 260 and is not.
    const int shown = (tree.getViewportHeight() + height - 1) / height;
    EXPECT_TRUE(tree.isItemVisible(rows[first + shown - 1]));
    EXPECT_FALSE(tree.isItemVisible(rows[first + shown]));
  }
}

TEST_F(TreeList, FindsPaintsAndClearsRowsFarDownALongTree) {
  UiTreeList& tree = Add(TREELIST_EXTENDEDSELECT | TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES);
  std::vector<UiTreeItem*> branches;
  for (int i = 0; i < 400; ++i) {
    UiTreeItem* branch = tree.addItemLast(nullptr, u"Раздел " + UiString::fromInt(i));
    for (int j = 0; j < 3; ++j) tree.addItemLast(branch, u"Файл " + UiString::fromInt(j));
    // Every third branch is open, so short runs of children alternate with closed branches and a
    // row's place can't be worked out from its index alone.
    if (i % 3 == 0) tree.expandTree(branch, true);
    branches.push_back(branch);
  }
  ui.RunToIdle();
  // The extra 3 pixels cut off the top of the first shown row, so the lookup has to cope with a
  // row that starts above the view.
  tree.setPosition(0, -(branches[250]->getY()) - 3);
  ui.RunToIdle();
  // Every pixel row of the viewport belongs to the item whose laid-out row covers it.
  for (int y = 0; y < tree.getViewportHeight(); y += 3) {
    UiTreeItem* expected = nullptr;
    // Walks all items from the top as a slow but simple reference for getItemAt.
    for (UiTreeItem* item = tree.getFirstItem(); item && !expected; item = item->getBelow()) {
      const int top = item->getY() + tree.getPosition().y;
      if (top <= y && y < top + item->getHeight(tree)) expected = item;
    }
    ASSERT_EQ(tree.getItemAt(5, y), expected) << y;
  }
  // In window coordinates the content begins at the position's y, so one pixel above it belongs to
  // no item. Neither does the first pixel below the content's full height.
  EXPECT_EQ(tree.getItemAt(5, tree.getPosition().y - 1), nullptr);
  EXPECT_EQ(tree.getItemAt(5, tree.getPosition().y + tree.getContentHeight()), nullptr);

  // Selected rows far down are painted where they lie, and only they.
  UiTreeItem* far = branches[252]->getFirst();
  // The order of selecting is deliberately not the order in the tree; killSelection has to report
  // the items from top to bottom all the same.
  tree.selectItem(branches[251]);
  tree.selectItem(far);
  tree.selectItem(branches[399]->getFirst());  // inside a collapsed branch
  tree.selectItem(branches[5]);
  ui.RunToIdle();
  const UiColor selected = tree.getSelBackColor().value();
  // Samples a point near the start of the row and one pixel below its top. It works only for rows
  // that are in view.
  const auto colour_of = [&](const UiTreeItem* item) {
    return ui.ColorAt(
        tree, {item->getX() + tree.getPosition().x + 3, item->getY() + tree.getPosition().y + 1});
  };
  EXPECT_EQ(colour_of(branches[251]), selected);
  EXPECT_EQ(colour_of(far), selected);
  EXPECT_NE(colour_of(branches[252]), selected);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  log.Take();
  EXPECT_TRUE(tree.killSelection(true));
  std::vector<UiTreeItem*> order;
  for (const UiMessage& message : log.Take({SEL_DESELECTED})) {
    order.push_back(static_cast<UiTreeItem*>(message.data));
  }
  EXPECT_THAT(order, ElementsAre(branches[5], branches[251], far, branches[399]->getFirst()));
  EXPECT_THAT(Selected(), IsEmpty());
  // Nothing is selected any more, so there is no change to return true for.
  EXPECT_FALSE(tree.killSelection(true));
  ui.RunToIdle();
  EXPECT_NE(colour_of(far), selected);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // One selected item, then removed while selected: nothing stale is left behind.
  tree.selectItem(far);
  // Removing the branch also removes its selected child. A selection that still remembered the
  // child would make the next call return true or touch a removed item.
  tree.removeItem(branches[252]);
  EXPECT_FALSE(tree.killSelection(true));
}

}  // namespace

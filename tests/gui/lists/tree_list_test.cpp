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
    log.Take();
    return *list;
  }

  void ClickOn(const UiTreeItem* item, std::initializer_list<Key> held = {}) {
    for (const Key key : held) ui.KeyDown(key);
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
  UiTreeItem *computer, *disk1, *c, *d, *disk2, *e, *network;
};

TEST_F(TreeList, TheFirstItemBecomesCurrentAndRemovalsMoveIt) {
  UiTreeList& tree = Add(TREELIST_BROWSESELECT);
  EXPECT_EQ(tree.getCurrentItem(), computer);
  EXPECT_TRUE(computer->has(UiTreeItem::HASITEMS));
  EXPECT_EQ(tree.getNumItems(), 2);
  tree.expandTree(computer, true);
  tree.expandTree(disk1, true);
  tree.setCurrentItem(d, true);
  EXPECT_THAT(Selected(), ElementsAre(u"D:"));
  log.Take();
  tree.removeItem(d, true);
  EXPECT_EQ(tree.getCurrentItem(), c);
  EXPECT_THAT(Selected(), ElementsAre(u"C:"));
  EXPECT_THAT(Reports({SEL_DELETED, SEL_CHANGED, SEL_SELECTED}),
              ElementsAre(SEL_DELETED, SEL_CHANGED, SEL_SELECTED));
  tree.setCurrentItem(disk1);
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
  ui.Press(Key::kRight);
  EXPECT_EQ(tree.getCurrentItem(), computer);
  EXPECT_TRUE(computer->isExpanded());
  ui.Press(Key::kRight);
  EXPECT_EQ(tree.getCurrentItem(), disk1);
  ui.Press(Key::kRight);
  ui.Press(Key::kDown);
  ui.Press(Key::kDown);
  ui.Press(Key::kDown);
  EXPECT_EQ(tree.getCurrentItem(), disk2);
  ui.Press(Key::kEnd);
  EXPECT_EQ(tree.getCurrentItem(), network);
  ui.Press(Key::kUp);
  EXPECT_EQ(tree.getCurrentItem(), disk2);  // its child is hidden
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
  tree.updateArea();
  ui.RunToIdle();
  EXPECT_EQ(tree.hitItem(disk1, tree.getPosition().x + disk1->getX() - tree.getIndent() + 2,
                         disk1->getY() + 8),
            3);
  ui.Screenshot("tree_list");
  ui.Click(tree, {disk1->getX() - tree.getIndent() + 2, disk1->getY() + 8});
  EXPECT_FALSE(disk1->isExpanded());
  EXPECT_EQ(disk2->getY(), disk1->getY() + tree.getFirstItem()->getHeight(tree));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(TreeList, SelectsRangesAcrossLevels) {
  UiTreeList& tree = Add(TREELIST_EXTENDEDSELECT);
  tree.expandBranch(nullptr, true);
  ui.RunToIdle();
  ClickOn(c);
  ClickOn(e, {Key::kLeftShift});
  EXPECT_THAT(Selected(), ElementsAre(u"C:", u"D:", u"Диск 2", u"E:"));
  ClickOn(d, {Key::kLeftControl});
  EXPECT_THAT(Selected(), ElementsAre(u"C:", u"Диск 2", u"E:"));
  ClickOn(network);
  EXPECT_THAT(Selected(), ElementsAre(u"Сеть"));
  EXPECT_THAT(Reports({SEL_COMMAND}), testing::Each(SEL_COMMAND));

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
  ui.Type(u"Ди");
  EXPECT_EQ(tree.getCurrentItem(), disk2);  // from itself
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
  const UiResult taken = tree.handle(nullptr, uiSelector(SEL_KEYPRESS), [] {
    static UiEvent event;
    event.type = SEL_KEYPRESS;
    event.code = KC_RETURN;
    return &event;
  }());
  EXPECT_EQ(taken, 0);
  tree.clearItems();
  EXPECT_EQ(tree.getCurrentItem(), nullptr);
  ui.Press(Key::kEnter);  // nothing to act on
  EXPECT_DEATH(tree.addItemAfter(nullptr, u"x"), "UiTreeList::addItemAfter: other item is NULL");
}

TEST_F(TreeList, TracksThePointerAndShowsEverything) {
  UiTreeList& tree = Add(TREELIST_HOVERTRACK | TREELIST_BROWSESELECT);
  EXPECT_TRUE(tree.isItemExpanded(disk1));
  EXPECT_EQ(tree.getNumItems(), 2);
  ui.MoveTo(tree, {30, c->getY() + 5});
  ui.MoveTo(tree, {31, c->getY() + 5});
  EXPECT_EQ(tree.getCurrentItem(), c);
  log.Take();
  ui.Click(tree, {31, c->getY() + 5});
  EXPECT_THAT(Reports({SEL_CLICKED, SEL_COMMAND}), ElementsAre(SEL_CLICKED, SEL_COMMAND));
}

}  // namespace

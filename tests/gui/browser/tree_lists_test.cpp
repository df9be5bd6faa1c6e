#include "gui/browser/tree_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/browser/tree_tasks.h"
#include "path_browser.h"
#include "support/ui/corvane_ui.h"
#include "tree_settle.h"

namespace {

using browser_test::PathBrowser;
using browser_test::PathItem;
using browser_test::Settle;
using platform::Key;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::map<std::u16string, std::vector<std::u16string>> kTree = {
    {u"/", {u"b", u"a", u"empty", u"leaf"}},
    {u"/a", {u"a1", u"a2"}},
    {u"/a/a1", {u"x"}},
    {u"/a/a1/x", {u"y"}},
    {u"/a/a1/x/y", {u"z"}},
    {u"/a/a1/x/y/z", {}},
    {u"/a/a2", {}},
    {u"/b", {u"b1"}},
    {u"/b/b1", {}},
    {u"/empty", {}},
};

std::vector<std::string> Rows(const UiTreeItem* parent) {
  std::vector<std::string> rows;
  if (!parent) return rows;
  for (const UiTreeItem* row = parent->getFirst(); row; row = row->getNext()) {
    rows.push_back(row->getText().toUtf8());
  }
  return rows;
}

// Walks a tree list by texts from the top level.
UiTreeItem* Row(CvTreeList& tree, std::initializer_list<const char*> texts) {
  UiTreeItem* at = nullptr;
  for (const char* text : texts) {
    UiTreeItem* row = at ? at->getFirst() : tree.getFirstItem();
    while (row && row->getText().toUtf8() != text) row = row->getNext();
    if (!row) return nullptr;
    at = row;
  }
  return at;
}

std::string Current(CvTreeList& tree) {
  return tree.getCurrentItem() ? tree.getCurrentItem()->getText().toUtf8() : "";
}

// The root shows as "/".
class TreeBrowser : public PathBrowser {
 public:
  using PathBrowser::PathBrowser;
  UiString getText(const CvBrowserItem& item) override {
    return item.getPath() == UiString(u"/") ? UiString(u"/") : PathBrowser::getText(item);
  }
};

// The tree list of these tests, with lines, boxes and every item, over the browser; shown and
// filled.
CvTreeList* ShowTree(support::CorvaneUi& ui, Processor::AutoRef<CvBrowser> browser) {
  auto* tree = new CvTreeList(ui.shell(), std::move(browser),
                              TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES |
                                  CvTreeList::TREE_ALL_ITEMS,
                              {0, 0, 220, 200});
  ui.Show();
  Settle(ui, *tree);
  return tree;
}

class TreeListTest : public ::testing::Test {
 protected:
  explicit TreeListTest(uint32_t browser_options = CvBrowser::BROWSE_ADD)
      : browser(Processor::MakeRef<TreeBrowser>(ui.app(), kTree)) {
    browser->setOptions(browser_options);
    tree = ShowTree(ui, browser);
    root = tree->getFirstItem();
  }
  ~TreeListTest() override {
    tree->destroy();
    delete tree;
  }

  void Expand(UiTreeItem* row) {
    ASSERT_NE(row, nullptr);
    tree->expandTree(row, true);
    Settle(ui, *tree);
  }
  void Press(Key key) {
    ui.Press(key);
    Settle(ui, *tree);
  }

  support::CorvaneUi ui;
  Processor::AutoRef<TreeBrowser> browser;
  CvTreeList* tree;
  UiTreeItem* root = nullptr;
};

TEST_F(TreeListTest, ExpandingWaitsForTheListingAndAnEmptyFolderLosesItsExpander) {
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isExpanded());
  // Sorted by text, folders and leaves alike.
  EXPECT_THAT(Rows(root), ElementsAre("a", "b", "empty", "leaf"));
  ui.Screenshot("tree_collapsed");

  UiTreeItem* a = Row(*tree, {"/", "a"});
  EXPECT_FALSE(tree->expandTree(a, true));
  EXPECT_TRUE(a->has(UiTreeItem::BUSY));
  EXPECT_FALSE(a->isExpanded());
  Settle(ui, *tree);
  EXPECT_TRUE(a->isExpanded());
  EXPECT_FALSE(a->has(UiTreeItem::BUSY));
  EXPECT_THAT(Rows(a), ElementsAre("a1", "a2"));
  ui.Screenshot("tree_expanded");

  UiTreeItem* empty = Row(*tree, {"/", "empty"});
  EXPECT_TRUE(empty->has(UiTreeItem::HASITEMS));
  Expand(empty);
  EXPECT_FALSE(empty->has(UiTreeItem::HASITEMS));
  EXPECT_EQ(empty->getFirst(), nullptr);

  // A collapsed folder has no rows; the next expansion lists it anew.
  const int lists = browser->lists;
  tree->collapseTree(a, true);
  EXPECT_EQ(a->getFirst(), nullptr);
  Expand(a);
  EXPECT_THAT(Rows(a), ElementsAre("a1", "a2"));
  EXPECT_EQ(browser->lists, lists + 1);
}

TEST_F(TreeListTest, RequestsForOneRowAndKeyMergeIntoOneTask) {
  auto manager = tree->taskManagerRef();
  ASSERT_TRUE(manager);
  auto* a = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "a"}));
  const PathItem key = browser->item(u"/a/a1");
  int queued = 0;
  {
    // No switch: the worker gets no turn to take the tasks.
    const ThreadScheduler::CriticalSection no_switch;
    manager->addTask(a, &key, CvTreeList::TASK_GO_TO, true);
    manager->addTask(a, &key, CvTreeList::TASK_REFRESH_MARKS, false);
    const auto merged = manager->findTask(a, &key);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->flags, CvTreeList::TASK_GO_TO | CvTreeList::TASK_REFRESH_MARKS);
    EXPECT_TRUE(merged->allowExpand);
    // Keyless requests never merge.
    manager->addTask(a, nullptr, CvTreeList::TASK_SORT, true);
    manager->addTask(a, nullptr, CvTreeList::TASK_SORT, true);
    while (manager->takeTask(true)) ++queued;
  }
  EXPECT_EQ(queued, 3);
  // What was taken here never comes back; the queue is empty again.
  manager->clearTasks();
  EXPECT_TRUE(manager->isIdle());
}

// The browser's children change while a row waits for its listing: the queue is dropped, and the
// row still opens, whether or not the worker took its task first.
TEST_F(TreeListTest, ARowWaitingToOpenWhenTheChildrenChangeStillOpens) {
  UiTreeItem* a = Row(*tree, {"/", "a"});
  ASSERT_NE(a, nullptr);
  {
    // No switch: the worker gets no turn to take the task before the change drops it.
    const ThreadScheduler::CriticalSection no_switch;
    EXPECT_FALSE(tree->expandTree(a, true));
    browser->requestUpdate(CvBrowser::UPDATE_CHILDREN);
    ui.RunToIdle();
  }
  Settle(ui, *tree);
  ASSERT_EQ(Row(*tree, {"/", "a"}), a);
  EXPECT_TRUE(a->isExpanded());
  EXPECT_THAT(Rows(a), ElementsAre("a1", "a2"));
}

TEST_F(TreeListTest, TheBrowsersCurrentItemIsFoundFourLevelsDownThroughCollapsedFolders) {
  const PathItem deep = browser->item(u"/a/a1/x/y/z");
  browser->setCurrentItem(&deep, true);
  Settle(ui, *tree);
  EXPECT_EQ(Current(*tree), "z");
  for (auto path : {std::initializer_list<const char*>{"/", "a"},
                    {"/", "a", "a1"},
                    {"/", "a", "a1", "x"},
                    {"/", "a", "a1", "x", "y"}}) {
    ASSERT_NE(Row(*tree, path), nullptr);
    EXPECT_TRUE(Row(*tree, path)->isExpanded());
  }
  EXPECT_TRUE(tree->isItemVisible(tree->getCurrentItem()));
  // The other branches stay as they were.
  EXPECT_FALSE(Row(*tree, {"/", "b"})->isExpanded());
}

TEST_F(TreeListTest, InsertAndDeleteNoticesChangeOnlyWhatTheyName) {
  Expand(Row(*tree, {"/", "a"}));
  const PathItem added = browser->item(u"/a/a0");
  browser->notifyViews(SEL_INSERTED, const_cast<PathItem*>(&added));
  Settle(ui, *tree);
  EXPECT_THAT(Rows(Row(*tree, {"/", "a"})), ElementsAre("a0", "a1", "a2"));
  // Again: the row is there already.
  browser->notifyViews(SEL_INSERTED, const_cast<PathItem*>(&added));
  EXPECT_THAT(Rows(Row(*tree, {"/", "a"})), ElementsAre("a0", "a1", "a2"));
  // Below a collapsed folder, nothing is looked for.
  const PathItem hidden = browser->item(u"/b/b0");
  browser->notifyViews(SEL_INSERTED, const_cast<PathItem*>(&hidden));
  EXPECT_EQ(Row(*tree, {"/", "b"})->getFirst(), nullptr);

  const PathItem gone = browser->item(u"/a/a1");
  browser->notifyViews(SEL_DELETED, const_cast<PathItem*>(&gone));
  EXPECT_THAT(Rows(Row(*tree, {"/", "a"})), ElementsAre("a0", "a2"));
  browser->notifyViews(SEL_DELETED, const_cast<PathItem*>(&gone));
  EXPECT_THAT(Rows(Row(*tree, {"/", "a"})), ElementsAre("a0", "a2"));
}

TEST_F(TreeListTest, ARelistingKeepsOpenBranchesAndLooksForAVanishedCurrentRowFromTheRoot) {
  Expand(Row(*tree, {"/", "a"}));
  Expand(Row(*tree, {"/", "a", "a1"}));
  UiTreeItem* a1 = Row(*tree, {"/", "a", "a1"});
  const PathItem a2 = browser->item(u"/a/a2");
  browser->setCurrentItem(&a2, true);
  Settle(ui, *tree);
  ASSERT_EQ(Current(*tree), "a2");

  // a2 goes and a3 comes; a1 keeps its row and its open branch.
  browser->setChildren(u"/a", {u"a1", u"a3"});
  browser->requestUpdate(CvBrowser::UPDATE_CHILDREN);
  Settle(ui, *tree);
  EXPECT_EQ(Row(*tree, {"/", "a", "a1"}), a1);
  EXPECT_TRUE(a1->isExpanded());
  EXPECT_THAT(Rows(a1), ElementsAre("x"));
  EXPECT_THAT(Rows(Row(*tree, {"/", "a"})), ElementsAre("a1", "a3"));
  // The search for the browser's current item from the root ends at its folder.
  EXPECT_EQ(Current(*tree), "a");
}

// An item known by its number, whatever its name.
class NumberedItem : public CvBrowserItem {
 public:
  NumberedItem(int number, std::u16string name) : number_(number), name_(std::move(name)) {}
  UiString getName() const override { return name_; }
  CvRelation relation(const CvBrowserItem& other) const override {
    const auto* numbered = dynamic_cast<const NumberedItem*>(&other);
    return numbered && numbered->number_ == number_ ? REL_SAME : REL_UNRELATED;
  }
  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<NumberedItem>(number_, name_);
  }

 private:
  int number_;
  std::u16string name_;
};

TEST_F(TreeListTest, AMergeKeepsTheRowOfEveryListedItemEvenUnderAnotherName) {
  auto* folder = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "empty"}));
  const auto manager = tree->taskManagerRef();
  const auto merge = [&](std::vector<NumberedItem> items) {
    CvListedChildren listed;
    for (const NumberedItem& item : items) listed.push_back(item.clone());
    manager->mergeChildren(folder, listed);
  };
  merge({{1, u"one"}, {2, u"two"}, {4, u"four"}});
  EXPECT_THAT(Rows(folder), ElementsAre("four", "one", "two"));
  UiTreeItem* one = Row(*tree, {"/", "empty", "one"});
  UiTreeItem* four = Row(*tree, {"/", "empty", "four"});
  merge({{4, u"four"}, {1, u"uno"}, {3, u"three"}});
  // Both rows stay with fresh copies; two has gone, three has come.
  EXPECT_EQ(Row(*tree, {"/", "empty", "one"}), one);
  EXPECT_EQ(Row(*tree, {"/", "empty", "four"}), four);
  EXPECT_EQ(dynamic_cast<CvTreeItem*>(one)->browserItem()->getName().toUtf8(), "uno");
  EXPECT_THAT(Rows(folder), ElementsAre("four", "one", "three"));
}

TEST_F(TreeListTest, ANewRootReplacesTheTreeAndAnEqualOneKeepsIt) {
  const PathItem other = browser->item(u"/b");
  browser->setRoot(other);
  browser->requestUpdate(CvBrowser::UPDATE_ROOT);
  Settle(ui, *tree);
  ASSERT_NE(tree->rootItem(), nullptr);
  EXPECT_EQ(tree->getFirstItem(), tree->rootItem());
  EXPECT_EQ(tree->rootItem()->getText().toUtf8(), "b");
  EXPECT_THAT(Rows(tree->rootItem()), ElementsAre("b1"));
  EXPECT_EQ(tree->getFirstItem()->getNext(), nullptr);

  // An equal root keeps its row.
  CvTreeItem* kept = tree->rootItem();
  browser->setRoot(other);
  browser->requestUpdate(CvBrowser::UPDATE_ROOT);
  Settle(ui, *tree);
  EXPECT_EQ(tree->rootItem(), kept);
}

TEST_F(TreeListTest, KeysMoveTheCurrentRowAndExpandOrCollapse) {
  tree->setCurrentItem(root);
  ui.Press(Key::kDown);
  EXPECT_EQ(Current(*tree), "a");
  // Right starts the listing and stays; the second Right goes to the first child.
  Press(Key::kRight);
  EXPECT_EQ(Current(*tree), "a");
  EXPECT_TRUE(Row(*tree, {"/", "a"})->isExpanded());
  Press(Key::kRight);
  EXPECT_EQ(Current(*tree), "a1");
  Press(Key::kDown);
  EXPECT_EQ(Current(*tree), "a2");
  Press(Key::kDown);
  EXPECT_EQ(Current(*tree), "b");
  Press(Key::kUp);
  EXPECT_EQ(Current(*tree), "a2");
  Press(Key::kLeft);
  EXPECT_EQ(Current(*tree), "a");
  Press(Key::kLeft);
  EXPECT_EQ(Current(*tree), "a");
  EXPECT_FALSE(Row(*tree, {"/", "a"})->isExpanded());
  Press(Key::kEnd);
  EXPECT_EQ(Current(*tree), "leaf");
  Press(Key::kHome);
  EXPECT_EQ(tree->getCurrentItem(), root);
  // Keypad minus on a collapsed row does nothing; plus expands it.
  tree->setCurrentItem(Row(*tree, {"/", "b"}));
  Press(Key::kPadMinus);
  EXPECT_FALSE(Row(*tree, {"/", "b"})->isExpanded());
  Press(Key::kPadPlus);
  EXPECT_TRUE(Row(*tree, {"/", "b"})->isExpanded());
  // The browser follows the user.
  ASSERT_NE(browser->getCurrent(), nullptr);
  EXPECT_EQ(browser->getCurrent()->getPath().toUtf8(), "/");
}

TEST_F(TreeListTest, LeftOnATopLevelRowGoesToItsPreviousSibling) {
  const PathItem second = browser->item(u"/second");
  CvTreeItem* row = tree->makeItem(second.clone());
  tree->addItemLast(nullptr, row);
  tree->setCurrentItem(row);
  Press(Key::kLeft);
  EXPECT_EQ(tree->getCurrentItem(), root);
}

TEST_F(TreeListTest, AFolderFoundEmptyMayBeTriedAgainAndReturnTogglesARow) {
  UiTreeItem* empty = Row(*tree, {"/", "empty"});
  Expand(empty);
  const PathItem empty_item = browser->item(u"/empty");
  EXPECT_FALSE(browser->mayHaveChildren(empty_item));
  // Now it has a child; a double click lifts the browser's mark and lists it again.
  browser->setChildren(u"/empty", {u"late"});
  tree->handle(tree, uiSelector(SEL_DOUBLECLICKED, 0), empty);
  Settle(ui, *tree);
  EXPECT_TRUE(browser->mayHaveChildren(empty_item));
  EXPECT_THAT(Rows(empty), ElementsAre("late"));

  tree->setCurrentItem(Row(*tree, {"/", "b"}));
  tree->setFocus();
  Press(Key::kEnter);
  EXPECT_TRUE(Row(*tree, {"/", "b"})->isExpanded());
  Press(Key::kEnter);
  EXPECT_FALSE(Row(*tree, {"/", "b"})->isExpanded());
}

TEST(TreeListOptions, TheBrowsersFolderFollowsTheCurrentRow) {
  support::CorvaneUi ui;
  auto browser = Processor::MakeRef<TreeBrowser>(ui.app(), kTree);
  auto* tree =
      new CvTreeList(ui.shell(), browser,
                     CvTreeList::TREE_ALL_ITEMS | CvTreeList::TREE_FOLLOW_FOLDER, {0, 0, 200, 200});
  ui.Show();
  Settle(ui, *tree);
  auto* leaf = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "leaf"}));
  auto* a = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "a"}));
  tree->setCurrentByUser(leaf, 0, 0);
  ASSERT_NE(browser->getFolder(), nullptr);
  EXPECT_EQ(browser->getFolder()->getPath().toUtf8(), "/");
  EXPECT_EQ(browser->getCurrent()->getPath().toUtf8(), "/leaf");
  tree->setCurrentByUser(a, 0, 0);
  EXPECT_EQ(browser->getFolder()->getPath().toUtf8(), "/a");
  tree->destroy();
  delete tree;
}

class CheckedTreeListTest : public TreeListTest {
 protected:
  CheckedTreeListTest()
      : TreeListTest(CvBrowser::BROWSE_ADD | CvTreeList::BROWSER_CHECK_BOXES |
                     CvTreeList::BROWSER_PROPAGATES_CHECKS) {}
};

TEST_F(CheckedTreeListTest, CheckingTheLastChildChecksItsParentInstead) {
  EXPECT_TRUE(tree->hasCheckBoxes());
  Expand(Row(*tree, {"/", "a"}));
  auto* a1 = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "a", "a1"}));
  auto* a2 = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "a", "a2"}));
  tree->setCurrentItem(a1);
  Press(Key::kSpace);
  EXPECT_EQ(browser->getCheckState(*a1->browserItem()), CvBrowser::CHECK_ON);
  EXPECT_EQ(a1->getCheck(), 1);
  // The parent shows its partial state as soon as the tick is done.
  EXPECT_EQ(Row(*tree, {"/", "a"})->getCheck(), 2);
  ui.Screenshot("tree_check_boxes");

  tree->setCurrentItem(a2);
  Press(Key::kSpace);
  const PathItem a = browser->item(u"/a");
  EXPECT_TRUE(browser->markSet(CvBrowser::MARK_CHECKED).contains(a));
  EXPECT_EQ(Row(*tree, {"/", "a"})->getCheck(), 1);
  EXPECT_EQ(a2->getCheck(), 1);
}

TEST_F(TreeListTest, WithoutTheBrowsersCheckOptionThereAreNoCheckBoxes) {
  EXPECT_FALSE(tree->hasCheckBoxes());
  tree->setCurrentItem(Row(*tree, {"/", "a"}));
  Press(Key::kSpace);
  EXPECT_TRUE(browser->isSetEmpty(CvBrowser::MARK_CHECKED));
}

TEST_F(TreeListTest, TheBrowsersSelectionReachesTheRowsMarks) {
  browser->setOptions(CvBrowser::BROWSE_ADD | CvBrowser::BROWSE_EXTENDED);
  const PathItem b = browser->item(u"/b");
  browser->markSet(CvBrowser::MARK_SELECTED).add(b, true);
  Settle(ui, *tree);
  EXPECT_TRUE(Row(*tree, {"/", "b"})->isSelected());
  browser->markSet(CvBrowser::MARK_SELECTED).remove(b, true);
  Settle(ui, *tree);
  EXPECT_FALSE(Row(*tree, {"/", "b"})->isSelected());
}

// A browser whose listings take a while, so that a list can go while one runs.
class SlowBrowser : public TreeBrowser {
 public:
  using TreeBrowser::TreeBrowser;
  std::atomic<int> steps = 0;

 protected:
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override {
    auto inner = PathBrowser::createOwnIterator(parent, providers, flags);
    if (!inner) return nullptr;
    return std::make_unique<Walk>(std::move(inner), steps);
  }

 private:
  class Walk : public iterator {
   public:
    Walk(std::unique_ptr<iterator> inner, std::atomic<int>& steps)
        : inner_(std::move(inner)), steps_(steps) {}
    bool first() override { return inner_->first(); }
    void next() override {
      ++steps_;
      ThreadSleep(1);
      inner_->next();
    }
    bool isValid() override { return inner_->isValid(); }
    CvBrowserItem* current() override { return inner_->current(); }

   private:
    std::unique_ptr<iterator> inner_;
    std::atomic<int>& steps_;
  };
};

TEST(TreeListLife, AListDestroyedInMidListingStopsItsWorkerAndLeavesNoDelivery) {
  support::CorvaneUi ui;
  std::map<std::u16string, std::vector<std::u16string>> big = {{u"/", {u"many"}}};
  for (int index = 0; index < 400; ++index) {
    const std::string name = "f" + std::to_string(index);
    big[u"/many"].push_back(std::u16string(name.begin(), name.end()));
  }
  auto browser = Processor::MakeRef<SlowBrowser>(ui.app(), big);
  auto* tree = new CvTreeList(ui.shell(), browser,
                              TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES |
                                  CvTreeList::TREE_ALL_ITEMS,
                              {0, 0, 200, 200});
  ui.Show();
  Settle(ui, *tree);
  UiTreeItem* many = Row(*tree, {"/", "many"});
  ASSERT_NE(many, nullptr);
  tree->expandTree(many, true);
  // The worker is under way.
  for (int turn = 0; turn < 5000 && browser->steps < 20; ++turn) {
    ui.RunToIdle();
    ThreadSleep(1);
  }
  ASSERT_GE(browser->steps.load(), 20);
  EXPECT_TRUE(tree->isListing());
  ui.Screenshot("tree_during_listing");
  const int steps_then = browser->steps;
  tree->destroy();
  delete tree;
  // Nothing arrives for the list that went, and the worker stopped at once.
  ui.RunToIdle();
  ThreadSleep(20);
  ui.RunToIdle();
  EXPECT_LE(browser->steps.load(), steps_then + 2);
  EXPECT_EQ(browser->getViews().size(), 0u);
  browser = nullptr;
}

TEST(TreeListLife, RowsThatLeaveTheTreeWhileTheirTaskWaitsGetNoDelivery) {
  support::CorvaneUi ui;
  auto browser = Processor::MakeRef<TreeBrowser>(ui.app(), kTree);
  auto* tree = new CvTreeList(ui.shell(), browser, CvTreeList::TREE_ALL_ITEMS, {0, 0, 200, 200});
  ui.Show();
  Settle(ui, *tree);
  UiTreeItem* a = Row(*tree, {"/", "a"});
  tree->expandTree(a, true);
  // The row goes before the worker reached it; its task keeps it alive, out of the tree.
  tree->removeItem(a);
  Settle(ui, *tree);
  EXPECT_EQ(Row(*tree, {"/", "a"}), nullptr);
  EXPECT_THAT(Rows(tree->getFirstItem()), ElementsAre("b", "empty", "leaf"));
  // The busy cursor has gone with the last task.
  EXPECT_EQ(tree->getDefaultCursor(), ui.app()->getDefaultCursor(CURSOR_ARROW));
  tree->destroy();
  delete tree;
}

}  // namespace

// A folder of a few thousand files expanded under ticking boxes with propagation, as the backup's
// files page has it.
class CountingBrowser : public TreeBrowser {
 public:
  using TreeBrowser::TreeBrowser;
  int getCheckState(const CvBrowserItem& item) override {
    ++asked;
    return TreeBrowser::getCheckState(item);
  }
  bool isSelected(const CvBrowserItem& item) override {
    ++asked;
    return TreeBrowser::isSelected(item);
  }
  int asked = 0;
};

class TreeListLargeFolder : public ::testing::Test {
 protected:
  static constexpr int kFiles = 3000;

  TreeListLargeFolder() {
    std::map<std::u16string, std::vector<std::u16string>> folders = {{u"/", {u"big", u"z"}},
                                                                     {u"/z", {}}};
    std::vector<std::u16string>& names = folders[u"/big"];
    for (int index = 0; index < kFiles; ++index) {
      char name[16];
      std::snprintf(name, sizeof name, "f%05d", index);
      names.emplace_back(name, name + std::strlen(name));
    }
    browser = Processor::MakeRef<CountingBrowser>(ui.app(), folders);
    browser->setOptions(CvBrowser::BROWSE_ADD | CvTreeList::BROWSER_CHECK_BOXES |
                        CvTreeList::BROWSER_PROPAGATES_CHECKS);
    tree = ShowTree(ui, browser);
    big = Row(*tree, {"/", "big"});
    if (!big) return;
    tree->expandTree(big, true);
    Settle(ui, *tree);
    tree->setCurrentItem(big);
    Settle(ui, *tree);
  }
  ~TreeListLargeFolder() override {
    tree->destroy();
    delete tree;
  }
  void SetUp() override {
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->getNumChildren(), kFiles);
  }

  // The rows below the folder whose box does not show `check`.
  int FilesNotShowing(int check) const {
    int other = 0;
    for (const UiTreeItem* row = big->getFirst(); row; row = row->getNext()) {
      other += row->getCheck() != check;
    }
    return other;
  }
  // Turns of the GUI thread until it has nothing left to do.
  int TurnsToRest() {
    int turns = 0;
    for (; ui.app()->peekEvent() && turns < 100000; ++turns) ui.app()->runOneEvent();
    return turns;
  }
  // Presses a key without running to idle after it, and turns until `done` holds; answers the
  // turns taken.
  int TurnsUntil(Key key, const std::function<bool()>& done) {
    ui.AfterInput([] {});
    ui.Press(key);
    ui.AfterInput([this] { ui.RunToIdle(); });
    int turns = 0;
    for (; !done() && turns < 100000; ++turns) ui.app()->runOneEvent();
    return turns;
  }

  support::CorvaneUi ui;
  Processor::AutoRef<CountingBrowser> browser;
  CvTreeList* tree = nullptr;
  UiTreeItem* big = nullptr;
};

// Every key keeps the current row on screen and asks the browser about the rows it touches, not
// about every row.
TEST_F(TreeListLargeFolder, EveryKeyKeepsTheCurrentRowInViewAndTouchesFewRows) {
  const auto shown = [&](const UiTreeItem* row) {
    const int top = row->getY() + tree->getPosition().y;
    return top >= 0 && top + row->getHeight(*tree) <= tree->getViewportHeight();
  };
  struct Step {
    Key key;
    const char* current;
  };
  const Step steps[] = {
      {Key::kDown, "f00000"},    {Key::kEnd, "z"},          {Key::kUp, "f02999"},
      {Key::kUp, "f02998"},      {Key::kPageUp, nullptr},   {Key::kPageUp, nullptr},
      {Key::kDown, nullptr},     {Key::kPageDown, nullptr}, {Key::kHome, "/"},
      {Key::kPageDown, nullptr},
  };
  std::string before = Current(*tree);
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.key));
    browser->asked = 0;
    ui.Press(step.key);
    Settle(ui, *tree);
    ASSERT_NE(tree->getCurrentItem(), nullptr);
    if (step.current) {
      EXPECT_EQ(Current(*tree), step.current);
    }
    EXPECT_NE(Current(*tree), before);
    before = Current(*tree);
    EXPECT_TRUE(shown(tree->getCurrentItem())) << Current(*tree);
    EXPECT_LT(browser->asked, 100);
  }
  ui.Press(Key::kEnd);
  Settle(ui, *tree);
  ui.Screenshot("tree_large_folder_end");
}

// A tick shows on its row, its folders and every row below it in the turn of its key, and the
// window comes to rest as soon as after a move, however many rows lie below; so does one from
// elsewhere, as the list of files makes it.
TEST_F(TreeListLargeFolder, ATickReachesItsFoldersAndEveryRowBelowInTheTurnOfItsKey) {
  auto* file = dynamic_cast<CvTreeItem*>(Row(*tree, {"/", "big", "f01500"}));
  ASSERT_NE(file, nullptr);
  tree->setCurrentItem(file);
  // What a move costs the window: a pass over its windows for each of the two marks it moves.
  TurnsUntil(Key::kDown, [] { return true; });
  const int down = TurnsToRest();
  TurnsUntil(Key::kUp, [] { return true; });
  const int move = std::max(down, TurnsToRest());
  ASSERT_EQ(tree->getCurrentItem(), file);
  EXPECT_LE(TurnsUntil(Key::kSpace, [&] { return file->getCheck() == 1; }), 2);
  EXPECT_EQ(big->getCheck(), 2);
  EXPECT_EQ(tree->getFirstItem()->getCheck(), 2);
  EXPECT_LE(TurnsToRest(), move);

  tree->setCurrentItem(big);
  Settle(ui, *tree);
  browser->asked = 0;
  EXPECT_LE(TurnsUntil(Key::kSpace, [&] { return big->getCheck() == 1; }), 2);
  EXPECT_EQ(FilesNotShowing(1), 0);
  EXPECT_EQ(tree->getFirstItem()->getCheck(), 2);
  EXPECT_LE(TurnsToRest(), move);
  // Each row's selection and check are asked once, not once for each mark that the tick moved.
  EXPECT_LT(browser->asked, 2 * kFiles + 100);

  const PathItem folder = browser->item(u"/big");
  browser->checkItem(folder, 0, true, CvBrowser::CHECK_OFF);
  EXPECT_LE(TurnsToRest(), move);
  EXPECT_EQ(big->getCheck(), 0);
  EXPECT_EQ(FilesNotShowing(0), 0);
  EXPECT_EQ(tree->getFirstItem()->getCheck(), 0);
}

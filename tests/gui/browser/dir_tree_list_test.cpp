// The folder tree over a file browser on a FAT volume made by mkfs.fat and filled by mcopy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "files/fat/create_fat_driver.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/tree_lists.h"
#include "support/command.h"
#include "support/test_disk.h"
#include "support/ui/corvane_ui.h"
#include "support/volumes.h"
#include "tree_settle.h"

namespace {

using browser_test::Settle;
using platform::Key;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Besides the nested folders there are thirty more, F10 to F39, which make the list under the root
// long enough for the paging test to scroll.
support::FileTree NestedTree() {
  support::FileTree tree = {
      {"L1/L2/L3/L4/deep.txt", {'d'}}, {"L1/side/s.txt", {'s'}}, {"L1/note.txt", {'n'}},
      {"Hidden/h.txt", {'h'}},         {"top.txt", {'t'}},
  };
  for (int index = 0; index < 30; ++index) {
    tree["F" + std::to_string(10 + index) + "/f.txt"] = {'f'};
  }
  return tree;
}

// A file browser that counts its listings and the steps of each.
class CountingBrowser : public CvFileBrowser {
 public:
  using CvFileBrowser::CvFileBrowser;
  // The counters are atomic because a worker thread steps through the listings while the test
  // reads them.
  std::atomic<int> listings = 0;
  std::atomic<int> root_listings = 0;
  std::atomic<int> steps = 0;
  std::atomic<bool> slow = false;  // each step of a listing takes a millisecond

  // Wraps the real iterator so that its steps can be counted. A listing that could not be made
  // stays null and is not counted.
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override {
    auto inner = CvFileBrowser::createOwnIterator(parent, providers, flags);
    if (!inner) return nullptr;
    ++listings;
    if (cvSameItem(&parent, getRoot())) ++root_listings;
    return std::make_unique<Walk>(std::move(inner), *this);
  }

 private:
  // Passes everything on to the inner iterator and adds the count and the delay. It holds the
  // browser by reference, so the browser has to outlive it.
  class Walk : public iterator {
   public:
    Walk(std::unique_ptr<iterator> inner, CountingBrowser& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    bool first() override { return inner_->first(); }
    void next() override {
      // Counted before the wait, so a test that watches the counter sees the step while the worker
      // is still inside it.
      ++owner_.steps;
      if (owner_.slow) ThreadSleep(1);
      inner_->next();
    }
    bool isValid() override { return inner_->isValid(); }
    CvBrowserItem* current() override { return inner_->current(); }

   private:
    std::unique_ptr<iterator> inner_;
    CountingBrowser& owner_;
  };
};

class FatVolume {
 public:
  // The image is finished first, hidden attribute included, and then opened as a disk. The
  // attribute is set just for trees that have the Hidden folder, since the tool would fail on a
  // missing path.
  explicit FatVolume(const support::FileTree& tree) {
    support::MakeVolume(image, support::VolumeType::kFat16, 24 * kMiB, tree);
    if (tree.contains("Hidden/h.txt")) {
      EXPECT_TRUE(support::CommandSucceeds({"mattrib", "-i", image.string(), "+h", "::/Hidden"}));
    }
    disk.emplace(image);
    driver = CreateFATDriver(*disk, 0, disk->sector_count());
    EXPECT_TRUE(driver);
    root = driver->GetRoot();
  }

  // The order of the members matters. image is built from scratch, and destruction runs backwards:
  // root goes before the driver, the driver before the disk, and the directory with the image file
  // last.
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  // Optional because the disk can be opened only after the constructor body has made the image
  // file.
  std::optional<support::FileDisk> disk;
  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;
};

// Gives the direct children in their order on screen. A null parent gives an empty list, so a
// missing row shows up as a failed comparison and not as a crash.
std::vector<std::string> Rows(const UiTreeItem* parent) {
  std::vector<std::string> rows;
  for (const UiTreeItem* row = parent ? parent->getFirst() : nullptr; row; row = row->getNext()) {
    rows.push_back(row->getText().toUtf8());
  }
  return rows;
}

// Accepts a null parent and answers null, which lets Path go on through a missing folder and still
// return null at the end.
UiTreeItem* Child(UiTreeItem* parent, const char* text) {
  for (UiTreeItem* row = parent ? parent->getFirst() : nullptr; row; row = row->getNext()) {
    if (row->getText().toUtf8() == text) return row;
  }
  return nullptr;
}

// The members are declared in the order they depend on each other: the browser needs both the
// application from ui and a folder of the volume.
class DirTreeTest : public ::testing::Test {
 protected:
  DirTreeTest()
      : volume(NestedTree()),
        browser(Processor::MakeRef<CountingBrowser>(volume.root->OpenDir(u"."), ui.app())) {}
  // The tree goes before the browser it shows, and the browser before the volume it reads. The
  // tree may be null here if a test never got as far as Make.
  ~DirTreeTest() override {
    if (tree) {
      tree->destroy();
      delete tree;
    }
    browser = nullptr;
  }

  // Waits until the first listing has come in, since before that the root may have no rows. A
  // fatal failure in here returns from Make alone, not from the test that called it.
  void Make(uint32_t options) {
    tree = new CvDirTreeList(
        ui.shell(), browser,
        TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES | options,
        {0, 0, 240, 200});
    ui.Show();
    Settle(ui, *tree);
    root = tree->getFirstItem();
    ASSERT_NE(root, nullptr);
  }
  std::unique_ptr<CvBrowserItem> Folder(const std::u16string& path) {
    return browser->findByName(browser->getRoot(), path);
  }
  UiTreeItem* Path(std::initializer_list<const char*> texts) {
    UiTreeItem* at = root;
    for (const char* text : texts) at = Child(at, text);
    return at;
  }

  support::CorvaneUi ui;
  FatVolume volume;
  Processor::AutoRef<CountingBrowser> browser;
  CvDirTreeList* tree = nullptr;
  UiTreeItem* root = nullptr;
};

// The options for the tree, and whether top.txt and the Hidden folder must then be among the
// root's rows.
struct ListingCase {
  uint32_t options;
  bool files;
  bool hidden;
};

class DirTreeOptions : public DirTreeTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(DirTreeOptions, ListFoldersAndWhatTheOptionsAdd) {
  const auto [options, files, hidden] = GetParam();
  Make(options);
  const std::vector<std::string> rows = Rows(root);
  EXPECT_THAT(rows, Contains("L1"));
  EXPECT_EQ(std::ranges::count(rows, "top.txt"), files ? 1 : 0);
  EXPECT_EQ(std::ranges::count(rows, "Hidden"), hidden ? 1 : 0);
  // Folders come first, each group sorted by the file browser.
  if (files) {
    EXPECT_EQ(rows.back(), "top.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, DirTreeOptions,
    ::testing::Values(ListingCase{0, false, false},
                      ListingCase{CvTreeList::TREE_ALL_ITEMS, true, false},
                      ListingCase{CvDirTreeList::TREE_HIDDEN_ITEMS, false, true},
                      ListingCase{CvTreeList::TREE_ALL_ITEMS | CvDirTreeList::TREE_HIDDEN_ITEMS,
                                  true, true}));

TEST_F(DirTreeTest, GoesToAFolderFourLevelsDownAndPicksFoldersForTheBrowser) {
  Make(0);
  const auto deep = Folder(u"L1/L2/L3/L4");
  ASSERT_TRUE(deep);
  // Set in the browser and not in the tree: the tree has to follow, listing and opening one level
  // after another until L4 has a row.
  browser->setCurrentItem(deep.get(), true);
  Settle(ui, *tree);
  UiTreeItem* l4 = Path({"L1", "L2", "L3", "L4"});
  ASSERT_NE(l4, nullptr);
  EXPECT_EQ(tree->getCurrentItem(), l4);
  EXPECT_TRUE(tree->isItemVisible(l4));
  // Goes up through L3, L2 and L1 to the root, each of which must have been opened on the way.
  for (UiTreeItem* above = l4->getParent(); above; above = above->getParent()) {
    EXPECT_TRUE(above->isExpanded()) << above->getText().toUtf8();
  }
  // L4 holds only a file: the tree has found it has no folders to show.
  EXPECT_FALSE(l4->has(UiTreeItem::HASITEMS));
  ui.Screenshot("folder_tree_deep");

  // A click on a folder opens it in the browser.
  UiTreeItem* l2 = Path({"L1", "L2"});
  tree->makeItemVisible(l2);
  // Row coordinates are those of the scrolled content. Adding the tree's position gives a point in
  // its window, which is then translated to the shell, where the click is sent.
  const UiPoint at = tree->translateTo(
      {l2->getX() + tree->getPosition().x + 12, l2->getY() + tree->getPosition().y + 4},
      ui.shell());
  ui.Click(*ui.shell(), at);
  Settle(ui, *tree);
  EXPECT_EQ(tree->getCurrentItem(), l2);
  ASSERT_NE(browser->getFolder(), nullptr);
  EXPECT_EQ(browser->getFolder()->getName().toUtf8(), "L2");
}

TEST_F(DirTreeTest, RenameDeleteAndCreateNoticesChangeTheOpenFolder) {
  Make(0);
  UiTreeItem* l1 = Path({"L1"});
  ASSERT_NE(l1, nullptr);
  tree->expandTree(l1, true);
  Settle(ui, *tree);
  EXPECT_THAT(Rows(l1), ElementsAre("L2", "side"));

  std::unique_ptr<rio_dir> folder = volume.root->OpenDir(u"L1")->AsReadWrite();
  ASSERT_TRUE(folder);
  // Looked up before the move, because afterwards the old name leads nowhere and the rename notice
  // needs both items.
  const auto old_item = Folder(u"L1/side");
  folder->MoveDirectory(u"side", u"Aside");
  ASSERT_TRUE(folder->ok());
  const auto new_item = Folder(u"L1/Aside");
  ASSERT_TRUE(new_item);
  browser->notifyChange(CvFileBrowserChange::RENAMED, old_item.get(), new_item.get());
  Settle(ui, *tree);
  // The new name takes its sorted place.
  EXPECT_THAT(Rows(l1), ElementsAre("Aside", "L2"));

  folder->CreateDirectory(u"Made");
  ASSERT_TRUE(folder->ok());
  const auto made = Folder(u"L1/Made");
  browser->notifyChange(CvFileBrowserChange::CREATED, made.get());
  Settle(ui, *tree);
  EXPECT_THAT(Rows(l1), ElementsAre("Aside", "L2", "Made"));

  browser->notifyChange(CvFileBrowserChange::DELETED, made.get());
  folder->RemoveDirectory(u"Made");
  Settle(ui, *tree);
  EXPECT_THAT(Rows(l1), ElementsAre("Aside", "L2"));

  // A closed folder collapses.
  const auto l1_item = Folder(u"L1");
  browser->notifyChange(CvFileBrowserChange::CLOSED, l1_item.get());
  Settle(ui, *tree);
  EXPECT_FALSE(l1->isExpanded());
  // A collapsed folder has no row items left, so pointers to rows below it must not be used after
  // this.
  EXPECT_EQ(l1->getFirst(), nullptr);
}

TEST_F(DirTreeTest, TwoChangesOfEverythingMakeOneDeferredRebuild) {
  Make(0);
  // Taken after Make, so the first listing of the root is not part of the comparison below.
  const int listings = browser->root_listings;
  // A null item means that everything may have changed. The second notice arrives before the first
  // has been acted on, so one rebuild answers both.
  browser->notifyChange(CvFileBrowserChange::CHANGED, nullptr);
  browser->notifyChange(CvFileBrowserChange::CHANGED, nullptr);
  Settle(ui, *tree);
  // The open root is listed once more.
  EXPECT_EQ(browser->root_listings, listings + 1);
  EXPECT_EQ(ui.app()->getWaitCursor(), ui.app()->getDefaultCursor(CURSOR_WAIT));
  EXPECT_THAT(Rows(root), Contains("L1"));
}

TEST_F(DirTreeTest, PageKeysScrollAndTakeTheCurrentRowAPageAlong) {
  Make(0);
  tree->setCurrentItem(root);
  tree->setFocus();
  const int page = tree->verticalScrollbar()->getPage();
  ASSERT_GT(page, 0);
  // The position is negative when scrolled down, so the sum is the row's top within the viewport.
  // A row counts as shown only if it fits in whole.
  const auto shown = [&](const UiTreeItem* row) {
    const int top = row->getY() + tree->getPosition().y;
    return top >= 0 && top + row->getHeight(*tree) <= tree->getViewportHeight();
  };
  ui.Press(Key::kPageDown);
  EXPECT_EQ(tree->getPosition().y, -page);
  ASSERT_NE(tree->getCurrentItem(), root);
  // The current row moves by the page rounded down to whole rows. With a page of 190 and rows of
  // 18 that would be 190 - 10 = 180, ten rows.
  EXPECT_EQ(tree->getCurrentItem()->getY(), root->getY() + page - page % root->getHeight(*tree));
  EXPECT_TRUE(shown(tree->getCurrentItem()));
  ui.Screenshot("folder_tree_page_down");
  ui.Press(Key::kPageUp);
  EXPECT_EQ(tree->getPosition().y, 0);
  EXPECT_EQ(tree->getCurrentItem(), root);
}

TEST_F(DirTreeTest, F5AsksTheTargetForARefreshAndChangesNothing) {
  Make(0);
  support::MessageLog log;
  tree->setTarget(&log);
  tree->setFocus();
  const std::vector<std::string> before = Rows(root);
  const int listings = browser->listings;
  ui.Press(Key::kF5);
  Settle(ui, *tree);
  const auto changed = log.Take({SEL_CHANGED});
  ASSERT_EQ(changed.size(), 1u);
  // The message carries -1 and the listing counter stands still: the tree passes the request on
  // and leaves its own rows alone.
  EXPECT_EQ(changed[0].integer(), -1);
  EXPECT_EQ(Rows(root), before);
  EXPECT_EQ(browser->listings, listings);
  // The log is a local of this test and dies before the fixture destroys the tree, so the tree
  // must let go of it first.
  tree->setTarget(nullptr);
}

// Where a row is, in the shell, at `x` from the row's left end.
UiPoint RowPoint(CvTreeList& tree, UiTreeItem* row, int x, UiWindow* shell) {
  // Has to come before the point is computed: it may scroll the tree, and the position read below
  // would otherwise be the old one.
  tree.makeItemVisible(row);
  return tree.translateTo(
      {row->getX() + tree.getPosition().x + x, row->getY() + tree.getPosition().y + 6}, shell);
}

TEST_F(DirTreeTest, TheExpandBoxTogglesAndARightClickOpensTheBrowsersMenuThere) {
  auto handler = std::make_unique<support::MessageLog>();
  // Says yes to one question, the update of the new folder command, and leaves all other messages
  // unhandled.
  handler->answer = [](const UiMessage& message) -> UiResult {
    return message.type() == SEL_UPDATE && message.id() == CvFileBrowser::ID_NEW_FOLDER;
  };
  browser->setCommandHandler(std::move(handler));
  Make(0);
  UiTreeItem* l1 = Path({"L1"});
  ASSERT_NE(l1, nullptr);
  // The box lies an indent to the left of the row.
  ui.Click(*ui.shell(), RowPoint(*tree, l1, -tree->getIndent() + 2, ui.shell()));
  Settle(ui, *tree);
  EXPECT_TRUE(l1->isExpanded());
  EXPECT_THAT(Rows(l1), ElementsAre("L2", "side"));

  UiTreeItem* side = Path({"L1", "side"});
  const UiPoint at = RowPoint(*tree, side, 24, ui.shell());
  ui.Click(*ui.shell(), at, platform::MouseButton::kRight);
  Settle(ui, *tree);
  EXPECT_EQ(tree->getCurrentItem(), side);
  ASSERT_NE(tree->menuPane(), nullptr);
  EXPECT_TRUE(tree->menuPane()->shown());
  const UiPoint on_screen = ui.shell()->translateToRoot(at);
  // The empty point is the pane's own top left corner, which has to lie exactly where the click
  // was.
  EXPECT_EQ(tree->menuPane()->translateToRoot({}), on_screen);
  ui.Screenshot("folder_tree_menu");
  // Closes the menu first, so that the next click is meant for the tree.
  ui.Press(Key::kEscape);

  // The box again: collapsed, and its rows gone.
  ui.Click(*ui.shell(), RowPoint(*tree, l1, -tree->getIndent() + 2, ui.shell()));
  Settle(ui, *tree);
  EXPECT_FALSE(l1->isExpanded());
  EXPECT_EQ(l1->getFirst(), nullptr);
}

TEST_F(DirTreeTest, ANameTypedForSavingMovesWithThePickedFolder) {
  Make(0);
  browser->setFolderItem(browser->getRoot(), false);
  // Makes a current item for a name that has no file on the volume.
  browser->selectPendingName(u"new.tib", true);
  ASSERT_NE(browser->getCurrentFileItem(), nullptr);
  UiTreeItem* l1 = Path({"L1"});
  ui.Click(*ui.shell(), RowPoint(*tree, l1, 24, ui.shell()));
  Settle(ui, *tree);
  CvFileBrowserItem* current = browser->getCurrentFileItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->getName().toUtf8(), "new.tib");
  const auto l1_folder = Folder(u"L1");
  // The name alone would not show the move. The relation proves that the item now lies below L1
  // and no longer in the root.
  EXPECT_EQ(l1_folder->relation(*current), REL_CONTAINS);
  EXPECT_TRUE(browser->isPendingItem(*current));
  ASSERT_NE(browser->getFolder(), nullptr);
  EXPECT_EQ(browser->getFolder()->getName().toUtf8(), "L1");
}

TEST(DirTreeLife, DestroyedInMidListingOfALargeFolder) {
  support::FileTree files;
  for (int index = 0; index < 300; ++index)
    files["big/file" + std::to_string(index) + ".dat"] = {'x'};
  support::CorvaneUi ui;
  FatVolume volume(files);
  auto browser = Processor::MakeRef<CountingBrowser>(volume.root->OpenDir(u"."), ui.app());
  auto* tree = new CvDirTreeList(
      ui.shell(), browser, TREELIST_SHOWS_BOXES | CvTreeList::TREE_ALL_ITEMS, {0, 0, 240, 200});
  ui.Show();
  Settle(ui, *tree);
  UiTreeItem* big = Child(tree->getFirstItem(), "big");
  ASSERT_NE(big, nullptr);
  // Switched on after the first listing has settled. From here a step takes at least a
  // millisecond, so the 300 files keep the worker busy long enough to be interrupted.
  browser->slow = true;
  const int steps = browser->steps;
  tree->expandTree(big, true);
  // Waits for five steps, which shows that the listing is under way and far from its end. The
  // limit on turns keeps a listing that never starts from hanging the test.
  for (int turn = 0; turn < 5000 && browser->steps < steps + 5; ++turn) {
    ui.RunToIdle();
    ThreadSleep(1);
  }
  ASSERT_TRUE(tree->isListing());
  tree->destroy();
  delete tree;
  const int then = browser->steps;
  ui.RunToIdle();
  // A worker that was still running could take several steps of a millisecond in this time, which
  // the count below would show.
  ThreadSleep(10);
  ui.RunToIdle();
  // The worker stopped within an entry of the listing, and nothing came back.
  EXPECT_LE(browser->steps - then, 1);
  // The tree has taken itself off the browser's list of views, so a later notice cannot reach the
  // deleted object.
  EXPECT_TRUE(browser->getViews().empty());
  browser = nullptr;
}

}  // namespace

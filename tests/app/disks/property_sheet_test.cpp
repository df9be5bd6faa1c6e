/*
 * Drives the disk browser's property sheet on a simulated machine and compares what it shows with
 * what the engine reports through da_api_get. The fixture starts the engine, adds a disk, then
 * brings up the test UI and a browser; a test makes an item current, opens the dialog on it and
 * reads the tree, pages and status row. The engine's selection is shared state: a property such as
 * check speaks of the object selected last, so tests select before they read it. The closing tests
 * call a command, the processor and the progress handlers directly.
 */
#include "app/disks/property_sheet.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "app/disks/da_browser.h"
#include "app/disks/da_processor.h"
#include "app/disks/property_items.h"
#include "app/disks/property_pages.h"
#include "disks/holders/holder.h"
#include "disks/holders/model_change.h"
#include "engine/core/da_api.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/lists/tree_list.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "operations/model/factories.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"
#include "texts/disk_sheets.h"

namespace {

using platform::Key;
using testing::ElementsAre;
using Tree = std::vector<std::pair<int, int32_t>>;  // depth and page of each entry, in order

// Walks depth first, parent before children, so {0, 0}, {1, 2} reads as page 2 lying under page 0.
// The cast relies on the sheet building its tree from CvDaPropertyItem alone.
void Flatten(const CvPropertyItem& item, int depth, Tree& tree) {
  tree.emplace_back(depth, static_cast<const CvDaPropertyItem&>(item).pageNumber());
  for (const CvPropertyItem* child : item.children()) Flatten(*child, depth + 1, tree);
}

// The sample disk: FAT32 and NTFS primary, ext3 and swap logical, and free space at the end.
class PropertySheet : public testing::Test {
 protected:
  PropertySheet() {
    da_api_init();
    disk_ = &machine_.AddDisk(support::kSampleDiskSize + 8 * kMiB, support::SamplePartitions());
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
    ui_->Show();
    browser_ = CvDaBrowser::create(ui_->app());
  }
  ~PropertySheet() override {
    // The dialog hangs on the UI's shell and holds the browser, and the browser was made from the
    // UI's app, so they go in that order.
    CloseSheet();
    browser_ = nullptr;
    ui_.reset();
  }

  static CvDaBrowserItem ItemOf(Processor::AutoRef<DaProcessor::Holder> holder) {
    return CvDaBrowserItem(Query<DaProcessor::BrowserItem>(holder));
  }
  CvDaBrowserItem Partition(uint32_t number) {
    // Disks count from 0 here, while FindDiskByNumber counts from 1: both reach the machine's
    // single disk.
    return ItemOf(DaProcessor::CreatePartitionObject(machine_.Partition(0, number).Id()));
  }
  // Opens the sheet of the item, as command 62 does, without its modal loop.
  CvDaPropertyView& OpenSheet(const CvBrowserItem& item) {
    // The dialog is handed the browser and not the item, so the item has to be current before the
    // dialog is built. A sheet that is still open must be closed first, because dialog_ is
    // overwritten below.
    browser_->setCurrent(&item, true, 0);
    dialog_ = new CvDaPropertiesDialog(ui_->shell(), Processor::AutoRef<CvBrowser>(browser_.get()),
                                       {}, {}, nullptr, 0);
    dialog_->create();
    dialog_->show(PLACEMENT_SCREEN);
    // Gathering runs to its end in here, so callers get a filled sheet. A test that wants to act
    // in the middle of gathering has to trigger a rebuild itself.
    ui_->RunToIdle();
    return *static_cast<CvDaPropertyView*>(dialog_->view());
  }
  void CloseSheet() {
    // Does nothing when no sheet is open, which lets the destructor call it after a test that has
    // closed its own. A view returned by OpenSheet must not be used afterwards.
    if (!dialog_) return;
    dialog_->destroy();
    delete dialog_;
    dialog_ = nullptr;
  }
  Tree TreeOf(const CvPropertyView& view) {
    Tree tree;
    for (const CvPropertyItem* item : view.items()) Flatten(*item, 0, tree);
    return tree;
  }
  // sha256sum prints 64 hex digits and then the file name; the cut keeps the digest, so two
  // results compare by content.
  std::string Hash() { return support::OutputOf({"sha256sum", machine_.Image(0)}).substr(0, 64); }
  // The labels shown in the current page.
  std::vector<std::string> PageTexts(CvPropertyView& view) {
    std::vector<std::string> texts;
    // A std::function rather than auto, because the lambda calls itself for the child windows.
    const std::function<void(UiWindow*)> walk = [&](UiWindow* window) {
      if (auto* label = dynamic_cast<UiLabel*>(window)) texts.push_back(label->getText().toUtf8());
      if (auto* table = dynamic_cast<CvSimpleList*>(window)) {
        for (CvIconItem* row = table->findFirst(); row; row = table->findNext()) {
          texts.push_back(row->getCellText(0).toUtf8());
          texts.push_back(row->getCellText(1).toUtf8());
        }
      }
      for (UiWindow* child = window->getFirst(); child; child = child->getNext()) walk(child);
    };
    walk(view.content());
    return texts;
  }
  void ShowPage(CvPropertyView& view, int32_t page) {
    // getBelow steps through the entries in display order, children included, so nested pages are
    // found as well as top-level ones.
    for (UiTreeItem* entry = view.tree()->getFirstItem(); entry; entry = entry->getBelow()) {
      if (static_cast<CvDaPropertyItem*>(entry->getData())->pageNumber() == page) {
        view.tree()->setCurrentItem(entry, true);
        ui_->RunToIdle();
        return;
      }
    }
    // This marks the test as failed without stopping it; the checks that follow then see whichever
    // page was current.
    ADD_FAILURE() << "no page " << page;
  }

  // Declared first and so destroyed last: the simulated disks outlive the browser and the UI.
  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
  CvDaPropertiesDialog* dialog_ = nullptr;
};

TEST_F(PropertySheet, ThePagesFollowTheKindOfObjectAndItsFileSystem) {
  struct Case {
    uint32_t number;
    Tree tree;
  };
  // "Положение" (page 1) is for easy-volume regions only, which no disk of this machine has.
  const Case cases[] = {
      {1, {{0, 0}, {1, 2}, {0, 3}, {1, 4}, {1, 5}, {1, 9}, {1, 10}}},          // FAT32
      {2, {{0, 0}, {1, 2}, {0, 3}, {1, 4}, {1, 5}, {1, 7}, {1, 9}, {1, 10}}},  // NTFS
      {5, {{0, 0}, {1, 2}, {0, 3}, {1, 4}, {1, 6}, {1, 8}, {1, 9}, {1, 10}}},  // ext3
      {6, {{0, 0}, {1, 2}, {0, 3}, {1, 6}, {1, 10}}},                          // swap
  };
  // Read as a tree, the FAT32 case is page 0 with page 2 below it, then page 3 with 4, 5, 9 and
  // 10. NTFS adds page 7, ext3 has 6 and 8 in place of 5, and swap keeps just 6 and 10 under page
  // 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(TreeOf(OpenSheet(Partition(c.number))), c.tree);
    CloseSheet();
  }
  // Page numbers count within a kind of object: page 1 is missing from the partitions above, yet a
  // disk has one.
  EXPECT_EQ(TreeOf(OpenSheet(ItemOf(DaProcessor::FindDiskByNumber(1)))),
            (Tree{{0, 0}, {1, 1}, {1, 2}}));
  CloseSheet();
  EXPECT_EQ(TreeOf(OpenSheet(ItemOf(DaProcessor::CreateComputerObject()))), (Tree{{0, 0}}));
  // The computer's sheet is still open here; the help checks need a live dialog, and the
  // destructor closes it.
  ASSERT_NE(dialog_->getControlHelp(5), nullptr);
  EXPECT_EQ(*dialog_->getControlHelp(5), UiString(texts::kPropertiesHelp));
  EXPECT_EQ(dialog_->getControlHelpWindow(5), dialog_->view());
}

TEST_F(PropertySheet, AFreeRegionHasTheGeneralPageAndBecomesTheSelection) {
  std::unique_ptr<CvBrowserItem> free;
  for (auto disks = browser_->createIterator(nullptr); disks && disks->isValid(); disks->next()) {
    for (auto region = browser_->createIterator(disks->current()); region && region->isValid();
         region->next()) {
      // The iterator moves on and is gone after the loops, so the region is cloned to outlive it.
      // With several free regions the last one wins.
      if (CvDaBrowser::isFreeSpace(*region->current())) free = region->current()->clone();
    }
  }
  ASSERT_TRUE(free);
  // Points the engine at a partition first, so that is_free can become nonzero only if opening the
  // sheet moves the selection to the free region.
  da_api_set(DaId::id, machine_.Partition(0, 1).Id());
  CvDaPropertyView& view = OpenSheet(*free);
  EXPECT_EQ(TreeOf(view), (Tree{{0, 0}}));
  EXPECT_NE(uint32_t(da_api_get(DaId::is_free)), 0u);
  EXPECT_FALSE(view.isGathering());
}

TEST_F(PropertySheet, GatheringTheStatisticsFillsThePagesAndWritesNothing) {
  const std::string before = Hash();
  const CvDaBrowserItem ext3 = Partition(5);
  CvDaBrowser::holderOf(ext3)->Select();
  // Without this precondition, results left from earlier would let the check after opening pass
  // with no gathering done.
  ASSERT_EQ(uint32_t(da_api_get(DaId::check)), 0u);  // nothing gathered yet
  CvDaPropertyView& view = OpenSheet(ext3);
  EXPECT_FALSE(view.isGathering());
  EXPECT_FALSE(view.statusRow()->shown());
  EXPECT_NE(uint32_t(da_api_get(DaId::check)), 0u);
  ShowPage(view, PARTITION_PAGE_STATISTICS);
  const std::vector<std::string> texts = PageTexts(view);
  EXPECT_THAT(texts, testing::Contains(daLabelField(texts::kStatisticsLabels, 0).toUtf8()));
  // The placeholder must be gone from the page, not merely joined by the results.
  EXPECT_THAT(texts, testing::Not(testing::Contains(UiString(texts::kCalculating).toUtf8())));
  ui_->Screenshot("sheet_ext3_statistics");
  ShowPage(view, PARTITION_PAGE_GENERAL);
  ui_->Screenshot("sheet_ext3_general");
  CloseSheet();
  // Checked after closing, so that a write made on the way out counts too. The counter notices a
  // rewrite with identical bytes, which the hash would miss.
  EXPECT_EQ(disk_->counters().writes, 0u);
  EXPECT_EQ(Hash(), before);
}

// The window stays live while the worker gathers: keys that wait in the console are taken by the
// loop that waits for the worker, while the pages say that they are being worked out.
TEST_F(PropertySheet, KeysAreTakenWhileTheStatisticsAreGathered) {
  CvDaPropertyView& view = OpenSheet(Partition(1));
  const CvDaBrowserItem ext3 = Partition(5);
  // The sheet stays on partition 1 for now: the view takes up the new current item when
  // processPendingChanges runs below.
  browser_->setCurrent(&ext3, false, 0);
  CvDaBrowser::holderOf(ext3)->Select();
  ASSERT_EQ(uint32_t(da_api_get(DaId::check)), 0u);
  view.tree()->setFocus();
  // With a hook that runs the UI after each key, the presses would be used up before gathering
  // starts.
  ui_->AfterInput(nullptr);  // the keys wait for whichever loop runs next
  ui_->Press(Key::kDown);
  ui_->Press(Key::kDown);
  view.processPendingChanges(CvBrowser::UPDATE_ROOT);  // builds the tree anew and gathers
  EXPECT_NE(uint32_t(da_api_get(DaId::check)), 0u);
  EXPECT_FALSE(view.isGathering());
  ASSERT_NE(view.currentItem(), nullptr);
  // A freshly built tree begins with page 0, so another page here shows that the Down keys were
  // handled before processPendingChanges returned.
  EXPECT_NE(static_cast<CvDaPropertyItem*>(view.currentItem())->pageNumber(), 0);
  ui_->AfterInput([this] { ui_->RunToIdle(); });
  EXPECT_EQ(disk_->counters().writes, 0u);
}

// Closing the sheet while the worker gathers raises the engine's cancel flag and waits for the
// worker.
TEST_F(PropertySheet, ClosingMidGatheringWaitsForTheWorker) {
  CvDaPropertyView& view = OpenSheet(Partition(1));
  const CvDaBrowserItem ntfs = Partition(2);
  browser_->setCurrent(&ntfs, false, 0);
  // Escape goes to the focused window, so the focus must lie inside the sheet for the key to close
  // it.
  view.tree()->setFocus();
  ui_->AfterInput(nullptr);
  ui_->Press(Key::kEscape);
  view.processPendingChanges(CvBrowser::UPDATE_ROOT);
  ui_->AfterInput([this] { ui_->RunToIdle(); });
  // Closing hides the dialog but does not delete it; the fixture does that later, so the view can
  // still be asked.
  EXPECT_FALSE(view.isGathering());
  EXPECT_FALSE(view.statusRow()->shown());
  EXPECT_FALSE(dialog_->shown());
  EXPECT_EQ(disk_->counters().writes, 0u);
}

// The stop reaches the engine's check itself, also when it came before the check began: the
// statistics of the ext3 volume, which take seconds to gather, are not there afterwards.
TEST_F(PropertySheet, ClosingMidGatheringStopsTheEnginesCheck) {
  CvDaPropertyView& view = OpenSheet(Partition(1));
  const CvDaBrowserItem ext3 = Partition(5);
  browser_->setCurrent(&ext3, false, 0);
  CvDaBrowser::holderOf(ext3)->Select();
  ASSERT_EQ(uint32_t(da_api_get(DaId::check)), 0u);
  view.tree()->setFocus();
  ui_->AfterInput(nullptr);
  ui_->Press(Key::kEscape);
  view.processPendingChanges(CvBrowser::UPDATE_ROOT);
  ui_->AfterInput([this] { ui_->RunToIdle(); });
  EXPECT_FALSE(view.isGathering());
  EXPECT_FALSE(dialog_->shown());
  // Selected again because check answers for the current selection. It was 0 before and would be
  // nonzero after a full gathering, so 0 now means that the check was cut short.
  CvDaBrowser::holderOf(ext3)->Select();
  EXPECT_EQ(uint32_t(da_api_get(DaId::check)), 0u);
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(PropertySheet, ThePropertiesCommandNeedsACurrentObject) {
  CvDaProcessor processor(ui_->app(), browser_.get());
  auto* properties = new CvDaProperties(&processor);
  EXPECT_EQ(processor.getDaBrowser(), browser_.get());
  EXPECT_EQ(&processor.fsManager(), &processor.fsManager());
  // Stands in for the button that asks for its state and notes each command id sent back by
  // update.
  struct Sender : UiObject {
    UiResult onDefault(const UiMessage& message) override {
      if (message.type() == SEL_COMMAND) heard.push_back(message.id());
      return 1;
    }
    std::vector<UiMessageId> heard;
  } sender;
  properties->update(&sender, nullptr);
  EXPECT_THAT(sender.heard, ElementsAre(ID_DISABLE));
  EXPECT_EQ(properties->execute(nullptr), 1);  // nothing to show, nothing shown
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
  const CvDaBrowserItem item = Partition(1);
  browser_->setCurrent(&item, false, 0);
  properties->update(&sender, nullptr);
  // The list accumulates, so the first answer is still in it ahead of the new one.
  EXPECT_THAT(sender.heard, ElementsAre(ID_DISABLE, ID_ENABLE));
  // The dialog's banner shows the icon that the application makes of the named picture: three
  // states of 32 pixels, as every icon taken by name.
  UiIcon* icon = ui_->app()->getIconByName(u"icon_operation_show_properties_32.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getWidth(), 32);
  EXPECT_EQ(icon->getStateHeight(), 32);
}

TEST_F(PropertySheet, TheModelIsNotRebuiltWhileACommandRunsEvenWhenItThrows) {
  disks::EnableNotifications(true);  // refresh_prevent reads the number of holds
  ASSERT_EQ(uint32_t(da_api_get(DaId::refresh_prevent)), 0u);
  CvDaProcessor processor(ui_->app(), browser_.get());
  struct Throwing : CvDaOperation {
    using CvDaOperation::CvDaOperation;
    UiResult execute(void*) override {
      // Reads the number of holds from inside the running command, where exactly one is expected.
      seen = da_api_get(DaId::refresh_prevent);
      throw std::runtime_error("failed");
    }
    UiResult update(UiObject*, void*) override { return 1; }
    uint32_t seen = 0;
  };
  auto* operation = new Throwing(100, &processor);
  EXPECT_THROW(processor.executeOperation(*operation, nullptr), std::runtime_error);
  EXPECT_EQ(operation->seen, 1u);
  // The hold must be dropped while the exception unwinds; otherwise the count would stay at 1
  // after the failed command.
  EXPECT_EQ(uint32_t(da_api_get(DaId::refresh_prevent)), 0u);
  disks::DisableNotifications();
}

TEST_F(PropertySheet, TheBarMovesByTheClockOnlyTo89AndBackWithTheEngine) {
  CvDaPropertyView& view = OpenSheet(Partition(1));
  view.setProgress(88);
  // Calls the handler directly, so the result does not depend on real time: 88 becomes 89, and the
  // next tick changes nothing.
  view.onProgressTimer({});
  EXPECT_EQ(view.getProgress(), 89);
  view.onProgressTimer({});
  EXPECT_EQ(view.getProgress(), 89);
  view.onEngineProgress(1, 0);  // no total: the bar stays
  EXPECT_EQ(view.getProgress(), 89);
  // 1 of 4 is 25 percent, and the engine's figure replaces the 89 that the clock had reached.
  view.onEngineProgress(1, 4);
  EXPECT_EQ(view.getProgress(), 25);
  view.onEngineProgress(3, 4);
  // 3 of 4 would be 75, above the current 25, and the bar is expected to keep its place.
  EXPECT_EQ(view.getProgress(), 25);
}

}  // namespace

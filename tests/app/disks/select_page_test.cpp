/*
 * Tests the wizard page on which partitions are chosen, in its table and graph modes. The fixture
 * builds a wizard around the page and a shared browser; tests mark items in the browser, run the
 * UI to idle and then read the total label and the Next button. The page listens to the browser by
 * becoming its target, so it must pass notices on to the former target and give the place back
 * when it is left.
 */
#include "app/disks/select_page.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/da_processor.h"
#include "disks/holders/holder.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"

namespace {

constexpr uint32_t kButtons = WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL;

// Collects the window itself and its descendants of the given type, parents before children. The
// pointers are borrowed and end with the windows.
template <class Face>
std::vector<Face*> Find(UiWindow* window) {
  std::vector<Face*> found;
  if (auto* face = dynamic_cast<Face*>(window)) found.push_back(face);
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    for (Face* inner : Find<Face>(child)) found.push_back(inner);
  }
  return found;
}

class SelectPage : public testing::Test {
 protected:
  SelectPage() {
    da_api_init();
    machine_.AddDisk(support::kSampleDiskSize, support::SamplePartitions());
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
    ui_->Show();
    browser_ = CvDaBrowser::create(ui_->app());
  }
  ~SelectPage() override {
    // A test may have dropped its wizard already. What is left goes before the browser, which its
    // page listens to, and the UI comes last.
    if (wizard_) wizard_->destroy();
    wizard_.reset();
    browser_ = nullptr;
    ui_.reset();
  }

  CvWizardDaSelectPage& Start(uint32_t flags) {
    // A wizard that is still open must be destroyed before this assignment replaces it.
    wizard_ = std::make_unique<CvWizardDialog>(ui_->shell(), u"Мастер", nullptr, nullptr, nullptr,
                                               UiString(), UiString(), 0, kButtons,
                                               UiRectangle{0, 0, 640, 480});
    CvWizardPageRecord record;
    record.id = 1;
    record.title = u"Выбор разделов";
    describeDaSelectPage(record, browser_.get(), u"Выберите <bold>разделы</bold>.", flags, 0);
    wizard_->addPage(record);
    // A second page gives Next somewhere to go, so its state on the first page depends on the
    // page's own rule.
    CvWizardPageRecord last;
    last.id = 3;
    wizard_->addPage(last);
    wizard_->create();
    wizard_->show(PLACEMENT_SCREEN);
    ui_->RunToIdle();
    auto* page = dynamic_cast<CvWizardDaSelectPage*>(wizard_->currentPage());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  CvDaBrowserItem Partition(uint32_t number) {
    return CvDaBrowserItem(Query<DaProcessor::BrowserItem>(
        DaProcessor::CreatePartitionObject(machine_.Partition(0, number).Id())));
  }
  bool NextEnabled() { return wizard_->nextButton()->isEnabled(); }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
  std::unique_ptr<CvWizardDialog> wizard_;
};

TEST_F(SelectPage, TheTableModeLeavesNextAloneAndOffersPropertiesOnlyWithTheCommand) {
  CvWizardDaSelectPage& page = Start(0);
  ASSERT_NE(page.table(), nullptr);
  EXPECT_EQ(page.table()->viewStyle(), VIEW_STYLE_DETAILS);
  EXPECT_THAT(page.table()->offeredStyles(), testing::ElementsAre(VIEW_STYLE_DETAILS));
  EXPECT_EQ(page.totalLabel(), nullptr);
  // Two buttons without a handler for the properties command; the same page built further down
  // with one has three.
  EXPECT_EQ(Find<CvExplorerButton>(page.mainFrame()).size(), 2u);
  EXPECT_TRUE(NextEnabled());
  ui_->Screenshot("select_page_table");
  // The toolbar is made along with the page, so the page has to be built anew to show the effect
  // of the command.
  wizard_->destroy();
  wizard_.reset();

  auto processor = std::make_unique<CvDaProcessor>(ui_->app(), browser_.get());
  // The operation enters itself in the processor it is given, so the result of new is not kept.
  // This comes before the processor moves into the browser.
  new CvDaProperties(processor.get());
  browser_->setCommandHandler(std::move(processor));
  EXPECT_EQ(Find<CvExplorerButton>(Start(0).mainFrame()).size(), 3u);
}

TEST_F(SelectPage, TheTotalCountsWhatTheChosenPartitionsHoldAndNextFollowsTheChoice) {
  CvWizardDaSelectPage& page = Start(DASELECT_TOTAL);
  ASSERT_NE(page.totalLabel(), nullptr);
  EXPECT_FALSE(NextEnabled());
  EXPECT_EQ(page.totalLabel()->getText(), UiString(DaProcessor::FormatSize(0)));

  const CvDaBrowserItem fat = Partition(1);
  browser_->mark(CvBrowser::MARK_SELECTED, fat, true, true);
  // The label and the button follow the mark when the UI next runs, not within the call to mark.
  ui_->RunToIdle();
  const auto partition = Query<DaProcessor::Partition>(CvDaBrowser::holderOf(fat));
  // The total counts used bytes, size less free space, and not the size of the partition.
  const double used = partition->GetSizeBytes() - partition->GetFreeBytes();
  EXPECT_EQ(page.totalLabel()->getText(), UiString(DaProcessor::FormatSize(used)));
  EXPECT_TRUE(NextEnabled());

  browser_->mark(CvBrowser::MARK_SELECTED, fat, false, true);
  ui_->RunToIdle();
  EXPECT_FALSE(NextEnabled());

  // A disk is chosen, but holds no partition's data of its own.
  const CvDaBrowserItem disk(Query<DaProcessor::BrowserItem>(DaProcessor::FindDiskByNumber(1)));
  browser_->mark(CvBrowser::MARK_SELECTED, disk, true, true);
  ui_->RunToIdle();
  // Next asks whether something is chosen, not whether it adds to the total: here it is enabled
  // with a total of zero.
  EXPECT_TRUE(NextEnabled());
  EXPECT_EQ(page.totalLabel()->getText(), UiString(DaProcessor::FormatSize(0)));
}

TEST_F(SelectPage, TheGraphModeShowsTheMapTheTotalAndTheLegendInThisOrder) {
  CvWizardDaSelectPage& page = Start(DASELECT_GRAPH | DASELECT_TOTAL);
  EXPECT_EQ(page.table(), nullptr);
  std::vector<std::string> order;
  for (UiWindow* child = page.mainFrame()->getFirst(); child; child = child->getNext()) {
    if (!Find<CvDaGraphView>(child).empty()) order.push_back("map");
    // The legend has labels of its own, so a label counts as the total only in a child without
    // colour controls.
    if (!Find<UiLabel>(child).empty() && Find<CvDaColorControl>(child).empty()) {
      order.push_back("total");
    }
    // Five colour controls make up the legend; with another number no entry is added and the order
    // check fails.
    if (Find<CvDaColorControl>(child).size() == 5) order.push_back("legend");
  }
  EXPECT_THAT(order, testing::ElementsAre("map", "total", "legend"));
  const CvDaBrowserItem fat = Partition(1);
  browser_->mark(CvBrowser::MARK_SELECTED, fat, true, true);
  ui_->RunToIdle();
  ui_->Screenshot("select_page_graph");
}

TEST_F(SelectPage, TheBrowsersNoticesGoOnToWhoeverListenedBefore) {
  struct Listener : UiObject {
    UiResult onDefault(const UiMessage& message) override {
      // Checks the id as well: the notice must arrive under the listener's own 77, not the one the
      // page uses for itself.
      if (message.type() == SEL_CHANGED && message.id() == 77) ++heard;
      return 1;
    }
    int heard = 0;
  } listener;
  // Set before the page exists, because the page remembers the target it finds when it takes over.
  browser_->setTarget(&listener, 77);
  CvWizardDaSelectPage& page = Start(DASELECT_TOTAL);
  EXPECT_EQ(browser_->getTarget(), &page);
  const CvDaBrowserItem fat = Partition(1);
  browser_->mark(CvBrowser::MARK_SELECTED, fat, true, true);
  ui_->RunToIdle();
  EXPECT_GT(listener.heard, 0);
  // Leaving hands the browser back to the earlier listener, as the next check confirms.
  page.onLeaving();
  EXPECT_EQ(browser_->getTarget(), &listener);
  // The listener is local and dies before the fixture's browser, so the browser must not keep a
  // pointer to it.
  browser_->setTarget(nullptr, 0);
}

}  // namespace

/*
 * Checks the preview of a selected disk object: a pie chart of its space, with an info table, a
 * legend or a text beside it. The fixture starts the engine, a disk, the UI and a browser in that
 * order, and the tests hand items from that browser to the widgets. Expected slices are computed
 * afresh from the engine's sector counts, then compared with those of the chart. Passing null as
 * the item clears the chart and hides the preview.
 */
#include "app/disks/disk_preview.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "app/disks/da_browser.h"
#include "app/disks/da_color_control.h"
#include "app/disks/disk_pie_chart.h"
#include "disks/holders/holder.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"

namespace {

// The sample disk, with free space at its end.
class DiskPreview : public testing::Test {
 protected:
  DiskPreview() {
    da_api_init();
    // The disk is made 8 MiB larger than the sample partitions need, which leaves the free region
    // that the tests look for at its end.
    machine_.AddDisk(support::kSampleDiskSize + 8 * kMiB, support::SamplePartitions());
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
    ui_->Show();
    browser_ = CvDaBrowser::create(ui_->app());
  }
  // The browser reference is released while the application it was created from still exists.
  ~DiskPreview() override {
    browser_ = nullptr;
    ui_.reset();
  }

  // A null parent gives the top level, the disks. The items are clones owned by the returned
  // vector, so they stay usable after the walk has moved on or ended. A missing iterator gives an
  // empty vector.
  std::vector<std::unique_ptr<CvBrowserItem>> Children(const CvBrowserItem* parent) {
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    for (auto walk = browser_->createIterator(parent); walk && walk->isValid(); walk->next()) {
      items.push_back(walk->current()->clone());
    }
    return items;
  }
  static CvDaBrowserItem ItemOf(Processor::AutoRef<DaProcessor::Holder> holder) {
    return CvDaBrowserItem(Query<DaProcessor::BrowserItem>(holder));
  }
  CvDaBrowserItem Partition(uint32_t number) {
    return ItemOf(DaProcessor::CreatePartitionObject(machine_.Partition(0, number).Id()));
  }
  // A cell that is no label becomes "*" instead of being skipped, so indexes into the result match
  // the places in the matrix.
  static std::vector<std::string> Cells(UiMatrix& matrix) {
    std::vector<std::string> cells;
    for (UiWindow* cell = matrix.getFirst(); cell; cell = cell->getNext()) {
      auto* label = dynamic_cast<UiLabel*>(cell);
      cells.push_back(label ? label->getText().toUtf8() : "*");
    }
    return cells;
  }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
};

TEST_F(DiskPreview, APartitionsPieShowsItsFreeShare) {
  // The fixture has already shown the shell, so a widget added now is created by hand.
  auto* chart = new CvDaDiskGraphView(ui_->shell(), browser_.get(), 0);
  chart->create();
  const CvDaBrowserItem item = Partition(1);
  chart->showItem(&item);
  const auto partition = Query<DaProcessor::Partition>(CvDaBrowser::holderOf(item));
  const uint64_t n = partition->GetSectorCount(), f = partition->GetFreeSectors();
  EXPECT_EQ(chart->base_color.value(), CvDaDiskGraphView::kUsedColor);
  ASSERT_EQ(chart->slices().size(), 1u);
  // The circle has 360 x 64 = 23040 units and the share is rounded up. With 204800 sectors, half
  // of them free, the slice is 11520; with a single free sector it is still 1, not 0. The 64-bit
  // counts keep the product from overflowing.
  EXPECT_EQ(chart->slices()[0].extent, int32_t((f * 23040 + n - 1) / n));
  EXPECT_EQ(chart->slices()[0].color, CvDaDiskGraphView::kFreeColor);

  const auto disks = Children(nullptr);
  ASSERT_FALSE(disks.empty());
  chart->showItem(disks[0].get());
  const auto regions = Children(disks[0].get());
  const auto disk = Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*disks[0]));
  std::vector<CvPieChart::Slice> expected;
  for (const auto& region : regions) {
    const auto space = Query<DaProcessor::DiskSpace>(CvDaBrowser::holderOf(*region));
    ASSERT_TRUE(space);
    // Each region gets one degree (64 units) on top of its share, and the fraction is cut off. A
    // quarter of the disk gives 5760 + 64 = 5824.
    const double degrees =
        double(space->GetSectorCount()) * 360 * 64 / double(disk->GetSectorCount()) + 64;
    expected.push_back({int32_t(degrees), browser_->itemColor(*region)});
  }
  ASSERT_EQ(chart->slices().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(chart->slices()[i].extent, expected[i].extent);
    EXPECT_EQ(chart->slices()[i].color, expected[i].color);
  }
  EXPECT_EQ(chart->base_color.value(), CvDaBrowser::getColor(CvDaBrowser::COLOR_UNALLOC));

  // The same item again changes nothing; a colour change rebuilds the slices in the new colour.
  chart->showItem(disks[0].get());
  EXPECT_EQ(chart->slices().size(), expected.size());
  // The colours are static and shared, so the old value is kept and put back below, or later tests
  // would see the changed one.
  const UiColor primary = CvDaBrowser::getColor(CvDaBrowser::COLOR_PRIMARY);
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, 0xFF123456);
  ui_->RunToIdle();
  EXPECT_THAT(chart->slices(),
              testing::Contains(testing::Field(&CvPieChart::Slice::color, UiColor(0xFF123456))));
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, primary);
  chart->showItem(nullptr);
  EXPECT_TRUE(chart->slices().empty());
  EXPECT_EQ(chart->shownItem(), nullptr);
}

TEST_F(DiskPreview, TheInfoFollowsTheKindOfObject) {
  auto* preview = new CvDaPreview(ui_->shell(), browser_.get());
  preview->create();
  const CvDaBrowserItem partition = Partition(1);
  preview->setItem(&partition);
  ui_->RunToIdle();
  EXPECT_TRUE(preview->shown());
  EXPECT_TRUE(preview->infoFrame()->shown());
  const std::vector<std::string> cells = Cells(*preview->infoMatrix());
  // Three rows of three cells, read row by row: the captions are at 1, 4 and 7, each followed by
  // its value.
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[1], "Занято:");
  EXPECT_EQ(cells[4], "Свободно:");
  EXPECT_EQ(cells[7], "Всего:");
  EXPECT_EQ(cells[8], "100 Мб");
  // Items are compared by what they stand for, not by address.
  EXPECT_EQ(preview->chart()->shownItem()->relation(partition), REL_SAME);

  const auto disks = Children(nullptr);
  const auto regions = Children(disks[0].get());
  // This points into the vector of regions, which has to live as long as the pointer is used.
  const CvBrowserItem* free = regions.back().get();
  ASSERT_TRUE(CvDaBrowser::isFreeSpace(*free));
  preview->setItem(free);
  EXPECT_FALSE(preview->infoFrame()->shown());
  EXPECT_TRUE(preview->textView()->shown());

  preview->setItem(disks[0].get());
  EXPECT_TRUE(preview->infoFrame()->shown());
  EXPECT_EQ(preview->infoMatrix()->getNumColumns(), 1);
  std::vector<int> legend;
  for (UiWindow* row = preview->infoMatrix()->getFirst(); row; row = row->getNext()) {
    // The cast to a reference throws if a legend row is of another type.
    legend.push_back(dynamic_cast<CvDaColorControl&>(*row).kind());
  }
  // Both the set of colours and their order are fixed.
  EXPECT_THAT(legend, testing::ElementsAre(CvDaBrowser::COLOR_PRIMARY, CvDaBrowser::COLOR_LOGICAL,
                                           CvDaBrowser::COLOR_UNALLOC, CvDaBrowser::COLOR_VOLUME,
                                           CvDaBrowser::COLOR_UNSUPPORTED));
  ui_->RunToIdle();
  ui_->Screenshot("preview_disk");

  preview->setItem(nullptr);
  EXPECT_FALSE(preview->shown());
  EXPECT_EQ(preview->chart()->shownItem(), nullptr);
}

}  // namespace

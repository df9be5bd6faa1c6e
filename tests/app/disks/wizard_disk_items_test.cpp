/*
 * Runs the disk items of the wizard in a real shell over a sample disk and compares what their
 * controls hold with the engine's properties. The usual path is to build an item, give it to Make,
 * choose a partition with Select, and then call refresh, which brings the control in line with the
 * engine. The choice of partition and the other properties live in the engine, not in the item, so
 * a change made through da_api_set reaches the control only at that refresh. The tests look at the
 * finished controls, and the schedule's test also checks that the disk was not written.
 */
#include "app/disks/wizard_disk_items.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "app/disks/da_browser.h"
#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/resizer.h"
#include "app/disks/size_spinners.h"
#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_layout.h"
#include "gui/richtext/text_view.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"

namespace {

using testing::HasSubstr;

class WizardDiskItems : public testing::Test {
 protected:
  WizardDiskItems() {
    da_api_init();
    disk_ = &machine_.AddDisk(support::kSampleDiskSize, support::SamplePartitions());
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
    ui_->Show();
  }
  // The items are locals of the test bodies, so they are gone before the shell that holds their
  // windows; the machine outlasts both.
  ~WizardDiskItems() override { ui_.reset(); }

  // The item's control may sit inside other windows, so the climb finds the shell's direct child
  // and creates the whole branch from there. The control must be a descendant of the shell, as the
  // loop has no other end.
  void Make(CvWizardBaseSubitem& item) {
    item.createControl(ui_->shell(), nullptr, 0);
    UiWindow* top = item.control();
    while (top->getParent() != ui_->shell()) top = top->getParent();
    top->create();
    ui_->RunToIdle();
  }
  void Select(uint32_t number) { da_api_set(DaId::id, machine_.Partition(0, number).Id()); }
  // Reads the laid-out text, not the source given to the view, so markup that was interpreted
  // would be missing from it.
  static std::string Shown(CvTextView& view) {
    CvTextLayout& layout = view.textLayout();
    return layout.textOf(0, layout.textLength()).toUtf8();
  }

  support::TestMachine machine_;
  // Points into machine_, which owns the device.
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
};

TEST_F(WizardDiskItems, TheLabelFieldIsAsLongAsTheFileSystemAllows) {
  // Twenty letters: they fit the 32 of NTFS and exceed the 11 of FAT32. The item keeps the address
  // of this string, which therefore has to outlive it.
  UiString label(u"ABCDEFGHIJKLMNOPQRST");
  CvWizardDALabel item(&label, u"Метка", 0);
  Make(item);
  auto* field = static_cast<UiTextField*>(item.control());
  Select(2);  // NTFS
  item.refresh();
  EXPECT_EQ(field->getColumns(), 32);
  EXPECT_EQ(field->getText(), label);
  EXPECT_EQ(label.length(), 20);
  // The cut is made in the caller's string as well as in the field. The limits are tried from
  // longest to shortest because a label once cut does not grow back.
  Select(1);  // FAT32
  item.refresh();
  EXPECT_EQ(label, UiString(u"ABCDEFGHIJK"));
  EXPECT_EQ(field->getColumns(), 11);
  EXPECT_EQ(field->getText(), label);
  Select(6);  // swap has no label
  item.refresh();
  EXPECT_TRUE(label.empty());
  EXPECT_EQ(field->getColumns(), 0);
}

TEST_F(WizardDiskItems, TheScheduleListsThePendingOperationsWithLabelsAsTheyStand) {
  CvWizardDASchedule item(LAYOUT_FILL, false);
  Make(item);
  item.refresh();
  EXPECT_EQ(Shown(*item.view()), "");

  da_api_set(DaId::tmp, 0u);
  da_api_set(DaId::op_mark, "MARK");
  Select(1);
  da_set_volume_label(u"<b>X</b>");
  da_api_set(DaId::tmp, 1u);
  item.refresh();
  // Had the label been taken as markup, the layout would hold only the X between the quotes.
  EXPECT_THAT(Shown(*item.view()), HasSubstr("\"<b>X</b>\""));
  ui_->RunToIdle();
  ui_->Screenshot("wizard_schedule");
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(WizardDiskItems, TheNumberItemsMakeEngineSpinnersAndHandTheirBitsOn) {
  Select(1);
  da_api_set(DaId::context);
  CvWizardDANumber size(DaId::size, DaId::full_size, u"Размер", SPINNER_SIZE, 12);
  CvWizardDAFreeBefore before(u"До", SPINNER_SIZE);
  CvWizardDAFreeAfter after(u"После", SPINNER_SIZE, 30);
  for (CvWizardBaseSubitem* item :
       std::initializer_list<CvWizardBaseSubitem*>{&size, &before, &after}) {
    Make(*item);
  }
  EXPECT_EQ(size.spinner()->setProperty(), DaId::size);
  EXPECT_EQ(size.spinner()->getField()->getColumns(), 12);
  EXPECT_NE(dynamic_cast<CvSpinnerDAFreeBefore*>(before.spinner()), nullptr);
  EXPECT_NE(dynamic_cast<CvSpinnerDAFreeAfter*>(after.spinner()), nullptr);
  // The 30 given to this item does not become the width of its field, as the 12 of the size item
  // does.
  EXPECT_EQ(after.spinner()->getField()->getColumns(), 10);
  // Not a number, so the refresh has to replace it with the spinner's formatted value.
  size.spinner()->getField()->setText(u"x");
  size.refresh();
  EXPECT_EQ(size.spinner()->getField()->getText(),
            size.spinner()->formatValue(size.spinner()->getValue()));
  EXPECT_TRUE(size.store(nullptr));
}

TEST_F(WizardDiskItems, TheResizerIsReadAgainAtEveryLoad) {
  Select(1);
  da_api_set(DaId::context);
  CvWizardDaResizer item(FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_RIGHT_HANDLE | LAYOUT_FILL_X);
  Make(item);
  CvDaResizer& resizer = *item.resizer();
  resizer.processPendingChanges(CvBrowser::UPDATE_ROOT);
  // Changes the size in the engine after the resizer has loaded, so only a second reading can show
  // it.
  da_api_set(DaId::size, da_api_get(DaId::minimum));
  item.refresh();  // no bits of its own
  EXPECT_EQ(resizer.getEnd() - resizer.getStart(), uint32_t(da_api_get(DaId::full_size)));
  // Shows that full_size followed the new size; otherwise the check above could pass on the old
  // extent.
  EXPECT_EQ(uint32_t(da_api_get(DaId::full_size)), uint32_t(da_api_get(DaId::minimum)));
}

TEST_F(WizardDiskItems, TheViewItemsShowTheirBrowsersDisks) {
  auto browser = CvDaBrowser::create(ui_->app());
  CvWizardDaPartitionList partitions(browser, LAYOUT_FILL | CvDaPartitionList::DALIST_RECURSIVE);
  CvWizardDaDiskList disks(browser, LAYOUT_FILL);
  CvWizardDaGraphView map(browser, LAYOUT_FILL_X);
  CvWizardDaColorPanel legend(browser, 0);
  for (CvWizardBaseSubitem* item :
       std::initializer_list<CvWizardBaseSubitem*>{&partitions, &disks, &map, &legend}) {
    Make(*item);
    EXPECT_TRUE(item->store(nullptr));
  }
  auto& table = dynamic_cast<CvDaPartitionList&>(*partitions.control());
  EXPECT_EQ(table.sortColumn(), 3);
  EXPECT_THAT(table.offeredStyles(), testing::ElementsAre(VIEW_STYLE_DETAILS));
  EXPECT_THAT(dynamic_cast<CvDaDiskList&>(*disks.control()).offeredStyles(),
              testing::ElementsAre(VIEW_STYLE_DETAILS));
  EXPECT_NE(dynamic_cast<CvDaGraphView*>(map.control()), nullptr);
  std::vector<int> kinds;
  // Walks the rows in sibling order, so the order of the legend is checked too; a child of another
  // class makes the reference cast throw and fails the test.
  for (UiWindow* row = static_cast<UiComposite*>(legend.control())->getFirst(); row;
       row = row->getNext()) {
    kinds.push_back(dynamic_cast<CvDaColorControl&>(*row).kind());
  }
  EXPECT_THAT(kinds, testing::ElementsAre(CvDaBrowser::COLOR_PRIMARY, CvDaBrowser::COLOR_LOGICAL,
                                          CvDaBrowser::COLOR_UNALLOC, CvDaBrowser::COLOR_VOLUME,
                                          CvDaBrowser::COLOR_UNSUPPORTED));
  // These windows go here, before the local browser and items they were made from, instead of with
  // the shell in the fixture's destructor.
  for (CvWizardBaseSubitem* item :
       std::initializer_list<CvWizardBaseSubitem*>{&partitions, &disks, &map, &legend}) {
    UiWindow* top = item->control();
    while (top->getParent() != ui_->shell()) top = top->getParent();
    top->destroy();
    delete top;
  }
}

}  // namespace

// The list of an archive's points given no archive: the points of the image whose computer the
// engine has open, without a map.
#include <gmock/gmock.h>

#include "app/disks/da_graph_view.h"
#include "app/shell/archive_opener.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/pits_list.h"
#include "archive_machine.h"
#include "engine/core/da_api.h"
#include "gui/richtext/text_view.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/backup/backup_place.h"
#include "product_ui.h"
#include "support/ui/test_ui.h"

namespace wizards_test {
namespace {

constexpr int64_t kFirstDay = 1'709'283'600'000;
constexpr int64_t kDay = 86'400'000;

// Makes an image with two points, opens it in the engine and shows the list on a wizard page.
// Because the list gets no archive, the engine's selection is its only source.
TEST(PitsListWithoutArchive, ListsThePointsTheEngineHasOpenAndHidesTheMap) {
  ArchiveMachine archives({{"docs/a.txt", {1}}});
  support::TestUi ui(wizards_test::ProductUiOptions());
  const std::string options = "<options " + kVaultOptions;
  const std::string backups[] = {options + R"( description="Первый"/>)",
                                 options + R"( incremental="true"/>)"};
  int day = 0;
  for (const std::string& more : backups) {
    ui.clock().SetUnixTimeMs(kFirstDay + day++ * kDay);
    ASSERT_TRUE(archives.BackUp(Vault() + kDiskSource + more));
  }
  const auto place = DaProcessor::FindKeepvaultPlace();
  ASSERT_TRUE(place && place->GetDir());
  ImageArchiveOpener opener(QuillonApp::of(ui.app()));
  ASSERT_TRUE(opener.open(*place->GetDir(), u"AAA.SVB"));
  // Read after the image is opened: the list must leave exactly this selection behind, which the
  // end of the test checks.
  const uint32_t computer = da_api_get(DaId::computer).As<uint32_t>();

  // Starts as nil, so the choice of the newest point comes from the list and not from a given
  // value.
  Uuid value = {};
  auto* item = new CvWizardPitsList(&value, nullptr, {}, LAYOUT_FILL);
  auto* row = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  // The item hangs below the row, which becomes the root of the page; the pointer is kept to reach
  // the control once the wizard has made it.
  row->addSubitem(item);
  CvWizardPageRecord record;
  record.id = 0;
  record.rootItem = row;
  CvWizardDialog wizard(ui.shell(), u"Мастер", nullptr, nullptr, nullptr, {}, {}, 0,
                        WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL, {10, 10, 760, 520});
  wizard.addPage(record);
  ui.Show();
  wizard.create();
  wizard.show(PLACEMENT_SCREEN);
  ui.RunToIdle();
  // The control is fetched only after the wizard has been created and shown.
  auto* list = dynamic_cast<CvPitsList*>(item->control());
  ASSERT_NE(list, nullptr);
  ui.Screenshot("pits-list-engine");
  ASSERT_EQ(list->diskPits().size(), 2u);
  EXPECT_EQ(UiString(list->diskPits()[0].description.View()).toUtf8(), "Первый");
  // The map is hidden through its parent window, so that is the one to ask.
  EXPECT_FALSE(list->diskMap()->getParent()->shown());
  // The newest is offered, and the page takes it; the engine keeps its computer.
  Uuid chosen;
  ASSERT_TRUE(list->getSelectedPit(chosen));
  EXPECT_EQ(chosen, list->diskPits().back().id);
  // The second backup was the incremental one, so its mode in the details shows that the newest
  // point is described.
  EXPECT_THAT(UiString(list->details()->textLayout().text()).toUtf8(),
              testing::HasSubstr("Инкрементный"));
  // True reports that the value changed, here from nil to the chosen point.
  EXPECT_TRUE(item->store(&value));
  EXPECT_EQ(value, chosen);
  EXPECT_EQ(da_api_get(DaId::computer).As<uint32_t>(), computer);
  wizard.destroy();
}

}  // namespace
}  // namespace wizards_test

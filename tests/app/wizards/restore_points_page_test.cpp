// The restore wizard's page of points in time over a file archive of two points: the first disk
// holds C:\f.svb, made by the script program of the second disk's D:\docs twice, the second time
// as an increment described with markup.
#include <gmock/gmock.h>

#include "app/disks/da_graph_view.h"
#include "app/wizards/pits_list.h"
#include "app/wizards/restore_wizard.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/richtext/text_view.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using testing::HasSubstr;
using wizards_test::FindIn;

// The details as the user reads them.
std::string Details(CvPitsList& list) {
  return UiString(list.details()->textLayout().text()).toUtf8();
}

// The heading of each entry's group, in list order.
std::vector<std::string> Groups(CvPitsList& list) {
  std::vector<std::string> headings;
  for (CvIconItem* row = list.list()->findFirst(); row; row = list.list()->findNext()) {
    auto* group = dynamic_cast<CvIconGroup*>(row->getParent());
    headings.push_back(group ? group->title().toUtf8() : std::string());
  }
  return headings;
}

class FilePointsTest : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  FilePointsTest() : WizardFixture("restore_points_") {
    const support::Path folder = machine_.scratch().path();
    const support::Path archives = folder / "archives.img";
    const support::Path source = folder / "source.img";
    support::MakeDisk(archives, 65 * kMiB, 0x5EED2101,
                      {{{2048, 64 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
    support::MakeDisk(source, 17 * kMiB + kMiB, 0x5EED2102,
                      {{{2048, 16 * kMiB / 512, 0x06},
                        support::VolumeType::kFat16,
                        {{"docs/plan.txt", Bytes(7000, 0x5A)}}}});
    const support::Path script = folder / "files.xml";
    for (const char* options :
         {"", "<options incremental='true' description='&lt;b&gt;вторая&lt;/b&gt;'/>"}) {
      support::WriteFile(
          script, TextBytes(std::string("<backup><archive><file>C:\\f.svb</file>"
                                        "</archive>") +
                            options + "<files><include>D:\\docs</include></files></backup>"));
      const support::CommandResult made =
          support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives, "--disk-ro",
                               source, "run", script});
      EXPECT_EQ(made.status, 0) << made.err;
    }
    machine_.Attach(archives);
    machine_.Attach(source);
    OpenUi();
  }
};

TEST_F(FilePointsTest, ListsThePointsUnderFileArchivesWithoutAMapAndDescribesTheChosenOne) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\f.svb");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  Shot("files");
  auto* list = FindIn<CvPitsList>(wizard_.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->filePits().size(), 2u);
  EXPECT_TRUE(list->diskPits().empty());
  EXPECT_THAT(Groups(*list), testing::ElementsAre("Файловые архивы", "Файловые архивы"));
  EXPECT_FALSE(list->diskMap()->getParent()->shown());
  // The newest is offered; its description is the user's text, markup shown as it stands.
  Uuid chosen;
  ASSERT_TRUE(list->getSelectedPit(chosen));
  EXPECT_EQ(chosen, list->filePits().back().id);
  const std::string details = Details(*list);
  EXPECT_THAT(details, HasSubstr("Инкрементный"));
  EXPECT_THAT(details, HasSubstr("<b>вторая</b>"));
  // The full one chosen: its mode, and the note that it has no description.
  const Uuid full = list->filePits().front().id;
  list->setChosenPoint(full);
  Settle();
  EXPECT_THAT(Details(*list), HasSubstr("Полный"));
  EXPECT_THAT(Details(*list), HasSubstr("Этот архив не содержит описания."));
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->pointInTime(), full);
  EXPECT_NE(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
}

}  // namespace

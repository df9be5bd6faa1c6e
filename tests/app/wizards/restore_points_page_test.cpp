// The restore wizard's page of points in time over a file archive of two points: the first disk
// holds C:\f.svb, made by the script program of the second disk's D:\docs twice, the second time
// as an increment described with markup.
#include <gmock/gmock.h>

#include "app/disks/da_graph_view.h"
#include "app/wizards/backup_file_preview.h"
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
using testing::Not;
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

// Makes in `folder` a disk of archives, archives.img, with one FAT32 volume, C:, and a source disk,
// source.img, whose FAT16 volume, D:, holds one file; then backs up D:\\docs into C:\\`name`, once
// for each of the options given, which stand in the script beside its archive.
void MakeFileArchive(const support::Path& folder, uint32_t signature, const std::string& name,
                     std::initializer_list<const char*> runs) {
  const support::Path archives = folder / "archives.img";
  const support::Path source = folder / "source.img";
  support::MakeDisk(archives, 65 * kMiB, signature,
                    {{{2048, 64 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
  support::MakeDisk(source, 17 * kMiB + kMiB, signature + 1,
                    {{{2048, 16 * kMiB / 512, 0x06},
                      support::VolumeType::kFat16,
                      {{"docs/plan.txt", Bytes(7000, 0x5A)}}}});
  const support::Path script = folder / "files.xml";
  for (const char* options : runs) {
    support::WriteFile(
        script, TextBytes("<backup><archive><file>C:\\" + name + "</file></archive>" + options +
                          "<files><include>D:\\docs</include></files></backup>"));
    const support::CommandResult made =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives, "--disk-ro",
                             source, "run", script});
    EXPECT_EQ(made.status, 0) << made.err;
  }
}

class FilePointsTest : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  FilePointsTest() : WizardFixture("restore_points_") {
    const support::Path folder = machine_.scratch().path();
    MakeFileArchive(folder, 0x5EED2101, "f.svb",
                    {"", "<options incremental='true' description='&lt;b&gt;вторая&lt;/b&gt;'/>"});
    machine_.Attach(folder / "archives.img");
    machine_.Attach(folder / "source.img");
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

// A split file archive of three points, C:\s.svb, whose second point's volume is gone. Each point
// holds its whole tree, and the third keeps the first one's data of its unchanged file: it needs
// no byte of that volume.
class LostPointsTest : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  LostPointsTest() : WizardFixture("restore_lost_points_") {
    const support::Path folder = machine_.scratch().path();
    const support::Path archives = folder / "archives.img";
    const support::Path source = folder / "source.img";
    MakeFileArchive(folder, 0x5EED2103, "s.svb",
                    {"<options split='1000000'/>", "<options incremental='true'/>",
                     "<options incremental='true'/>"});
    const support::CommandResult removed = support::RunCommand(
        {"mdel", "-i", archives.string() + "@@" + std::to_string(kMiB), "::/s2.svb"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    machine_.Attach(archives);
    machine_.Attach(source);
    OpenUi();
  }
};

// Every point is listed, and the newest, which needs no missing file, is offered as the latest
// without a word of that file.
TEST_F(LostPointsTest, ListsEveryPointAndOffersTheNewestThatNeedsNoMissingFile) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\s.svb");
  auto* preview = FindIn<CvBackupFilePreview>(wizard_->currentPage()->getFrame());
  ASSERT_NE(preview, nullptr);
  EXPECT_THAT(UiString(preview->textView()->textLayout().text()).toUtf8(),
              Not(HasSubstr("s2.svb")));
  Shot("lost_preview");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  auto* list = FindIn<CvPitsList>(wizard_.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->filePits().size(), 3u);
  Uuid chosen;
  ASSERT_TRUE(list->getSelectedPit(chosen));
  EXPECT_EQ(chosen, list->filePits().back().id);
  Shot("lost");
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->pointInTime(), chosen);
  EXPECT_NE(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
}

// The second point, whose header and list of entries lie in the missing volume, is marked in its
// row and its details with the reason, as the listing names it, and Next stays off for it: the
// window never asks for that file. The others are restorable and not marked.
TEST_F(LostPointsTest, MarksThePointThatNeedsTheMissingFileAndKeepsNextOff) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\s.svb");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  auto* list = FindIn<CvPitsList>(wizard_.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->filePits().size(), 3u);
  const std::string reason = "Эту копию восстановить нельзя: Том архива s2.svb не найден.";
  std::vector<std::string> rows;
  for (CvIconItem* row = list->list()->findFirst(); row; row = list->list()->findNext()) {
    rows.push_back(row->getCellText(CvIconItem::kLabelKey).toUtf8());
  }
  ASSERT_EQ(rows.size(), 3u);
  for (size_t at = 0; at < rows.size(); ++at) {
    EXPECT_EQ(rows[at].ends_with(" (недоступна)"), at == 1) << rows[at];
  }

  const Uuid lost = list->filePits()[1].id;
  list->setChosenPoint(lost);
  Settle();
  EXPECT_EQ(wizard_->pointInTime(), lost);
  EXPECT_THAT(Details(*list), HasSubstr(reason));
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  Shot("lost_marked");
  Press(Key::kEnter);
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);

  // The first needs only its own file.
  list->setChosenPoint(list->filePits().front().id);
  Settle();
  EXPECT_THAT(Details(*list), Not(HasSubstr("восстановить нельзя")));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
}

}  // namespace

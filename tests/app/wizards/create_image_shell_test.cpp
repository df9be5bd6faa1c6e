// The create-image wizard's own frame around the backup pages: its name, title and help, the
// welcome page unless it is embedded, and the summary that is always its last page.
#include <gmock/gmock.h>

#include "app/wizards/create_image_wizard.h"
#include "gui/wizard/page_items.h"
#include "wizard_test_fixture.h"

namespace {

// Each test runs twice, with the parameter saying whether the wizard is embedded. The fixture only
// prepares the disk and the window; the test starts the wizard itself, because its options depend
// on the parameter.
class CreateImageShell : public wizards_test::WizardFixture<CvCreateImageWizard>,
                         public testing::WithParamInterface<bool> {
 protected:
  CreateImageShell() : WizardFixture("create_image_shell_") {
    // One FAT16 partition without files: 40960 sectors of 512 bytes from sector 2048 make 20 MiB,
    // ending 21 MiB into the 32 MiB disk.
    machine_.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, support::VolumeType::kFat16, {}}});
    OpenUi();
  }
};

TEST_P(CreateImageShell, GreetsOnlyWhenOnItsOwnAndEndsOnTheSummary) {
  const bool embedded = GetParam();
  // The two runs differ in this one flag alone, so any difference between their pages comes from
  // it.
  const uint32_t options =
      CvCreateImageWizard::kShellOptions | (embedded ? SUBWIZARD_NOT_STANDALONE : 0);
  Start(std::make_unique<CvCreateImageWizard>(ui_->shell(), options));
  EXPECT_EQ(wizard_->getName().toUtf8(), "CreateImageWizard");
  EXPECT_EQ(wizard_->getTitle().toUtf8(), "Мастер резервного копирования");
  EXPECT_EQ(wizard_->getHelpTopic(), 100009);
  const CvWizardPageRecord* welcome = wizard_->findPage(CvCreateImageWizard::kWelcomePage);
  if (embedded) {
    EXPECT_EQ(welcome, nullptr);
    // Without a welcome page the wizard opens straight on the choice of what to back up.
    EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKindPage);
  } else {
    // An ASSERT, since the flags are read through this pointer next.
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->flags, 0x20003u);
    EXPECT_EQ(wizard_->getCurrent(), CvCreateImageWizard::kWelcomePage);
    Shot("welcome");
    EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()),
                testing::HasSubstr("Вас приветствует Мастер резервного копирования!"));
  }
  const CvWizardPageRecord* summary = wizard_->findPage(kSummaryPage);
  ASSERT_NE(summary, nullptr);
  ASSERT_NE(summary->rootItem, nullptr);
  EXPECT_EQ(summary->rootItem->title().toUtf8(),
            "Подготовка создания архива данных завершена. Ниже приведен список планируемых "
            "операций.");
  // Pages follow the order of their ids, so no page can come after the one with the highest.
  EXPECT_EQ(wizard_->getMaxPageId(), kSummaryPage);
}

INSTANTIATE_TEST_SUITE_P(Options, CreateImageShell, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Embedded" : "OnItsOwn");
                         });

}  // namespace

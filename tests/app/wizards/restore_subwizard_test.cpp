// The restore subwizard's pages by its options, and those that the main window's wizard puts in
// their place.
#include <gmock/gmock.h>

#include "app/wizards/restore_wizard.h"
#include "gui/browser/check_iterator.h"
#include "gui/browser/simple_browser_item.h"
#include "gui/wizard/page_record.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "wizard_test_fixture.h"

namespace {

// Each test starts from one attached disk whose FAT16 volume holds both docs/a.txt and a file
// archive of it, made by a script run. The test then passes Open the wizard it wants and checks
// which page records findPage returns, their flags and the current page. RowsBrowser, further
// down, needs only the UI of this fixture.
class RestorePagesTest : public wizards_test::WizardFixture<CvRestoreSubwizard> {
 protected:
  RestorePagesTest() : WizardFixture("restore_pages_") {
    const support::Path disk = scratch_ / "disk.img";
    // The partition starts at sector 2048 and takes 20 MiB / 512 = 40960 sectors, so it ends at 21
    // MiB, inside the 24 MiB image.
    support::MakeDisk(disk, 24 * kMiB, 0x5EED3101,
                      {{{2048, 20 * kMiB / 512, 0x06},
                        support::VolumeType::kFat16,
                        {{"docs/a.txt", Bytes(300, 0x41)}}}});
    // f.svb holds the files of C:\docs.
    const support::CommandResult made =
        wizards_test::RunScriptProgram(scratch_ / "files.xml",
                                       "<backup><archive><file>C:\\f.svb</file></archive>"
                                       "<files><include>C:\\docs</include></files></backup>",
                                       {"--disk", disk});
    // ASSERT_EQ cannot be used in a constructor, since it returns from the function. A failed
    // backup is therefore only recorded here, with the program's error text, and the setup goes
    // on.
    EXPECT_EQ(made.status, 0) << made.err;
    // Attached only after the script run, which writes f.svb into this same image.
    machine_.Attach(disk);
    OpenUi();
  }
  // The wizard was built on the shell of ui_, so it is closed before the app and ui_ go. scratch_,
  // with the disk image, outlives this body.
  ~RestorePagesTest() override {
    CloseWizard();
    app().destroy();
    ui_.reset();
  }
  void Open(std::unique_ptr<CvRestoreSubwizard> wizard) { Start(std::move(wizard)); }

  support::ScratchDir scratch_;
};

TEST_F(RestorePagesTest, OnItsOwnTheSubwizardGreetsAndSumsUpWithItsOwnPages) {
  Open(std::make_unique<CvRestoreSubwizard>(ui_->shell(), CvRestoreImageWizard::kShellOptions));
  const CvWizardPageRecord* welcome = wizard_->findPage(CvRestoreSubwizard::kWelcomePage);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->flags, 0x20001u);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kWelcomePage);
  const CvWizardPageRecord* summary = wizard_->findPage(kSummaryPage);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->flags, 0x11u);
  EXPECT_EQ(summary->helpContext, 100190);
  // Files back to their place, past the option pages, to the summary.
  Press(platform::Key::kEnter);
  Choose(u"C:\\f.svb");
  // The number of option pages isn't fixed here. The bound of 8 ends the loop if a page refuses to
  // move on, and the assertion after it then fails instead of the test hanging.
  for (int page = 0; page < 8 && wizard_->getCurrent() != kSummaryPage; ++page) {
    Press(platform::Key::kEnter);
  }
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary");
  // Only the current page's frame is read, so text elsewhere in the wizard can't satisfy the
  // checks.
  const std::string shown = wizards_test::AllTextIn(wizard_->currentRecord()->frame);
  EXPECT_THAT(shown, testing::HasSubstr("Подготовка восстановления данных из архива завершена"));
  EXPECT_THAT(shown, testing::HasSubstr("Нажмите Приступить, чтобы начать операцию."));
}

TEST_F(RestorePagesTest, WithoutWelcomeTheArchiveComesFirstAndWithoutDetailsNoSummary) {
  Open(std::make_unique<CvRestoreSubwizard>(ui_->shell(), CvRestoreImageWizard::kShellOptions |
                                                              SUBWIZARD_NOT_STANDALONE |
                                                              SUBWIZARD_NO_DETAILS));
  // A page that the options leave out has no record at all, so findPage gives null.
  EXPECT_EQ(wizard_->findPage(CvRestoreSubwizard::kWelcomePage), nullptr);
  EXPECT_EQ(wizard_->findPage(kSummaryPage), nullptr);
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
}

TEST_F(RestorePagesTest, TheMainWindowsWizardShowsItsOwnWelcomeAndSummary) {
  Open(std::make_unique<CvRestoreImageWizard>(ui_->shell()));
  const CvWizardPageRecord* welcome = wizard_->findPage(CvRestoreSubwizard::kWelcomePage);
  ASSERT_NE(welcome, nullptr);
  // The subwizard's own welcome page has 0x20001. The extra bit 0x2 tells that another record
  // stands under the same page id.
  EXPECT_EQ(welcome->flags, 0x20003u);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kWelcomePage);
  Shot("welcome");
  EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()),
              testing::HasSubstr("Вас приветствует мастер восстановления данных"));
  const CvWizardPageRecord* summary = wizard_->findPage(kSummaryPage);
  ASSERT_NE(summary, nullptr);
  // 0x11 is what the subwizard's own summary has, so any other value shows that the page was
  // replaced.
  EXPECT_NE(summary->flags, 0x11u);
}

// A browser whose root holds rows that are no file items.
class RowsBrowser : public CvBrowser {
 public:
  RowsBrowser(UiApp* app, int rows) : CvBrowser(app), rows_(rows) {
    setRoot(CvSimpleBrowserItem(-1));
  }

 protected:
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* /*providers*/,
                                              uint32_t /*flags*/) override {
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    const auto* row = dynamic_cast<const CvSimpleBrowserItem*>(&parent);
    // Only the root has id -1, and the rows count from 0, so no row has children. With rows_ at 2
    // the root lists ids 0 and 1; with 0, or for a parent of another class, the iterator is empty.
    for (int id = 0; row && row->id() == -1 && id < rows_; ++id) {
      items.push_back(std::make_unique<CvSimpleBrowserItem>(id));
    }
    return std::make_unique<CvStlBrowserIterator>(std::move(items));
  }

 private:
  int rows_;
};

// Two rows that aren't file items still give true, while an empty root gives false: having no
// items doesn't count as holding only mail settings.
TEST_F(RestorePagesTest, FirstLevelItemsThatAreNoFilesCountButAreNotAskedTheirType) {
  RowsBrowser rows(ui_->app(), 2);
  EXPECT_TRUE(HoldsOnlyMailSettings(rows));
  RowsBrowser none(ui_->app(), 0);
  EXPECT_FALSE(HoldsOnlyMailSettings(none));
}

}  // namespace

// The create-image wizard's routes, by what is backed up (a disk, a partition or files), where to
// (a new file, an existing image, an existing file archive, the Keepvault) and with what password:
// each row names the pages that Next visits, and ends with the archive written and checked.
#include <gmock/gmock.h>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/create_image_wizard.h"
#include "archive_machine.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/property_subwizard.h"
#include "operations/backup/product.h"
#include "operations/model/regions.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using Page = CvBackupSubwizard;

enum class Source { kDisk, kPartition, kFiles };
enum class Vault { kNone, kOpen, kProtected };

constexpr char16_t kVaultSecret[] = u"сезам-5";
constexpr char kLocked[] = "пароль-1";

struct BackupRoute {
  const char* name;
  Source source = Source::kPartition;
  std::u16string_view archive;  // none: the Keepvault
  Vault vault = Vault::kNone;
  std::u16string_view password;  // of a new archive, typed on the options page
  bool other_kind = false;       // the archive holds the other kind of backup: yes to replacing it
  std::vector<int> pages;        // from the kind page to the summary
  int mode = Page::MODE_FULL;    // the mode that the wizard proposes
  std::string check_password;    // that the archive written opens with
};
void PrintTo(const BackupRoute& route, std::ostream* out) { *out << route.name; }

// One disk: C: holds the archives that the script program made of D: beforehand, an image, a
// protected image and a file archive of D:\DOCS; a Keepvault may lie behind them.
class BackupRoutes : public wizards_test::WizardFixture<CvCreateImageWizard>,
                     public testing::WithParamInterface<BackupRoute> {
 protected:
  BackupRoutes() : WizardFixture("backup_route_") {
    const BackupRoute& route = GetParam();
    disk_ = scratch_ / "disk.img";
    support::FileTree sources;
    sources["DOCS/REPORT.TXT"] = support::RandomContent(300 * 1024, 7);
    sources["DOCS/NOTES.TXT"] = Bytes(5000, 'n');
    sources["PHOTO.BIN"] = support::RandomContent(200 * 1024, 8);
    std::vector<support::PartitionContent> partitions = {
        {{2048, 98304, 0x06}, support::VolumeType::kFat16, {}},
        {{100352, 61440, 0x06}, support::VolumeType::kFat16, sources}};
    if (route.vault != Vault::kNone) {
      support::FileTree vault;
      if (route.vault == Vault::kProtected) {
        vault[UiString(DaProcessor::KeepvaultPasswordFileName).toUtf8()] =
            wizards_test::KeepvaultPasswordFile(kVaultSecret);
      }
      partitions.push_back({{161792, 30720, 0xBC},
                            support::VolumeType::kFat16,
                            vault,
                            {"-s", "1", "-n", "CORVANE KV"}});
    }
    support::MakeDisk(disk_, 96 * kMiB, 0x5EED4001, partitions);
    const support::Path script = scratch_ / "backup.xml";
    for (const std::string& backup :
         {std::string("<archive><file>C:\\image.svb</file></archive><source letter='D'/>"),
          "<archive><file>C:\\locked.svb</file><password>" + std::string(kLocked) +
              "</password></archive><source letter='D'/>",
          std::string("<archive><file>C:\\files.svb</file></archive>"
                      "<files><include>D:\\DOCS</include></files>")}) {
      support::WriteFile(script, TextBytes("<backup>" + backup + "</backup>"));
      const support::CommandResult made =
          support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", disk_, "run", script});
      EXPECT_EQ(made.status, 0) << made.err;
    }
    // A disk is backed up whole from a disk of its own: the archive may not lie on a volume imaged.
    const support::Path other = scratch_ / "other.img";
    support::MakeDisk(other, 24 * kMiB, 0x5EED4002,
                      {{{2048, 40960, 0x06}, support::VolumeType::kFat16, sources}});
    machine_.Attach(disk_);
    machine_.Attach(other);
    OpenUi(true);
    ui_->app()->getRegistry()->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
  }
  ~BackupRoutes() override {
    CloseWizard();
    app().destroy();
    ui_.reset();
  }

  // The item of the partition of the letter, or with `whole` that of its disk.
  std::unique_ptr<CvBrowserItem> Item(char letter, bool whole = false) {
    return wizards_test::PartitionItem(*wizard_->diskBrowser(), letter, whole);
  }
  void Tick(const std::unique_ptr<CvBrowserItem>& item) {
    ASSERT_NE(item, nullptr);
    wizard_->diskBrowser()->checkItem(*item, 0, true, CvBrowser::CHECK_ON);
    Settle();
  }
  // Picks the entry of the options page's tree: Home, then Down.
  void Option(int downs) {
    const auto views = wizards_test::AllIn<CvWizardPropertyView>(wizard_.get());
    ASSERT_EQ(views.size(), 1u);
    ui_->Click(*views[0]->tree());
    Settle();
    Press(Key::kHome);
    for (int down = 0; down < downs; ++down) Press(Key::kDown);
  }
  // The page's choice, as the route makes it.
  void TakeChoice(int page, const BackupRoute& route) {
    switch (page) {
      case Page::kKindPage:
        if (route.source == Source::kFiles) ClickRadio("Мои данные");
        break;
      case Page::kDisksPage:
        if (route.source == Source::kDisk) {
          Tick(Item('E', true));
        } else {
          Tick(Item('D'));
        }
        break;
      case Page::kFilesPage: {
        const auto sources = wizard_->sourceBrowser();
        const auto folder = itemForPath(*sources, u"D:\\DOCS");
        ASSERT_NE(folder, nullptr);
        sources->checkItem(*folder, 0, true, CvBrowser::CHECK_ON);
        Settle();
        break;
      }
      case kArchivePage:
        ChooseArchive(route.archive);
        if (route.other_kind) AnswerBox(&question_, "other_kind", Key::kEnter, &question_title_);
        break;
      case Page::kOptionsPage:
        if (!route.password.empty()) {
          Option(0);
          std::vector<UiTextField*> fields;
          for (UiTextField* field : wizards_test::AllIn<UiTextField>(wizard_.get())) {
            if (field->hasOption(TEXTFIELD_PASSWORD) && field->shown()) fields.push_back(field);
          }
          ASSERT_EQ(fields.size(), 2u);
          for (UiTextField* field : fields) field->setText(UiString(route.password));
          Settle();
        }
        break;
      case Page::kKeepvaultPasswordPage:
      case Page::kExistingPasswordPage: {
        auto* password = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
        ASSERT_NE(password, nullptr);
        password->passwordField()->setText(page == Page::kKeepvaultPasswordPage
                                               ? UiString(kVaultSecret)
                                               : UiString::fromUtf8(kLocked));
        break;
      }
    }
  }
  support::ScratchDir scratch_;
  support::Path disk_;
  std::string question_ = "no box";
  std::string question_title_;
};

TEST_P(BackupRoutes, VisitThePagesOfTheirSourceAndTargetAndBackUp) {
  const BackupRoute& route = GetParam();
  Start();
  Press(Key::kEnter);
  std::vector<int> pages;
  for (int step = 0; step < 14; ++step) {
    const int page = wizard_->getCurrent();
    pages.push_back(page);
    if (page == kSummaryPage) break;
    TakeChoice(page, route);
    if (page == Page::kModePage) {
      EXPECT_EQ(wizard_->backupMode(), route.mode);
    }
    Shot(std::string(route.name) + "_" + std::to_string(page));
    Next();
  }
  ASSERT_EQ(pages, route.pages);
  if (route.other_kind) {
    EXPECT_THAT(question_, testing::HasSubstr(route.source == Source::kFiles
                                                  ? "изменить тип этого архива на файловый"
                                                  : "изменить тип этого архива на дисковый"));
    // Yes replaces the archive: the question is a warning.
    EXPECT_EQ(question_title_, "Предупреждение!");
    EXPECT_EQ(wizard_->targetMode(), Page::TARGET_NEW);
  }
  // Replacing an archive of the other kind, or writing a new one, is a full backup.
  EXPECT_EQ(wizard_->backupMode(), route.mode);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  if (!route.archive.empty()) {
    EXPECT_TRUE(wizards_test::ChecksArchive(route.archive, route.check_password));
    if (!route.check_password.empty()) {
      EXPECT_FALSE(wizards_test::ChecksArchive(route.archive, ""));
    }
  }
}

// Cancel on each page of the route, the summary among them, writes nothing: a new archive name is
// judged without making a file, so every disk is as it was, byte for byte.
TEST_P(BackupRoutes, CancelOnAnyPageWritesNothing) {
  const BackupRoute& route = GetParam();
  const auto state = [&] {
    return support::OutputOf({"sha256sum", disk_, scratch_ / "other.img"});
  };
  const std::string before = state();
  for (size_t cancel = 0; cancel < route.pages.size(); ++cancel) {
    SCOPED_TRACE(route.pages[cancel]);
    Start();
    Press(Key::kEnter);
    for (size_t step = 0; step < cancel; ++step) {
      ASSERT_EQ(wizard_->getCurrent(), route.pages[step]);
      TakeChoice(route.pages[step], route);
      Next();
    }
    ASSERT_EQ(wizard_->getCurrent(), route.pages[cancel]);
    Press(Key::kEscape);
    Settle();
    CloseWizard();
    EXPECT_EQ(state(), before);
  }
}

const std::vector<int> kDiskPages = {Page::kKindPage, Page::kDisksPage,   kArchivePage,
                                     Page::kModePage, Page::kOptionsPage, Page::kCommentPage,
                                     kSummaryPage};
const std::vector<int> kFilePages = {Page::kKindPage,    Page::kFilesPage, Page::kExclusionPage,
                                     kArchivePage,       Page::kModePage,  Page::kOptionsPage,
                                     Page::kCommentPage, kSummaryPage};

INSTANTIATE_TEST_SUITE_P(
    Targets, BackupRoutes,
    testing::Values(BackupRoute{.name = "DiskToANewFile",
                                .source = Source::kDisk,
                                .archive = u"C:\\disk.svb",
                                .pages = kDiskPages},
                    BackupRoute{.name = "PartitionToANewProtectedFile",
                                .archive = u"C:\\secret.svb",
                                .password = u"тайна-9",
                                .pages = kDiskPages,
                                .check_password = "тайна-9"},
                    BackupRoute{.name = "PartitionToAnExistingImage",
                                .archive = u"C:\\image.svb",
                                .pages = kDiskPages,
                                .mode = Page::MODE_INCREMENTAL},
                    BackupRoute{.name = "PartitionToAnExistingProtectedImage",
                                .archive = u"C:\\locked.svb",
                                .pages = {Page::kKindPage, Page::kDisksPage, kArchivePage,
                                          Page::kModePage, Page::kExistingPasswordPage,
                                          Page::kOptionsPage, Page::kCommentPage, kSummaryPage},
                                .mode = Page::MODE_INCREMENTAL,
                                .check_password = kLocked},
                    BackupRoute{.name = "PartitionOverAFileArchive",
                                .archive = u"C:\\files.svb",
                                .other_kind = true,
                                .pages = {Page::kKindPage, Page::kDisksPage, kArchivePage,
                                          Page::kOptionsPage, Page::kCommentPage, kSummaryPage}},
                    BackupRoute{.name = "FilesToANewFile",
                                .source = Source::kFiles,
                                .archive = u"C:\\new-files.svb",
                                .pages = kFilePages},
                    BackupRoute{.name = "FilesToAnExistingFileArchive",
                                .source = Source::kFiles,
                                .archive = u"C:\\files.svb",
                                .pages = kFilePages,
                                .mode = Page::MODE_INCREMENTAL},
                    BackupRoute{.name = "FilesOverAnImage",
                                .source = Source::kFiles,
                                .archive = u"C:\\image.svb",
                                .other_kind = true,
                                .pages = {Page::kKindPage, Page::kFilesPage, Page::kExclusionPage,
                                          kArchivePage, Page::kOptionsPage, Page::kCommentPage,
                                          kSummaryPage}},
                    // The Keepvault proposes increments, also while it holds nothing.
                    BackupRoute{.name = "DiskToTheKeepvault",
                                .source = Source::kDisk,
                                .vault = Vault::kOpen,
                                .pages = {Page::kKindPage, Page::kDisksPage, kArchivePage,
                                          Page::kKeepvaultModePage, Page::kOptionsPage,
                                          Page::kCommentPage, kSummaryPage},
                                .mode = Page::MODE_INCREMENTAL},
                    BackupRoute{.name = "PartitionToTheProtectedKeepvault",
                                .vault = Vault::kProtected,
                                .pages = {Page::kKindPage, Page::kDisksPage, kArchivePage,
                                          Page::kKeepvaultModePage, Page::kKeepvaultPasswordPage,
                                          Page::kOptionsPage, Page::kCommentPage, kSummaryPage},
                                .mode = Page::MODE_INCREMENTAL}),
    [](const testing::TestParamInfo<BackupRoute>& info) { return std::string(info.param.name); });

}  // namespace

// The archive wizards' runs when the sectors that they read cannot be read, with the program's own
// boxes asking: Cancel at the question stops the run, which closes as cancelled, or as failed where
// it works on files one by one, never as a success nor saying that the archive is damaged; the
// sectors that the user passes over are listed by the closing message.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/check_wizard.h"
#include "app/wizards/create_image_wizard.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_wizard.h"
#include "gui/base/settings.h"
#include "gui/dialogs/dialog_hooks.h"
#include "runtime/base/scope_exit.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/fat_layout.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using wizards_test::DiskItem;

// The run and what the user answers at the question about a sector.
enum class Wizard {
  kCheck,
  kCheckFiles,
  kRestore,
  kRestoreCheckedFirst,
  kRestoreImageFiles,
  kImageBackup,
  kImageIncrement,
  kFileBackup
};
enum class Answer { kCancel, kSkipAll };

struct ReadRun {
  const char* name;
  Wizard wizard;
  Answer answer;
  // What the closing message holds, and the run's result.
  std::vector<std::string> closing;
  int result;
  // Whether the restore's target may have been written: a run stopped before that leaves it as
  // it was, and its close does not say that the disks may be written in part.
  bool target_written;
  std::string title = "Ошибка";
};

void PrintTo(const ReadRun& run, std::ostream* out) { *out << run.name; }

bool IsBackup(Wizard wizard) {
  return wizard == Wizard::kImageBackup || wizard == Wizard::kImageIncrement ||
         wizard == Wizard::kFileBackup;
}

// Larger than the volumes' cache, so that the run reads the archive's disk.
const support::FileTree kSourceFiles = {{"readme.txt", Bytes(1200, 0x41)},
                                        {"docs/plan.txt", Bytes(70000, 0x5A)},
                                        {"docs/large.bin", support::RandomContent(6 * kMiB, 5)}};

class CancelledRead : public wizards_test::WizardFixture<CvArchiveSubwizardBase>,
                      public testing::WithParamInterface<ReadRun> {
 protected:
  // The first disk's C: holds the archives of the second disk; the third disk is blank.
  CancelledRead() : WizardFixture("cancelled_read_") {
    const support::Path folder = machine_.scratch().path();
    const support::Path archives = folder / "archives.img";
    const support::Path source = folder / "source.img";
    const support::Path target = folder / "target.img";
    support::MakeDisk(archives, 65 * kMiB, 0x5EED3001,
                      {{{2048, 64 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
    support::MakeDisk(source, 17 * kMiB + kMiB, 0x5EED3002,
                      {{{2048, 16 * kMiB / 512, 0x06}, support::VolumeType::kFat16, kSourceFiles}});
    support::MakeDisk(target, 40 * kMiB, 0x5EED3003, {});
    const support::Path script = folder / "backup.xml";
    // d.svb holds the image of the second disk, f.svb its folder docs.
    for (const char* backup :
         {"<archive><file>C:\\d.svb</file></archive><source disk='2'/>",
          "<archive><file>C:\\f.svb</file></archive><files><include>D:\\docs</include></files>"}) {
      const support::CommandResult made =
          wizards_test::RunScriptProgram(script, std::string("<backup>") + backup + "</backup>",
                                         {"--disk", archives, "--disk-ro", source});
      EXPECT_EQ(made.status, 0) << made.err;
    }
    archives_device_ = &machine_.Attach(archives);
    source_device_ = &machine_.Attach(source);
    machine_.Attach(target);
    archives_ = archives;
    source_ = source;
    target_ = target;
    OpenUi();
    // The archive page's tip is a test of its own.
    if (UiRegistry* settings = ui_->app()->getRegistry()) {
      settings->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
    }
  }
  ~CancelledRead() override {
    CloseWizard();
    app().destroy();
    ui_.reset();
  }

  // From the welcome page to the summary of the run, over C:\d.svb; a backup of the second disk
  // into C:\new.svb, or as an increment of C:\d.svb.
  void ToSummary(Wizard wizard) {
    if (IsBackup(wizard)) {
      auto owned = std::make_unique<CvCreateImageWizard>(ui_->shell());
      CvCreateImageWizard* backup = owned.get();
      Start(std::move(owned));
      ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
      if (wizard != Wizard::kFileBackup) {
        ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kDisksPage}));
        CvDaBrowser& disks = *wizard_->diskBrowser();
        disks.checkItem(*DiskItem(disks, 1), 0, true, CvBrowser::CHECK_ON);
        Settle();
        ASSERT_TRUE(EnterThrough({kArchivePage}));
      } else {
        ASSERT_NO_FATAL_FAILURE(TickDocsThroughToExclusion(*backup));
        Next();
        ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
      }
      Choose(wizard == Wizard::kImageIncrement ? u"C:\\d.svb" : u"C:\\new.svb");
      ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage,
                                CvBackupSubwizard::kCommentPage}));
      Next();
      ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
      return;
    }
    if (wizard == Wizard::kCheck || wizard == Wizard::kCheckFiles) {
      Start(std::make_unique<CvCheckImageWizard>(ui_->shell()));
      Press(Key::kEnter);
      Choose(wizard == Wizard::kCheck ? u"C:\\d.svb" : u"C:\\f.svb");
      ASSERT_TRUE(EnterThrough({kSummaryPage}));
      return;
    }
    auto owned = std::make_unique<CvRestoreImageWizard>(ui_->shell());
    CvRestoreImageWizard* restore = owned.get();
    Start(std::move(owned));
    Press(Key::kEnter);
    Choose(u"C:\\d.svb");
    Press(Key::kEnter);
    if (wizard == Wizard::kRestoreImageFiles) {
      // The image's files, all of them, into a folder of C:.
      ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
      for (int tab = 0; tab < 12 && !dynamic_cast<UiRadioButton*>(Focused()); ++tab) {
        Press(Key::kTab);
      }
      Press(Key::kDown);
      ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
      BackupSourceFileList* folders = restore->folderView();
      const std::unique_ptr<CvBrowserItem> drive = folders->findByName(folders->getRoot(), u"C:");
      ASSERT_TRUE(drive);
      folders->setCurrentItem(drive.get(), true);
      Settle();
      ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFilesPage, CvRestoreSubwizard::kOptionsPage,
                                CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
      return;
    }
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSourcePage}));
    // The archive's disk onto the blank third disk.
    ASSERT_NO_FATAL_FAILURE(DiskOntoDisk(*restore, 0, 2));
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
    if (wizard == Wizard::kRestoreCheckedFirst) {
      for (int tab = 0; tab < 12 && !dynamic_cast<UiCheckButton*>(Focused()); ++tab) {
        Press(Key::kTab);
      }
      ASSERT_TRUE(dynamic_cast<UiCheckButton*>(Focused()));
      Press(Key::kSpace);
      ASSERT_EQ(restore->additionalOptions().verify_before_restore, 1);
    }
    ASSERT_TRUE(EnterThrough({kSummaryPage}));
  }

  // The files in the root of C:, with their sizes.
  std::string RootOfC() const {
    return support::OutputOf(
        {"mdir", "-a", "-i", archives_.string() + "@@" + std::to_string(2048 * 512), "::/"});
  }

  support::Path archives_;
  support::Path source_;
  support::Path target_;
  support::TestMachine::Device* archives_device_ = nullptr;
  support::TestMachine::Device* source_device_ = nullptr;
};

// Every sector of C: fails to read once the summary is shown, after the wizard read the archive.
TEST_P(CancelledRead, TheRunStopsOrListsWhatItPassedOver) {
  const ReadRun& run = GetParam();
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSummary(run.wizard));
  const std::string target_before = support::OutputOf({"sha256sum", target_});
  const std::string archives_before = RootOfC();
  // A backup reads the second disk, the others the archive on the first.
  const bool backup = IsBackup(run.wizard);
  support::TestMachine::Device& failing = backup ? *source_device_ : *archives_device_;
  const support::PartitionEntry drive =
      support::ReadPartitionTable(backup ? source_ : archives_).at(0);
  failing.FailSectors(platform::memory::Transfers::kReads, drive.start, drive.size);
  int questions = 0;
  // Cancel is the question's last button, Skip all the third.
  std::vector<std::string> titles;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Answering("Ошибка при чтении сектор",
                                    run.answer == Answer::kCancel ? 3 : 2, Key::kEscape, questions),
                          std::string(run.name) + "_", nullptr, &titles);
  failing.Repair();
  ASSERT_FALSE(boxes.empty());
  // One question: after Cancel the run reads no more, after Skip all nothing more is asked.
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  // The question and the closing box.
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  const std::string& closing = boxes.back();
  for (const std::string& part : run.closing) {
    EXPECT_THAT(closing, testing::HasSubstr(part)) << closing;
  }
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("успешно"))) << closing;
  // The archive is not damaged: it could not be read.
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("поврежден"))) << closing;
  EXPECT_EQ(titles.back(), run.title);
  EXPECT_EQ(wizard_->lastRunResult(), run.result);
  if (!run.target_written) {
    EXPECT_THAT(closing, testing::Not(testing::HasSubstr("не полностью"))) << closing;
    EXPECT_EQ(support::OutputOf({"sha256sum", target_}), target_before);
  }
  // A backup stopped leaves no part of its archive behind, to be taken later for a whole one.
  if (backup) {
    EXPECT_EQ(RootOfC(), archives_before);
  }
}

// Only the end of the image fails, inside its large file: what came before it is on C: whole,
// the cut file is not there, and the close says both.
TEST_F(CancelledRead, ARestoreOfFilesStoppedInAFileKeepsWhatItWroteWhole) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSummary(Wizard::kRestoreImageFiles));
  const std::vector<uint32_t> clusters = support::ClustersOf(archives_, "D.SVB", 2048);
  const support::FatLayout layout = support::ReadFatLayout(archives_, 2048);
  ASSERT_GT(clusters.size(), 8u);
  // The last quarter of the archive, which holds the end of docs/large.bin.
  for (size_t at = clusters.size() * 3 / 4; at < clusters.size(); ++at) {
    archives_device_->FailSectors(platform::memory::Transfers::kReads, layout.Cluster(clusters[at]),
                                  layout.cluster_sectors);
  }
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектор", 3, Key::kEscape, questions), "stopped_in_a_file_");
  archives_device_->Repair();
  EXPECT_EQ(questions, 1);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_EQ(
      boxes.back(),
      "Операция отменена.\n\nВосстановление остановлено на 'C:\\Drive(D)\\docs\\large.bin': "
      "недописанный файл удален с диска. Восстановлено до остановки файлов: 1, каждый целиком; "
      "остальные файлы и папки не восстановлены.\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_CANCELLED);
  const std::string drive = archives_.string() + "@@" + std::to_string(2048 * 512);
  const std::string listing = support::OutputOf({"mdir", "-/", "-a", "-b", "-i", drive, "::/"});
  EXPECT_THAT(listing, testing::Not(testing::HasSubstr("large.bin"))) << listing;
  const Bytes& plan = kSourceFiles.at("docs/plan.txt");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", drive, "::/Drive(D)/docs/plan.txt"}),
            std::string(plan.begin(), plan.end()));
}

INSTANTIATE_TEST_SUITE_P(
    , CancelledRead,
    testing::Values(
        ReadRun{
            "Check", Wizard::kCheck, Answer::kCancel, {"Операция отменена."}, RUN_CANCELLED, false},
        // A check of files took the read declined for damage of the archive as well.
        ReadRun{"CheckFiles",
                Wizard::kCheckFiles,
                Answer::kCancel,
                {"Операция отменена."},
                RUN_CANCELLED,
                false},
        // Cut short once it wrote, a restore leaves its disks unfit for use, which the close says.
        ReadRun{"Restore",
                Wizard::kRestore,
                Answer::kCancel,
                {"Операция отменена.", "не полностью"},
                RUN_CANCELLED,
                true,
                "Предупреждение!"},
        // Stopped in the check, before it wrote: the close says the disks are as they were.
        ReadRun{"RestoreCheckedFirst",
                Wizard::kRestoreCheckedFirst,
                Answer::kCancel,
                {"Операция отменена.\n\nНичего не восстановлено, диски остались без изменений."},
                RUN_CANCELLED,
                false},
        // Files are restored one by one, each whole or not at all: the close says that the user
        // stopped the run, and what it left.
        ReadRun{"RestoreImageFiles",
                Wizard::kRestoreImageFiles,
                Answer::kCancel,
                {"Операция отменена.\n\nДо остановки не восстановлен ни один файл."},
                RUN_CANCELLED,
                false},
        // The check reads zeros for the sectors passed over, and the restore does not begin: the
        // close says that the archive could not be checked, never that it is damaged, and names
        // the sectors.
        ReadRun{"RestoreCheckedFirstOverSkips",
                Wizard::kRestoreCheckedFirst,
                Answer::kSkipAll,
                {"Архив не удалось проверить перед восстановлением. Ничего не восстановлено",
                 "Пропущены секторы, которые не удалось прочитать: ",
                 "все следующие сбойные секторы диска 1"},
                RUN_FAILED,
                false},
        // Cancel where the file system could not be read stops the backup: it does not go on to
        // image the partition sector by sector, and its close says that it kept no archive.
        ReadRun{"ImageBackup",
                Wizard::kImageBackup,
                Answer::kCancel,
                {"Операция отменена.\n\nАрхив не создан: запуск остановлен до записи архива"},
                RUN_CANCELLED,
                false},
        // The same of an increment: the archive stands as it was, without the new copy.
        ReadRun{"ImageIncrement",
                Wizard::kImageIncrement,
                Answer::kCancel,
                {"Операция отменена.\n\nНовая копия не создана: запуск остановлен до ее записи, "
                 "записанное в этом запуске удалено, и архив остался прежним."},
                RUN_CANCELLED,
                false},
        // The same of files: the file whose read the user declined is not asked about.
        ReadRun{"FileBackup",
                Wizard::kFileBackup,
                Answer::kCancel,
                {"Операция отменена.\n\nАрхив не создан: запуск остановлен до записи архива"},
                RUN_CANCELLED,
                false}),
    testing::PrintToStringParamName());

}  // namespace

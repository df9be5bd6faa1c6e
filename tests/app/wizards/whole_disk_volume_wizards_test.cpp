// The main window and each of its wizards beside a disk that one FAT16 volume fills from its
// sector 0, without a partition table: the window opens without a box, and each wizard, taking
// Enter on each page that comes, ends without writing to either disk, since no wizard takes the
// volume's sectors for room to use, nor the volume for a partition to change.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/disks/da_browser.h"
#include "app/disks/da_lists.h"
#include "app/wizards/create_image_wizard.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_wizard.h"
#include "disks/bridge/storage_model.h"
#include "gui/browser/tree_lists.h"
#include "shell_wizard_run.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/volumes.h"

namespace {

using support::VolumeType;

class WholeDiskVolumeWizards : public wizards_test::ShellFixture {
 protected:
  // With the storage model, as the program has it: the volume is the window's one easy volume.
  WholeDiskVolumeWizards() {
    disks::InstallStorageModel({});
    machine_.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
    const support::Path whole = machine_.scratch().path() / "whole.img";
    support::MakeVolume(whole, VolumeType::kFat16, 32 * kMiB, support::SeededTree(5, 6, 8 * kKiB));
    machine_.Attach(whole);
    OpenShell(2);
  }
  // The window closes before the model that it reads goes.
  ~WholeDiskVolumeWizards() override {
    window_ = nullptr;
    if (ui_) QuillonApp::of(ui_->app())->destroy();
    ui_.reset();
    disks::RemoveStorageModel();
  }
};

TEST_F(WholeDiskVolumeWizards, EveryWizardEndsAndNoDiskIsWritten) {
  window_->startBackgroundOpen();
  window_->awaitBackgroundOpen();
  ui_->RunToIdle();
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
  ui_->Screenshot("whole_disk_volume_window");
  for (const char* verb : wizards_test::kShellWizardVerbs) {
    SCOPED_TRACE(verb);
    const wizards_test::WizardRun run =
        RunWizard(verb, 6, "whole_disk_volume_" + std::string(verb) + "_");
    ExpectEnded(run);
  }
}

// With the storage model in place, as the program has it, the volume is the one easy volume of the
// window, by its letter: the create-image wizard's page of disks offers it as a partition, and
// ticking it lets the wizard go on.
class WholeDiskVolumeImage : public wizards_test::WizardFixture<CvCreateImageWizard> {
 protected:
  WholeDiskVolumeImage() : WizardFixture("whole_disk_volume_image_") {
    disks::InstallStorageModel({});
    machine_.AddDisk(64 * kMiB, {{{2048, 98304, 0x06}, VolumeType::kFat16, {}}});
    support::MakeVolume(floppy_, VolumeType::kFat12, 1474560, support::SeededTree(22, 4, 8 * kKiB));
    machine_.Attach(floppy_);
    OpenUi();
  }
  // The window closes before the model that it reads goes.
  ~WholeDiskVolumeImage() override {
    CloseWizard();
    if (ui_) app().destroy();
    ui_.reset();
    disks::RemoveStorageModel();
  }

  const support::Path floppy_ = machine_.scratch().path() / "floppy.img";
};

TEST_F(WholeDiskVolumeImage, IsOfferedAsAPartition) {
  Start();
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kDisksPage}));
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  CvDaBrowser& disks = *wizard_->diskBrowser();
  const std::unique_ptr<CvBrowserItem> volume = wizards_test::PartitionItem(disks, 'D');
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(disks.isEnabled(*volume));
  const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*volume));
  ASSERT_NE(partition, nullptr);
  EXPECT_EQ(partition->GetSectorCount(), 2880u);
  // The floppy is shown once, by its volume under the line of volumes on a whole disk, and not
  // also as a disk of its own whose one region is that volume.
  std::vector<std::string> shown;
  for (auto walk = disks.createIterator(nullptr); walk && walk->isValid(); walk->next()) {
    if (CvDaBrowser::isDisk(*walk->current()) && disks.isItemAvailable(*walk->current())) {
      shown.push_back(UiString(disks.getText(*walk->current())).toUtf8());
    }
  }
  EXPECT_THAT(shown, testing::ElementsAre("Диск 1", "Тома на весь диск, без таблицы разделов"));
  disks.checkItem(*volume, 0, true, CvBrowser::CHECK_ON);
  Settle();
  Shot("ticked");
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
}

// The image that the wizard makes of the volume goes back whole, as its disk was: restored as a
// disk onto a blank one of its size, it gives the floppy byte for byte.
TEST_F(WholeDiskVolumeImage, GoesBackWholeAsItsDiskWas) {
  // The archive page's tip is a test of its own.
  if (UiRegistry* settings = ui_->app()->getRegistry()) {
    settings->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
  }
  Start();
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kDisksPage}));
  CvDaBrowser& disks = *wizard_->diskBrowser();
  const std::unique_ptr<CvBrowserItem> volume = wizards_test::PartitionItem(disks, 'D');
  ASSERT_NE(volume, nullptr);
  disks.checkItem(*volume, 0, true, CvBrowser::CHECK_ON);
  Settle();
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  Choose(u"C:\\floppy.svb");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage,
                            CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary");
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");

  const support::Path blank = machine_.scratch().path() / "blank.img";
  support::WriteFile(blank, {});
  std::filesystem::resize_file(blank, 1474560);
  const std::string program = PROGRAM_FOLDER "/stelvarin-script";
  const support::CommandResult plan =
      support::RunCommand({program, "--disk-ro", machine_.Image(0), "--disk", blank, "plan-restore",
                           "C:\\floppy.svb", "--from", "1", "--to", "2"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const support::Path script = machine_.scratch().path() / "restore.xml";
  support::WriteFile(script, TextBytes(plan.out));
  const support::CommandResult restore = support::RunCommand(
      {program, "--disk-ro", machine_.Image(0), "--disk", blank, "run", script});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(support::FileChecksum(blank), support::FileChecksum(floppy_));
}

// The backup of files shows the volume among the drives, by its letter, with its files.
TEST_F(WholeDiskVolumeImage, ShowsItsFilesAmongTheDrives) {
  Start();
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  ClickRadio("Мои данные");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  const auto trees = wizards_test::AllIn<CvTreeList>(wizard_.get());
  ASSERT_EQ(trees.size(), 1u);
  UiTreeItem* drive = trees[0]->getFirstItem() ? trees[0]->getFirstItem()->getFirst() : nullptr;
  while (drive && drive->getText().toUtf8().find("(D:)") == std::string::npos) {
    drive = drive->getNext();
  }
  ASSERT_NE(drive, nullptr);
  trees[0]->expandTree(drive, true);
  Settle();
  Shot("files");
  std::set<std::string> shown;
  for (UiTreeItem* file = drive->getFirst(); file; file = file->getNext()) {
    shown.insert(file->getText().toUtf8());
  }
  std::set<std::string> top;
  for (const auto& [path, bytes] : support::SeededTree(22, 4, 8 * kKiB)) {
    top.insert(path.substr(0, path.find('/')));
  }
  EXPECT_EQ(shown, top);
}

// The image of a floppy's volume, made by the script as the window makes it, restored in the
// window: the archive's stand-in disk is ticked as a disk and goes back whole onto a blank disk of
// the floppy's size, byte for byte, as the script's whole restore puts it.
class WholeDiskVolumeRestore : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  explicit WholeDiskVolumeRestore(uint64_t blank_size = 1474560,
                                  const char* shots = "whole_disk_volume_restore_")
      : WizardFixture(shots) {
    disks::InstallStorageModel({});
    machine_.AddDisk(64 * kMiB, {{{2048, 98304, 0x06}, VolumeType::kFat16, {}}});
    support::MakeVolume(floppy_, VolumeType::kFat12, 1474560, support::SeededTree(23, 4, 8 * kKiB));
    const support::Path script = machine_.scratch().path() / "image.xml";
    support::WriteFile(script, TextBytes("<backup><archive><file>C:\\floppy.svb</file></archive>"
                                         "<source letter='D'/></backup>"));
    const support::CommandResult made =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", machine_.Image(0),
                             "--disk-ro", floppy_, "run", script});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    support::WriteFile(blank_, {});
    std::filesystem::resize_file(blank_, blank_size);
    machine_.Attach(floppy_, support::TestMachine::Access::kReadOnly);
    machine_.Attach(blank_);
    OpenUi();
  }
  ~WholeDiskVolumeRestore() override {
    CloseWizard();
    if (ui_) app().destroy();
    ui_.reset();
    disks::RemoveStorageModel();
  }

  const support::Path floppy_ = machine_.scratch().path() / "floppy.img";
  const support::Path blank_ = machine_.scratch().path() / "blank.img";
};

TEST_F(WholeDiskVolumeRestore, TheStandInDiskIsTickedAndGoesBackWhole) {
  Start();
  Press(platform::Key::kEnter);
  Choose(u"C:\\floppy.svb");
  Press(platform::Key::kEnter);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSourcePage}));
  CvDaRestoreBrowser& sources = *wizard_->sourceView();
  const std::unique_ptr<CvBrowserItem> disk = wizards_test::DiskItem(sources, 0);
  ASSERT_NE(disk, nullptr);
  EXPECT_TRUE(sources.isEnabled(*disk));
  auto* table = wizards_test::FindIn<CvDaPartitionList>(wizard_.get());
  ASSERT_NE(table, nullptr);
  ClickGroupBox(*table, *disk);
  Shot("source");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  CvDaRestoreBrowser& targets = *wizard_->targetView();
  targets.mark(CvBrowser::MARK_SELECTED, *wizards_test::DiskItem(targets, 2), true, true);
  Settle();
  Shot("target");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage, kSummaryPage}));
  Shot("summary");
  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_EQ(support::FileChecksum(blank_), support::FileChecksum(floppy_));
  const support::CommandResult fsck = support::RunCommand({"fsck.fat", "-n", blank_});
  EXPECT_EQ(fsck.status, 0) << fsck.out;
}

// The volume of that image alone, ticked in the window as a partition, goes onto a blank disk as
// the image of an ordinary partition of the same volume goes, and as the script's restore of it as
// a partition puts it: a primary partition at the first track, of the size that the window offers
// first for the free room, and holding the volume's files; where it was a logical partition behind
// a track left empty.
class WholeDiskVolumeAsAPartition : public WholeDiskVolumeRestore {
 protected:
  static constexpr uint64_t kBlankSize = 32 * kMiB;
  static constexpr support::PartitionEntry kOrdinary = {63, 2880, 0x01};

  WholeDiskVolumeAsAPartition()
      : WholeDiskVolumeRestore(kBlankSize, "whole_disk_volume_as_a_partition_") {
    // The same files in an ordinary partition, imaged by its letter.
    const support::Path partitioned = machine_.scratch().path() / "partitioned.img";
    support::MakeDisk(partitioned, kBlankSize, 0x5EED4D03,
                      {{kOrdinary, VolumeType::kFat12, support::SeededTree(23, 4, 8 * kKiB)}});
    const support::Path script = machine_.scratch().path() / "ordinary.xml";
    support::WriteFile(script, TextBytes("<backup><archive><file>C:\\ordinary.svb</file>"
                                         "</archive><source letter='D'/></backup>"));
    const support::CommandResult made = support::RunCommand(
        {kProgram, "--disk", machine_.Image(0), "--disk-ro", partitioned, "run", script});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    support::WriteFile(other_blank_, {});
    std::filesystem::resize_file(other_blank_, kBlankSize);
    machine_.Attach(other_blank_);
  }

  // The archive's one volume restored as a partition into the free room of the blank disk
  // `target`, each page after the place keeping its own choice; that disk's table.
  std::vector<support::PartitionEntry> RestoreAsAPartition(std::u16string_view archive,
                                                           size_t target,
                                                           const support::Path& disk) {
    Start();
    Press(platform::Key::kEnter);
    Choose(archive);
    Press(platform::Key::kEnter);
    EXPECT_TRUE(EnterThrough({CvRestoreSubwizard::kSourcePage}));
    CvDaRestoreBrowser& sources = *wizard_->sourceView();
    const std::unique_ptr<CvBrowserItem> source = wizards_test::DiskItem(sources, 0);
    if (!source) return {};
    const std::unique_ptr<CvBrowserItem> volume =
        wizards_test::FirstUnder(sources, *source, &CvDaBrowser::isPartition);
    if (!volume) return {};
    sources.checkItem(*volume, 0, true, CvBrowser::CHECK_ON);
    Settle();
    const std::string shot = target == 2 ? "ordinary_" : "whole_";
    Shot(shot + "source");
    EXPECT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
    CvDaRestoreBrowser& targets = *wizard_->targetView();
    const std::unique_ptr<CvBrowserItem> blank = wizards_test::DiskItem(targets, target);
    const std::unique_ptr<CvBrowserItem> room =
        blank ? wizards_test::FirstUnder(targets, *blank, &CvDaBrowser::isFreeSpace) : nullptr;
    if (!room) return {};
    targets.mark(CvBrowser::MARK_SELECTED, *room, true, true);
    Settle();
    Shot(shot + "place");
    for (int page = 0; page < 12 && wizard_->getCurrent() != kSummaryPage; ++page) {
      Shot(shot + "page_" + std::to_string(wizard_->getCurrent()));
      Press(platform::Key::kEnter);
    }
    EXPECT_EQ(wizard_->getCurrent(), kSummaryPage);
    Shot(shot + "summary");
    EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
    return support::ReadPartitionTable(disk);
  }

  static constexpr const char* kProgram = PROGRAM_FOLDER "/stelvarin-script";
  const support::Path other_blank_ = machine_.scratch().path() / "other_blank.img";
};

TEST_F(WholeDiskVolumeAsAPartition, GoesOntoABlankDiskAsAnOrdinaryPartitionsImageGoes) {
  const std::vector<support::PartitionEntry> ordinary =
      RestoreAsAPartition(u"C:\\ordinary.svb", 2, blank_);
  ASSERT_EQ(ordinary.size(), 1u);
  EXPECT_EQ(ordinary[0].start, kOrdinary.start);
  const std::vector<support::PartitionEntry> table =
      RestoreAsAPartition(u"C:\\floppy.svb", 3, other_blank_);
  EXPECT_EQ(table, ordinary);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_TRUE(support::PartitionHolds(other_blank_, table[0], VolumeType::kFat16,
                                      support::SeededTree(23, 4, 8 * kKiB)));

  // The script's restore of it as a partition gives that same table.
  const support::Path by_script = machine_.scratch().path() / "by_script.img";
  support::WriteFile(by_script, {});
  std::filesystem::resize_file(by_script, kBlankSize);
  const support::CommandResult plan =
      support::RunCommand({kProgram, "--disk-ro", machine_.Image(0), "--disk", by_script,
                           "plan-restore", "C:\\floppy.svb", "--from", "1:1", "--to", "2"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const support::Path script = machine_.scratch().path() / "restore.xml";
  support::WriteFile(script, TextBytes(plan.out));
  ASSERT_EQ(support::RunCommand(
                {kProgram, "--disk-ro", machine_.Image(0), "--disk", by_script, "run", script})
                .status,
            0);
  EXPECT_EQ(support::ReadPartitionTable(by_script), table);
}

}  // namespace

#include "app/wizards/create_image_wizard.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_compress_page.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_select_page.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/backup_split_page.h"
#include "app/wizards/file_filter_selector.h"
#include "app/wizards/filter_page.h"
#include "app/wizards/other_options_page.h"
#include "app/wizards/source_file_page.h"
#include "archive_machine.h"
#include "compress_page_text.h"
#include "engine/core/da_hooks.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/base/settings.h"
#include "gui/browser/column_header.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/tree_lists.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/pending_dialog.h"
#include "gui/lists/spinner.h"
#include "gui/lists/text_field.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/property_subwizard.h"
#include "gui/wizard/wizard_button.h"
#include "operations/backup/product.h"
#include "operations/model/regions.h"
#include "page_harness.h"
#include "platform/interrupts.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/thread.h"
#include "support/command.h"
#include "support/directory_access.h"
#include "support/fat_garbage.h"
#include "support/fat_layout.h"
#include "support/memory_directory.h"
#include "support/scratch.h"
#include "support/sweep_stride.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;

// A file of another program where an archive might go.
support::FileTree Foreign() {
  support::FileTree tree;
  tree["OTHER.SVB"] = support::RandomContent(64 * 1024, 9);
  return tree;
}

support::FileTree Sources() {
  support::FileTree tree;
  tree["DOCS/REPORT.TXT"] = support::RandomContent(2 * 1024 * 1024 + 300 * 1024, 7);
  tree["DOCS/NOTES.TXT"] = Bytes(5000, 'n');
  tree["DOCS/CACHE.TMP"] = Bytes(3000, 't');
  tree["PHOTO.BIN"] = support::RandomContent(700 * 1024, 8);
  return tree;
}

// Every file of Sources() but the one that the exclusion page leaves out by default.
support::FileTree BackedUpByDefault() {
  support::FileTree files = Sources();
  files.erase("DOCS/CACHE.TMP");
  return files;
}

// A record of an NTFS D: that is lost while its copy is sound.
// kSound: D: is NTFS, and nothing of it is lost; kDocsRecord: D:\DOCS's record is zeroed, which
// has no copy; kUpcaseTable: the table of D:'s $UpCase maps 'a' to itself, in a sound record;
// kPhotoAllocatedSize: the allocated size of D:\PHOTO.BIN's data is random bytes, its runs sound.
enum class NtfsLoss {
  kNone,
  kSound,
  kBootSector,
  kMftRecord0,
  kDocsRecord,
  kUpcaseTable,
  kPhotoAllocatedSize,
  kReparseRecord,  // the first sector of $Extend\$Reparse's record, 26, zeroed
};

// What the test machine's disk holds besides C: and D:.
struct DiskCase {
  bool keepvault = false;      // a Keepvault behind the two volumes
  support::FileTree vault;     // its files
  bool damaged_d = false;      // D:'s boot sector counts more sectors than its partition has
  bool blank_disk = false;     // a second disk without partitions
  bool looped_disk = false;    // a second disk whose EBR links back to itself
  bool marked_files = false;   // D:\DOCS\NOTES.TXT hidden and D:\DOCS\REPORT.TXT a system file
  bool damaged_notes = false;  // D:\DOCS\NOTES.TXT's entry claims more than its cluster chain holds
  bool crossed_d = false;      // D:\DOCS\NOTES.TXT's chain runs into that of D:\PHOTO.BIN
  bool docs_start_free = false;  // D:\DOCS's first cluster is marked free in D:'s table
  bool docs_dots_lost = false;   // D:\DOCS's '.' and '..' entries are zeroed
  bool c_left_in_use = false;  // C: left in use, with the chain of its OTHER.SVB named by no entry
  bool long_docs_d = false;    // D:\DOCS's chain runs on through 17 MiB of zeroed free clusters
  NtfsLoss ntfs_d = NtfsLoss::kNone;  // other than none: D: is NTFS, with that record lost
  // Backups of D: into the Keepvault by the script program, each with this archive element's
  // contents.
  std::vector<std::string> vault_backups;
};

class CreateImageWizardTest : public wizards_test::WizardFixture<CvCreateImageWizard> {
 protected:
  static constexpr support::PartitionEntry kD = {100352, 61440, 0x06};

  explicit CreateImageWizardTest(const DiskCase& disk = {}) : WizardFixture("create_image_") {
    std::vector<support::PartitionContent> partitions = {
        {{2048, 98304, 0x06}, support::VolumeType::kFat16, Foreign()},
        disk.ntfs_d != NtfsLoss::kNone
            ? support::PartitionContent{{kD.start, kD.size, 0x07},
                                        support::VolumeType::kNtfs,
                                        Sources()}
            : support::PartitionContent{kD, support::VolumeType::kFat16, Sources()}};
    if (disk.keepvault) {
      partitions.push_back({{161792, 30720, 0xBC},
                            support::VolumeType::kFat16,
                            disk.vault,
                            {"-s", "1", "-n", "CORVANE KV"}});
    }
    if (disk.vault_backups.empty()) {
      disk_ = &machine_.AddDisk(96 * kMiB, partitions);
    } else {
      const support::Path image = machine_.scratch().path() / "vault_disk.img";
      support::MakeDisk(image, 96 * kMiB, support::TestMachine::kFirstSignature, partitions);
      const support::Path script = machine_.scratch().path() / "vault_backup.xml";
      for (const std::string& archive : disk.vault_backups) {
        support::WriteFile(script, TextBytes("<backup><archive><place>0</place>" + archive +
                                             "</archive><options backup_corvane_svc='true'/>"
                                             "<source letter='D'/></backup>"));
        const support::CommandResult made = support::RunCommand(
            {PROGRAM_FOLDER "/stelvarin-script", "--disk", image, "run", script});
        EXPECT_EQ(made.status, 0) << made.out << made.err;
      }
      disk_ = &machine_.Attach(image);
    }
    if (disk.blank_disk) machine_.AddDisk(32 * kMiB, {});
    if (disk.looped_disk) {
      machine_.AddDisk(32 * kMiB, {{{2048, 8192, 0x01}, support::VolumeType::kFat12},
                                   {{12288, 40000, 0x05}},
                                   {{14336, 8192, 0x01}, support::VolumeType::kFat12}});
      const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
      support::WriteFileRange(machine_.Image(1), 12288 * 512 + 446 + 16, self_link);
    }
    if (disk.damaged_d) {
      const uint64_t boot = kD.start * 512;
      Bytes sector = support::ReadFileRange(machine_.Image(0), boot, 512);
      const uint64_t claimed = uint64_t{kD.size} * 2;
      sector[0x13] = sector[0x14] = 0;
      for (int index = 0; index < 4; ++index) {
        sector[0x20 + index] = static_cast<uint8_t>(claimed >> (8 * index));
      }
      support::WriteFileRange(machine_.Image(0), boot, sector);
    }
    if (disk.marked_files) {
      const std::string d = machine_.Image(0).string() + "@@" + std::to_string(kD.start * 512);
      EXPECT_TRUE(support::CommandSucceeds({"mattrib", "-i", d, "+h", "::/DOCS/NOTES.TXT"}));
      EXPECT_TRUE(support::CommandSucceeds({"mattrib", "-i", d, "+s", "::/DOCS/REPORT.TXT"}));
    }
    if (disk.damaged_notes) {
      const Bytes disk_bytes =
          support::ReadFileRange(machine_.Image(0), kD.start * 512, uint64_t{kD.size} * 512);
      const std::string_view name = "NOTES   TXT";
      const auto entry =
          std::search(disk_bytes.begin(), disk_bytes.end(), name.begin(), name.end());
      EXPECT_NE(entry, disk_bytes.end());
      constexpr size_t kSizeField = 28;
      const Bytes size{0x50, 0xC3, 0, 0};  // 50,000 bytes
      support::WriteFileRange(machine_.Image(0),
                              kD.start * 512 + uint64_t(entry - disk_bytes.begin()) + kSizeField,
                              size);
    }
    if (disk.crossed_d) CrossChainsOfD();
    if (disk.c_left_in_use) LoseOtherAndLeaveCInUse();
    if (disk.long_docs_d) LengthenDocsOfD();
    if (disk.docs_start_free) {
      const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), kD.start);
      for (uint32_t copy = 0; copy < layout.tables; ++copy) {
        support::WriteFileRange(machine_.Image(0),
                                layout.Table(copy) * 512 + ClustersOfD("DOCS").front() * 2,
                                Bytes{0, 0});
      }
    }
    if (disk.docs_dots_lost) {
      const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), kD.start);
      support::WriteFileRange(machine_.Image(0), layout.Cluster(ClustersOfD("DOCS").front()) * 512,
                              Bytes(64));
    }
    if (disk.ntfs_d == NtfsLoss::kMftRecord0) {
      support::WriteFileRange(machine_.Image(0), kD.start * 512 + ClusterOfD(0x30) * 4096,
                              TextBytes("BAAD"));
    }
    if (disk.ntfs_d == NtfsLoss::kBootSector) {
      support::WriteFileRange(machine_.Image(0), kD.start * 512, Bytes(512));
    }
    if (disk.ntfs_d == NtfsLoss::kDocsRecord) {
      support::WriteFileRange(machine_.Image(0),
                              kD.start * 512 + ClusterOfD(0x30) * 4096 + RecordOfD("DOCS") * 1024,
                              Bytes(1024));
    }
    if (disk.ntfs_d == NtfsLoss::kReparseRecord) {
      support::WriteFileRange(machine_.Image(0),
                              kD.start * 512 + ClusterOfD(0x30) * 4096 + 26 * 1024, Bytes(512));
    }
    if (disk.ntfs_d == NtfsLoss::kUpcaseTable) {
      support::WriteFileRange(machine_.Image(0), kD.start * 512 + UpcaseTableOfD() + 2 * 'a',
                              Bytes{'a', 0});
    }
    if (disk.ntfs_d == NtfsLoss::kPhotoAllocatedSize) {
      constexpr size_t kAllocatedSize = 0x28;
      support::WriteFileRange(machine_.Image(0), DataExtentOfD("PHOTO.BIN") + kAllocatedSize + 1,
                              Bytes{0x9A, 0xF7, 0xE8, 0xD2, 0xC4, 0x31});
    }
    OpenUi();
    // The archive page's tip is a test of its own.
    if (UiRegistry* settings = ui_->app()->getRegistry()) {
      settings->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
    }
  }

  // The cluster number that the boot sector of an NTFS D: holds at `offset`, of 4 KiB clusters.
  uint64_t ClusterOfD(size_t offset) const {
    const Bytes boot = support::ReadFileRange(machine_.Image(0), kD.start * 512, 512);
    EXPECT_EQ(boot[0x0D], 8);
    return boot[offset] | boot[offset + 1] << 8 | boot[offset + 2] << 16;
  }
  // The MFT record of a file or folder in the root of an NTFS D:, as ntfs-3g gives it.
  uint64_t RecordOfD(const std::string& name) const {
    const support::Path volume = machine_.scratch().path() / "d_volume.img";
    support::ExtractPartition(machine_.Image(0), {kD.start, kD.size, 0x07}, volume);
    std::istringstream listing(support::OutputOf({"ntfsls", "-i", "-p", "/", volume.string()}));
    std::filesystem::remove(volume);
    for (std::string line; std::getline(listing, line);) {
      std::istringstream fields(line);
      uint64_t record = 0;
      std::string listed;
      if (fields >> record >> listed && listed == name) return record;
    }
    ADD_FAILURE() << "no " << name << " in D:";
    return 0;
  }
  // The first byte, on the disk, of the non-resident $DATA of a file in the root of an NTFS D:,
  // in the first sector of its record.
  uint64_t DataExtentOfD(const std::string& name) const {
    const uint64_t record = kD.start * 512 + ClusterOfD(0x30) * 4096 + RecordOfD(name) * 1024;
    const Bytes bytes = support::ReadFileRange(machine_.Image(0), record, 512);
    const auto u16 = [&](size_t at) { return size_t(bytes[at] | bytes[at + 1] << 8); };
    for (size_t at = u16(0x14); at + 0x40 <= bytes.size() && u16(at + 4) != 0; at += u16(at + 4)) {
      if (bytes[at] == 0x80 && bytes[at + 8] == 1) return record + at;
    }
    ADD_FAILURE() << "no data extent of " << name << " in D:";
    return 0;
  }
  // The first byte of the table of an NTFS D:'s $UpCase in its volume, as ntfs-3g gives it.
  uint64_t UpcaseTableOfD() const {
    const support::Path volume = machine_.scratch().path() / "d_volume.img";
    support::ExtractPartition(machine_.Image(0), {kD.start, kD.size, 0x07}, volume);
    std::istringstream info(support::OutputOf({"ntfsinfo", "-i", "10", "-v", volume.string()}));
    std::filesystem::remove(volume);
    for (std::string line; std::getline(info, line);) {
      if (line.find("Runlist:") == std::string::npos) continue;
      uint64_t vcn = 0;
      uint64_t cluster = 0;
      if (info >> std::hex >> vcn >> cluster) return cluster * 4096;
    }
    ADD_FAILURE() << "no runlist of $UpCase in D:";
    return 0;
  }
  // The clusters of a file of D:, as mtools reads its chain.
  std::vector<uint32_t> ClustersOfD(const std::string& path) const {
    return support::ClustersOf(machine_.Image(0), path, kD.start);
  }
  // NOTES.TXT's second cluster becomes PHOTO.BIN's fifth in both copies of D:'s table, as
  // fsck.fat reports shared clusters.
  void CrossChainsOfD() {
    const std::vector<uint32_t> notes = ClustersOfD("DOCS/NOTES.TXT");
    const std::vector<uint32_t> photo = ClustersOfD("PHOTO.BIN");
    ASSERT_GE(notes.size(), 2u);
    ASSERT_GE(photo.size(), 6u);
    const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), kD.start);
    for (uint32_t copy = 0; copy < layout.tables; ++copy) {
      support::WriteFileRange(machine_.Image(0), layout.Table(copy) * 512 + notes[0] * 2,
                              Bytes{uint8_t(photo[4] & 0xFF), uint8_t(photo[4] >> 8)});
    }
    const Bytes volume =
        support::ReadFileRange(machine_.Image(0), kD.start * 512, uint64_t{kD.size} * 512);
    const support::Path copy = machine_.scratch().path() / "crossed_d.img";
    support::WriteFile(copy, volume);
    const support::CommandResult checked = support::RunCommand({"fsck.fat", "-n", copy});
    EXPECT_THAT(checked.out + checked.err, testing::HasSubstr("share clusters"));
    std::filesystem::remove(copy);
  }

  // D:\DOCS's last cluster links on to the free clusters at the end of D:, which mkfs left
  // zeroed, 17 MiB of them: more than a FAT folder holds, which the checker passes over.
  void LengthenDocsOfD() {
    const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), kD.start);
    const auto longer = static_cast<uint32_t>(17 * kMiB / (layout.cluster_sectors * 512));
    const auto end = static_cast<uint32_t>(layout.DataClusters() + 2);
    const uint32_t first = end - longer;
    const std::vector<uint32_t> docs = ClustersOfD("DOCS");
    const std::vector<uint32_t> photo = ClustersOfD("PHOTO.BIN");
    ASSERT_LT(std::max(docs.back(), photo.back()), first);
    Bytes links(size_t{longer} * 2);
    for (uint32_t at = 0; at < longer; ++at) {
      const uint32_t next = at + 1 == longer ? 0xFFFF : first + at + 1;
      links[at * 2] = uint8_t(next & 0xFF);
      links[at * 2 + 1] = uint8_t(next >> 8);
    }
    for (uint32_t copy = 0; copy < layout.tables; ++copy) {
      const uint64_t table = layout.Table(copy) * 512;
      support::WriteFileRange(machine_.Image(0), table + uint64_t{first} * 2, links);
      support::WriteFileRange(machine_.Image(0), table + uint64_t{docs.back()} * 2,
                              Bytes{uint8_t(first & 0xFF), uint8_t(first >> 8)});
    }
  }

  // C:\OTHER.SVB's entry deleted, its chain left in the tables, and C:'s clean-shutdown bit clear
  // in both copies, as a system that stopped while it wrote there leaves it.
  void LoseOtherAndLeaveCInUse() {
    const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), 2048);
    const uint64_t root = layout.Root() * 512;
    const Bytes entries = support::ReadFileRange(machine_.Image(0), root, 512);
    const std::string_view name = "OTHER   SVB";
    bool deleted = false;
    for (size_t at = 0; at < entries.size() && !deleted; at += 32) {
      if (std::equal(name.begin(), name.end(), entries.begin() + at)) {
        support::WriteFileRange(machine_.Image(0), root + at, Bytes{0xE5});
        deleted = true;
      }
    }
    ASSERT_TRUE(deleted);
    for (uint32_t copy = 0; copy < layout.tables; ++copy) {
      const uint64_t mark = layout.Table(copy) * 512 + 3;
      Bytes high = support::ReadFileRange(machine_.Image(0), mark, 1);
      high[0] &= ~0x80;
      support::WriteFileRange(machine_.Image(0), mark, high);
    }
  }

  // A backup of files with D:\\DOCS ticked, on to the exclusion page.
  // The files of the last point of an archive of files, by their paths below their drive.
  static support::FileTree FilesOfArchive(std::u16string_view name) {
    const auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
    support::FileTree files;
    if (!archive->SetFileLocation(Processor::String(name)) ||
        archive->OpenForRead() != DaProcessor::OpenResult::kDone || !archive->GetFileReader()) {
      ADD_FAILURE() << "the archive does not open";
      return files;
    }
    ErrorRef error;
    const std::unique_ptr<i_dir> root =
        archive->GetFileReader()->GetPitRoot(static_cast<uint32_t>(archive->GetPitNumber()), error);
    if (!root) ADD_FAILURE() << "no point: " << std::hex << error.Code();
    for (auto& [path, bytes] : root ? support::GetTree(*root) : files) {
      files[path.substr(path.find('/') + 1)] = std::move(bytes);
    }
    archive->Close();
    return files;
  }
  void ToExclusionPageWithDocs() {
    Start();
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
    TickDocsThroughToExclusion(*wizard_);
  }
  // From the exclusion page of a file backup, through the archive's name and the default pages,
  // to the summary.
  void FromExclusionToSummary(std::u16string_view archive) {
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    Choose(archive);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage}));
    Next();
    ASSERT_TRUE(EnterThrough({kSummaryPage}));
  }
  // From the start, a file backup of the whole drive `drive` into `archive`, to the summary.
  void DriveToSummary(std::u16string_view drive, std::u16string_view archive) {
    ASSERT_NO_FATAL_FAILURE(ToFilesPage());
    const auto sources = wizard_->sourceBrowser();
    const auto item = itemForPath(*sources, drive);
    ASSERT_NE(item, nullptr);
    sources->checkItem(*item, 0, true, CvBrowser::CHECK_ON);
    Settle();
    Next();
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
    ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(archive));
  }
  // A backup of E:'s files into `archive` where `sector` of `volume` fails from the page of kinds
  // on, so that the page of files asks about it as it reads E:. Each question about the sector is
  // answered by `tabs` presses of Tab from Retry, and a Retry (none) once the disk is mended; in
  // the run every other box is closed. The boxes of the run, with the questions about the sector
  // counted in `questions`.
  void BackUpFilesOfEOverAFailingSector(platform::memory::MemoryDisk& volume, uint64_t sector,
                                        int tabs, std::u16string_view archive,
                                        const std::string& shots, int& questions,
                                        std::vector<std::string>& boxes) {
    Start();
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
    volume.FailSectors(platform::memory::Transfers::kReads, sector);
    ClickRadio("Мои данные");
    wizards_test::BoxesMeanwhile watch(*ui_, [&](const std::string& text) {
      if (text.find("Ошибка при чтении сектора " + wizards_test::SectorText(sector)) !=
          std::string::npos) {
        ++questions;
        if (tabs == 0) volume.Repair();
      }
      Shot(shots + "question");
      for (int tab = 0; tab < tabs; ++tab) ui_->Press(Key::kTab);
      ui_->Press(Key::kSpace);
    });
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
    const auto sources = wizard_->sourceBrowser();
    const auto drive = itemForPath(*sources, u"E:\\");
    ASSERT_NE(drive, nullptr);
    sources->checkItem(*drive, 0, true, CvBrowser::CHECK_ON);
    Settle();
    Next();
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
    ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(archive));
    watch.End();
    boxes = EnterAnsweringBoxes(Answering("Ошибка при чтении сектора", 1, Key::kEnter, questions),
                                shots);
  }
  // Ticks the partition of the letter in the disk page's table.
  // The files page's tree, and its row of a drive, E: unless another is named.
  void FilesTree(CvTreeList** tree, UiTreeItem** drive, std::string_view row = "(E:)") {
    const auto trees = wizards_test::AllIn<CvTreeList>(wizard_.get());
    ASSERT_EQ(trees.size(), 1u);
    *tree = trees[0];
    *drive = TreeChild((*tree)->getFirstItem(), row);
    ASSERT_NE(*drive, nullptr);
  }
  // From the start to the page of the files to back up.
  void ToFilesPage() {
    Start();
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
    ClickRadio("Мои данные");
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  }
  void Tick(char letter) { SetTick(letter, true); }
  // The first disk's item (0) and the partitions' items, by letter ('*' for the Keepvault).
  static std::unique_ptr<CvBrowserItem> ItemIn(CvDaBrowser& disks, char letter) {
    if (letter == 0) return wizards_test::DiskItem(disks, 0);
    return wizards_test::PartitionItem(disks, letter);
  }
  std::unique_ptr<CvBrowserItem> Item(char letter) {
    return ItemIn(*wizard_->diskBrowser(), letter);
  }
  bool Ticked(char letter) {
    const auto item = Item(letter);
    return item && wizard_->diskBrowser()->isMarked(CvBrowser::MARK_CHECKED, *item);
  }
  // The groups of the disks page's table: each disk's title, and its box: 0 clear, 1 ticked, 2
  // partly ticked.
  std::vector<CvIconGroup*> DiskGroups() {
    std::vector<CvIconGroup*> groups;
    auto* page = dynamic_cast<CvBackupSelectPage*>(wizard_->currentPage());
    if (!page || !page->list()) return groups;
    for (CvBrowserViewGroup* group : page->list()->groups()) {
      if (auto* icons = dynamic_cast<CvIconGroup*>(group)) groups.push_back(icons);
    }
    return groups;
  }
  int DiskBox() {
    const auto groups = DiskGroups();
    return groups.empty() ? -1 : groups.front()->getCheckState();
  }
  void SetTick(char letter, bool on) {
    const auto item = Item(letter);
    ASSERT_NE(item, nullptr) << letter;
    wizard_->diskBrowser()->checkItem(*item, 0, true,
                                      on ? CvBrowser::CHECK_ON : CvBrowser::CHECK_OFF);
    Settle();
  }
  // From the welcome page over the kind of backup to the disks page.
  void ToDisksPage() {
    Start();
    Press(Key::kEnter);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kDisksPage}));
  }
  // From the welcome page through the disks to the archive page, of the wizard given or of a new
  // one made for the shell.
  void ToArchivePage(char letter, std::unique_ptr<CvCreateImageWizard> wizard = nullptr) {
    Start(std::move(wizard));
    Shot("welcome");
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
    Shot("kind");
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kDisksPage}));
    Tick(letter);
    Shot("disks");
    ASSERT_TRUE(EnterThrough({kArchivePage}));
  }
  // The archive page over D:, where the name chosen leads on to the backup's mode.
  void ToModePage(std::u16string_view archive) {
    ToArchivePage('D');
    Choose(archive);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage}));
  }
  // On to the summary of an image of the partition of `letter` into `archive`, past the pages
  // that follow the archive's as they stand.
  void ToImageSummaryOf(char letter, std::u16string_view archive) {
    ASSERT_NO_FATAL_FAILURE(ToArchivePage(letter));
    Choose(archive);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage,
                              CvBackupSubwizard::kCommentPage}));
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  }
  // On to the summary of an image of D: into C:\image.svb, with the dialogs' hooks in place.
  void ToImageSummary() {
    cvInstallDialogHooks();
    ASSERT_NO_FATAL_FAILURE(ToImageSummaryOf('D', u"C:\\image.svb"));
  }
  // Runs from the summary, answering each question about a read that failed with Skip, counted in
  // `questions`, and the offer to image a volume sector by sector with OK: the boxes shown.
  std::vector<std::string> EnterSkippingReads(int& questions, const std::string& shots) {
    const auto skip = Answering("Ошибка при чтении сектора", 1, Key::kEscape, questions);
    return EnterAnsweringBoxes(
        [&](const std::string& text) {
          return text.find("посекторном режиме") != std::string::npos ? Key::kEnter : skip(text);
        },
        shots);
  }
  // The sector of the disk that holds the middle of D:\\DOCS\\REPORT.TXT, and where it begins in
  // the file.
  std::pair<uint64_t, uint64_t> ReportSector() const {
    const Bytes disk = support::ReadFile(machine_.Image(0));
    const Bytes report = Sources().at("DOCS/REPORT.TXT");
    const auto slice = report.begin() + static_cast<std::ptrdiff_t>(report.size() / 2);
    const auto found = std::search(disk.begin(), disk.end(), slice, slice + 4096);
    EXPECT_NE(found, disk.end());
    const auto at = static_cast<uint64_t>(found - disk.begin());
    const uint64_t sector = at / 512 + 1;
    return {sector, report.size() / 2 + (sector * 512 - at)};
  }
  // The first sector of each of the two copies of D:'s table of clusters, on disk 1.
  std::pair<uint64_t, uint64_t> TableSectorsOfD() {
    const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), kD.start);
    return {layout.Table(0), layout.Table(1)};
  }
  // The sector of D:\DOCS's entries, on disk 1: the one that holds its files' short names.
  void DocsEntriesSector(uint64_t* sector) {
    const Bytes volume = support::ReadFileRange(machine_.Image(0), kD.start * 512, kD.size * 512);
    const std::string_view name = "REPORT  TXT";
    const auto found = std::search(volume.begin(), volume.end(), name.begin(), name.end());
    ASSERT_NE(found, volume.end());
    *sector = kD.start + static_cast<uint64_t>(found - volume.begin()) / 512;
  }
  // The row below `parent` whose text holds `text`; null where there is none.
  static UiTreeItem* TreeChild(UiTreeItem* parent, std::string_view text) {
    UiTreeItem* item = parent ? parent->getFirst() : nullptr;
    while (item && item->getText().toUtf8().find(text) == std::string::npos) item = item->getNext();
    return item;
  }
  // The Keepvault chosen on the archive page over D:, on to its password page, where the password
  // is typed.
  void ToKeepvaultPassword(std::u16string_view password) {
    ToArchivePage('D');
    ChoosePlace();
    ASSERT_TRUE(EnterThrough(
        {CvBackupSubwizard::kKeepvaultModePage, CvBackupSubwizard::kKeepvaultPasswordPage}));
    auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    TypeInto(page->passwordField(), password);
  }
  // The landed check of the archive: it reads every chunk and compares its hash.
  static bool Checks(const std::string& path, const std::string& password = "") {
    return wizards_test::ChecksArchive(UiString::fromUtf8(path).view(), password);
  }
  // The files in the root of C:, as mdir lists them.
  std::string RootOfC() const {
    return support::OutputOf({"mdir", "-b", "-i",
                              machine_.Image(0).string() + "@@" + std::to_string(2048 * 512),
                              "::/"});
  }
  // On to the comment page of a backup of D: into a new archive, and its field.
  void ToCommentField(std::u16string_view archive, UiTextField** field) {
    ASSERT_NO_FATAL_FAILURE(ToModePage(archive));
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage}));
    *field = nullptr;
    for (UiTextField* shown :
         wizards_test::AllIn<UiTextField>(wizard_->currentPage()->getFrame())) {
      if (shown->shown()) *field = shown;
    }
    ASSERT_NE(*field, nullptr);
  }
  // Picks the entry of the options page's tree: Home, then Down.
  void Option(int downs) {
    const auto views = wizards_test::AllIn<CvWizardPropertyView>(wizard_.get());
    ASSERT_EQ(views.size(), 1u);
    ASSERT_NE(views[0]->tree(), nullptr);
    ui_->Click(*views[0]->tree());
    Settle();
    Press(Key::kHome);
    for (int down = 0; down < downs; ++down) Press(Key::kDown);
  }
  // The entries of the options page's tree that are greyed, and the one whose page is shown.
  std::vector<std::string> Greyed() {
    std::vector<std::string> greyed;
    const auto views = wizards_test::AllIn<CvWizardPropertyView>(wizard_.get());
    if (views.size() != 1 || !views[0]->tree()) return {"no options view"};
    for (UiTreeItem* item = views[0]->tree()->getFirstItem(); item; item = item->getNext()) {
      if (!item->isEnabled()) greyed.push_back(item->getText().toUtf8());
    }
    return greyed;
  }
  std::string ShownOption() {
    const auto views = wizards_test::AllIn<CvWizardPropertyView>(wizard_.get());
    CvPropertyItem* item = views.size() == 1 ? views[0]->currentItem() : nullptr;
    return item ? item->getTitle().toUtf8() : "none";
  }
  void TypeInto(UiTextField* field, std::u16string_view text) {
    ASSERT_NE(field, nullptr);
    ui_->Click(*field);
    Settle();
    field->setText(UiString());
    ui_->Type(text);
    Settle();
  }
  std::vector<UiTextField*> PasswordFields() {
    std::vector<UiTextField*> fields;
    for (UiTextField* field : wizards_test::AllIn<UiTextField>(wizard_.get())) {
      if (field->hasOption(TEXTFIELD_PASSWORD) && field->shown()) fields.push_back(field);
    }
    return fields;
  }
  std::string Hash() const {
    return support::OutputOf({"sha256sum", machine_.Image(0)}).substr(0, 64);
  }

  support::TestMachine::Device* disk_ = nullptr;
};

TEST_F(CreateImageWizardTest, TheArchivePageTellsHowToExtendAnArchiveOnceARun) {
  // The tip is given once a process: where a test before this one in the same process reached the
  // page, this one runs again alone, in a process of its own.
  if (CvCreateImageFilePage::tipGiven()) {
    const testing::TestInfo& self = *testing::UnitTest::GetInstance()->current_test_info();
    const support::CommandResult alone = support::RunCommand(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + self.test_suite_name() + "." + self.name()});
    EXPECT_EQ(alone.status, 0) << alone.out << alone.err;
    EXPECT_THAT(alone.out, testing::HasSubstr("[  PASSED  ] 1 test.")) << alone.out;
    return;
  }
  ui_->app()->getRegistry()->writeIntEntry(u"DontShow", u"IncrementalTip", 0);
  Start();
  Press(Key::kEnter);
  Press(Key::kEnter);
  Tick('D');
  std::string tip;
  AnswerBox(&tip, "incremental_tip");
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  EXPECT_THAT(tip, testing::HasSubstr("инкрементный"));
  EXPECT_TRUE(CvCreateImageFilePage::tipGiven());
  // Back and on again: no box stands in the way of the keys.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kDisksPage);
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
}

// The pages of what to back up: while nothing is ticked, Next is off and a line says why; a tick
// turns Next on and takes the line away, and taking the tick back brings both back.
TEST_F(CreateImageWizardTest, WhileNothingIsTickedNextIsOffAndALineSaysWhy) {
  const auto says = [&](const std::string& words) {
    for (CvTextView* view : wizards_test::AllIn<CvTextView>(wizard_.get())) {
      bool seen = true;
      for (UiWindow* at = view; at && at != wizard_.get(); at = at->getParent()) {
        seen = seen && at->shown();
      }
      if (seen &&
          UiString(view->textLayout().wholeText()).toUtf8().find(words) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  const std::string disks =
      "Кнопка Далее станет доступна, как только будет отмечен хотя бы один "
      "диск или раздел.";
  const std::string files =
      "Кнопка Далее станет доступна, как только будет отмечен хотя бы один "
      "файл или папка.";
  ToDisksPage();
  Shot("nothing_ticked_disks");
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_TRUE(says(disks));
  Tick('D');
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  EXPECT_FALSE(says(disks));
  SetTick('D', false);
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_TRUE(says(disks));

  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKindPage);
  ClickRadio("Мои данные");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  Shot("nothing_ticked_files");
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_TRUE(says(files));
  EXPECT_FALSE(says(disks));
  const auto sources = wizard_->sourceBrowser();
  const auto folder = itemForPath(*sources, u"D:\\");
  ASSERT_NE(folder, nullptr);
  sources->checkItem(*folder, 0, true, CvBrowser::CHECK_ON);
  Settle();
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  EXPECT_FALSE(says(files));
  sources->checkItem(*folder, 0, true, CvBrowser::CHECK_OFF);
  Settle();
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_TRUE(says(files));
}

class CreateImageWithKeepvaultTest : public CreateImageWizardTest {
 protected:
  CreateImageWithKeepvaultTest() : CreateImageWizardTest({.keepvault = true}) {}
};

TEST_F(CreateImageWithKeepvaultTest,
       ADisksTickAndItsPartitionsTicksKeepInStepAndTheKeepvaultAsksFirst) {
  ASSERT_NO_FATAL_FAILURE(ToDisksPage());
  SetTick(0, true);
  EXPECT_TRUE(Ticked('C'));
  EXPECT_TRUE(Ticked('D'));
  EXPECT_TRUE(Ticked('*'));
  EXPECT_EQ(DiskBox(), 1);
  Shot("disk_ticked");
  // The disk's box shows that only some of its partitions are ticked.
  SetTick('D', false);
  EXPECT_FALSE(Ticked(0));
  EXPECT_TRUE(Ticked('C'));
  EXPECT_EQ(DiskBox(), 2);
  Shot("disk_partly_ticked");
  SetTick('D', true);
  EXPECT_TRUE(Ticked(0));
  EXPECT_EQ(DiskBox(), 1);
  // The Keepvault does not count for the disk's tick, and asks before it is ticked.
  SetTick('*', false);
  EXPECT_TRUE(Ticked(0));
  std::string question;
  AnswerBox(&question, "keepvault_source", Key::kEscape);
  SetTick('*', true);
  EXPECT_THAT(question, testing::HasSubstr("Keepvault Corvane"));
  EXPECT_FALSE(Ticked('*'));
  EXPECT_TRUE(Ticked(0));
  SetTick(0, false);
  EXPECT_FALSE(Ticked('C'));
  EXPECT_FALSE(Ticked('D'));
  EXPECT_EQ(DiskBox(), 0);
}

// The Keepvault's long name, over the table's group boxes: no column is cut while the table has
// room, and no room is left over beside the columns.
TEST_F(CreateImageWithKeepvaultTest, TheDisksPageShowsEveryColumnWholeAcrossTheTable) {
  ASSERT_NO_FATAL_FAILURE(ToDisksPage());
  Shot("disks_columns");
  auto* page = dynamic_cast<CvBackupSelectPage*>(wizard_->currentPage());
  ASSERT_TRUE(page && page->list());
  CvDaPartitionList& table = *page->list();
  CvHeader& header = *table.header();
  int sum = 0;
  for (int index = 0; index < header.getNumItems(); ++index) {
    if (!header.isItemShown(index)) continue;
    sum += header.shownItemSize(index);
    EXPECT_GE(header.shownItemSize(index), header.column(index).contentWidth)
        << header.column(index).text.toUtf8();
  }
  EXPECT_EQ(sum, table.getViewportWidth() - table.verticalScrollbar()->getDefaultWidth());
  const int name = header.shownItemSize(header.columnIndex(CvColumnInfo::kLabelColumn));
  int rows = 0;
  for (auto at = table.firstItem(); !at.end; at = table.nextItem(at)) {
    auto* row = dynamic_cast<CvIconItem*>(table.itemObject(at));
    ASSERT_NE(row, nullptr);
    ++rows;
    EXPECT_LE(row->naturalCellWidth(CvColumnInfo::kLabelColumn), name)
        << row->item()->getName().toUtf8();
  }
  EXPECT_EQ(rows, 3);
}

class CreateImageWithABlankDisk : public CreateImageWizardTest {
 protected:
  CreateImageWithABlankDisk() : CreateImageWizardTest({.blank_disk = true}) {}
};

TEST_F(CreateImageWithABlankDisk, TheDisksPageShowsADiskWithNothingToTickAsEmpty) {
  ASSERT_NO_FATAL_FAILURE(ToDisksPage());
  Shot("blank_disk");
  const auto groups = DiskGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->description().toUtf8(), "");
  EXPECT_EQ(groups[1]->description().toUtf8(), "Диск пуст.");
}

class CreateImageBesideALoopedChain : public CreateImageWizardTest {
 protected:
  CreateImageBesideALoopedChain() : CreateImageWizardTest({.looped_disk = true}) {}
};

// The chain ends at its loop: the disks page opens at once and shows both of the disk's
// partitions.
TEST_F(CreateImageBesideALoopedChain, TheDisksPageShowsWhatLiesBeforeTheLoop) {
  ASSERT_NO_FATAL_FAILURE(ToDisksPage());
  Shot("looped_disk");
  const auto groups = DiskGroups();
  ASSERT_EQ(groups.size(), 2u);
  // Two volumes on each disk.
  int lettered = 0;
  for (char letter = 'C'; letter <= 'J'; ++letter) lettered += Item(letter) != nullptr;
  EXPECT_EQ(lettered, 4);
}

// The disk whose chain loops, ticked whole, is imaged whole: the backup ends and its archive
// checks.
TEST_F(CreateImageBesideALoopedChain, TheDiskIsBackedUpWhole) {
  ASSERT_NO_FATAL_FAILURE(ToDisksPage());
  CvDaBrowser& disks = *wizard_->diskBrowser();
  const std::unique_ptr<CvBrowserItem> looped = wizards_test::DiskItem(disks, 1);
  ASSERT_NE(looped, nullptr);
  disks.checkItem(*looped, 0, true, CvBrowser::CHECK_ON);
  Settle();
  Shot("looped_disk_ticked");
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  Choose(u"C:\\looped.svb");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage,
                            CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("looped_disk_summary");
  // Its volumes are named by their file system, FAT12.
  const std::string summary = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(summary, testing::HasSubstr("FAT12"));
  EXPECT_THAT(summary, testing::Not(testing::HasSubstr("FAT16")));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\looped.svb"));
}

TEST_F(CreateImageWizardTest, AnArchiveThatCannotBeWrittenIsSaidInTheArchivesWords) {
  // The run's questions come as the program's own boxes, and its operation has their messenger
  // from the start, as in the program.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\full.svb"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  // C: takes nothing past its tables: the archive's data cannot be written.
  disk_->FailSectors(platform::memory::Transfers::kWrites, 2048 + 400, 90000);
  // Each message box of the run is answered with Cancel, or OK where it has no other button.
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "write_error_");
  // One failed write, one question: the disk's. Once it is cancelled, the failure in the archive's
  // words, and the end.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ошибка при записи сектора"));
  EXPECT_THAT(boxes[1], testing::HasSubstr("Не удалось записать данные в архив."));
  for (const std::string& box : boxes) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("жесткий диск")));
  }
  EXPECT_THAT(boxes[2], testing::HasSubstr("В процессе создания архива произошла ошибка."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// A name typed on after the one that the page offers, as a click at the end of the field and
// typing make it, is refused in one box that shows it as it was typed, and the page stays.
TEST_F(CreateImageWizardTest, ARefusedNameIsShownAsItWasTyped) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ToArchivePage('D');
  Choose(u"C:\\demo.svbC:\\demo.svb");
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "typed_name_");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0], testing::HasSubstr("формат файла: C:\\demo.svbC:\\demo.svb."));
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
}

// The same with the check after creation: the failed backup closes with its own error, and the
// check that never ran answers that it failed, without an exception.
TEST_F(CreateImageWizardTest, ACheckAfterAFailedBackupAnswersThatItFailed) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\checked.svb"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  wizard_->additionalOptions().verify_after_creation = 1;
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  disk_->FailSectors(platform::memory::Transfers::kWrites, 2048 + 400, 90000);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "checked_write_error_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::HasSubstr("В процессе создания архива произошла ошибка."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  ASSERT_NE(wizard_->secondArchive(), nullptr);
  Processor::BatchResult checked = Processor::BatchResult::kSucceeded;
  EXPECT_NO_THROW(checked = wizard_->secondArchive()->GetResult(nullptr));
  EXPECT_EQ(checked, Processor::BatchResult::kFailed);
}

// A sector of D:\\DOCS\\REPORT.TXT cannot be read, and is passed over at its question, in an image
// of D: and in a backup of D:\\DOCS. The run is no success: its closing message says that the
// archive was made and the run ended with errors, and names the sector, whose data the archive
// holds as zeros. The archive stands and checks, since the rest of it is what the disk held.
struct SkippedRead {
  const char* name;
  const char16_t* archive;
  bool files;  // a backup of files, else an image
};

// What the closing box says that a run made of a sector that it could not read: an image holds
// zeros in its place; a backup of files puts zeros into a file's bytes, or leaves out the entries
// that a table or a folder there named.
constexpr std::string_view kZerosUsed = ". Вместо их данных использованы нули.";
constexpr std::string_view kZerosInFiles =
    ". Вместо их данных в файлы записаны нули; эти файлы названы ниже.";
constexpr std::string_view kEntriesLeftOut =
    ". Нули вместо их данных в архив не записаны: файлы и папки, которые без них не удалось "
    "прочитать, пропущены и названы ниже.";

void PrintTo(const SkippedRead& fault, std::ostream* out) { *out << fault.name; }

class CreateImageSkippedRead : public CreateImageWizardTest,
                               public testing::WithParamInterface<SkippedRead> {};

TEST_P(CreateImageSkippedRead, EndsWithErrorsThatNameTheSectorPassedOver) {
  const SkippedRead& fault = GetParam();
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  if (fault.files) {
    ASSERT_NO_FATAL_FAILURE(ToExclusionPageWithDocs());
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    Choose(fault.archive);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage}));
  } else {
    ASSERT_NO_FATAL_FAILURE(ToModePage(fault.archive));
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  }
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const auto [sector, offset] = ReportSector();
  disk_->FailSectors(platform::memory::Transfers::kReads, sector);
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      // Skip.
      Answering("Ошибка при чтении сектора", 1, Key::kEscape, questions),
      std::string("skipped_read_") + fault.name + "_");
  disk_->Repair();
  ASSERT_FALSE(boxes.empty());
  // One question: a sector passed over is passed over again unasked.
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::StartsWith("Архив создан, но операция завершена с ошибками."))
      << boxes.back();
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("Пропущены секторы, которые не удалось прочитать: " +
                                 wizards_test::SectorText(sector) + " на диске 1" +
                                 std::string(fault.files ? kZerosInFiles : kZerosUsed) + "\n"))
      << boxes.back();
  // Both name the file whose bytes are zeros, and which bytes: an image finds the file that owns
  // the sector once it is written.
  const std::string zeroed =
      "Вместо данных, которые не удалось прочитать, в архив записаны нули в файлах:\n"
      "'D:\\DOCS\\REPORT.TXT': байты " +
      std::to_string(offset) + "–" + std::to_string(offset + 511);
  EXPECT_THAT(boxes.back(), testing::HasSubstr(zeroed)) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks(UiString(std::u16string_view(fault.archive)).toUtf8()));
}

// 32 sectors side by side in D:\\DOCS\\REPORT.TXT cannot be read, and Skip, or Skip all, passes
// over them at the question about their read: the closing box names them as one range, as the
// run's lines name sectors, and the bytes of the file that hold zeros for them.
class CreateImageSkippedRange : public CreateImageWizardTest,
                                public testing::WithParamInterface<int> {};

TEST_P(CreateImageSkippedRange, NamesTheSectorsSideBySideAsOneRange) {
  const bool all = GetParam() == 2;
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const auto [first, offset] = ReportSector();
  constexpr uint64_t kSectors = 32;
  disk_->FailSectors(platform::memory::Transfers::kReads, first, kSectors);
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении секторов", GetParam(), Key::kEscape, questions),
      all ? "skipped_range_all_" : "skipped_range_");
  disk_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(
      boxes.back(),
      testing::HasSubstr(
          "Пропущены секторы, которые не удалось прочитать: " + wizards_test::SectorText(first) +
          "–" + wizards_test::SectorText(first + kSectors - 1) + " на диске 1" +
          (all ? ", все следующие сбойные секторы диска 1" : "") + std::string(kZerosUsed) + "\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("'D:\\DOCS\\REPORT.TXT': байты " + std::to_string(offset) + "–" +
                                 std::to_string(offset + kSectors * 512 - 1)))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// Skip, and Skip all.
INSTANTIATE_TEST_SUITE_P(Answers, CreateImageSkippedRange, testing::Values(1, 2));

// The first sector of D:'s root, which holds its entries alone, cannot be read and is passed over
// at its question; the volume is then imaged sector by sector. The closing box names the root's
// place that the sector held, once, and never its sector as data of no one known.
TEST_F(CreateImageWizardTest, ASkippedRootSectorIsNamedOnceByTheRootsPlace) {
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const uint64_t root = support::ReadFatLayout(machine_.Image(0), kD.start).Root();
  disk_->FailSectors(platform::memory::Transfers::kReads, root);
  int questions = 0;
  const std::vector<std::string> boxes = EnterSkippingReads(questions, "skipped_root_");
  disk_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::StartsWith("Архив создан, но операция завершена с ошибками."))
      << boxes.back();
  const std::string place = "'D:\\[блок 1 из ";
  const size_t first = boxes.back().find(place);
  EXPECT_NE(first, std::string::npos) << boxes.back();
  EXPECT_EQ(boxes.back().find(place, first + 1), std::string::npos) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Не прочитано частей папок: 1"));
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("не выяснено"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// The first sector of D:'s table of clusters cannot be read in either copy, and is passed over at
// its question, which the look at the volume asks before the image is written; the volume is then
// imaged sector by sector. The run is no success: its closing message names the sectors, in the
// same digit groups in both of its lists, the files of the folder whose chains the sector cut, as
// kept up to it, and the part of the folder beyond its first cluster, whose link lies in that
// sector, which the image holds as zeros, with the chains that the sector cut, as the reading of
// the volume found them;
// the files whose chains lie elsewhere in the table are whole.
TEST_F(CreateImageWizardTest, ASkipInThePlanIsToldAtTheEnd) {
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const auto [table, second] = TableSectorsOfD();
  disk_->FailSectors(platform::memory::Transfers::kReads, table);
  disk_->FailSectors(platform::memory::Transfers::kReads, second);
  int questions = 0;
  // Skip; and OK to imaging D: sector by sector, since its table then reads as zeros.
  const std::vector<std::string> boxes = EnterSkippingReads(questions, "skipped_in_plan_");
  disk_->Repair();
  // The look at the volume asks about the active copy, and the image's copy of the sectors about
  // the other.
  EXPECT_EQ(questions, 2) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  const std::string sector = wizards_test::SectorText(table) + " на диске 1, " +
                             wizards_test::SectorText(second) + " на диске 1";
  // Each file of the folder is kept up to the sector, its first cluster, as a checker keeps it.
  const auto kept_up_to_sector = [&](const std::string& file, const std::string& size) {
    return "'D:\\DOCS\\[конец файла " + file + "]' Таблицу FAT в секторе тома " +
           std::to_string(table - kD.start) +
           " не удалось прочитать ни в одной из ее копий: список кластеров, который проходит через "
           "этот сектор, прерван. Сохранены байты файла " +
           file + ", которые есть в его кластерах до этого места, 2048 из " + size + ".\n";
  };
  EXPECT_EQ(boxes.back(),
            "Архив создан, но операция завершена с ошибками.\n\n"
            "Пропущены секторы, которые не удалось прочитать: " +
                sector +
                ". Вместо их данных использованы нули.\n\n"
                "Вместо данных, которые не удалось прочитать, в архив записаны нули:\n"
                "том 'D:': " +
                sector +
                " — чьи это данные, не выяснено: часть файлов и папок тома не удалось прочитать\n\n"
                "Сохранены до места повреждения: 3.\n" +
                kept_up_to_sector("NOTES.TXT", "5000") + kept_up_to_sector("CACHE.TMP", "3000") +
                kept_up_to_sector("REPORT.TXT", "2404352") +
                "\n"
                "Не прочитано частей папок: 1; записи в них пропущены, а сколько их было, том не "
                "хранит.\n"
                "'D:\\DOCS\\[список кластеров]' Сведения об этом хранятся в секторе, который не "
                "удалось прочитать: в архиве они заменены нулями.\n\n"
                // As the check's line in a script names what the volume's reading met: the
                // sector, and the chains that it cut, never the folder as damaged.
                "Раздел D: сохранён посекторно таким, как прочитан: таблицу FAT в секторе тома " +
                std::to_string(table - kD.start) +
                " не удалось прочитать ни в одной из ее копий: прерваны списки кластеров, которые "
                "проходят через этот сектор: папка '\\DOCS', файл '\\DOCS\\NOTES.TXT', файл "
                "'\\DOCS\\CACHE.TMP', файл '\\DOCS\\REPORT.TXT'.\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// Where the first copy alone fails there, the second stands in for it: nothing is asked, and the
// volume is imaged by its files.
class CreateImageOfCrossedChains : public CreateImageWizardTest {
 protected:
  CreateImageOfCrossedChains() : CreateImageWizardTest({.crossed_d = true}) {}
};

// D: is imaged by its used blocks with the crossing kept as it was read: the closing box is no
// plain success and names the volume, the file and the cluster, as the script's lines do.
TEST_F(CreateImageOfCrossedChains, TheClosingBoxNamesTheDamageThatTheImageKept) {
  const uint32_t crossing = ClustersOfD("PHOTO.BIN")[4];
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes([](const std::string&) { return Key::kEnter; }, "crossed_chains_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Архив создан, но тома с повреждениями, названными ниже, "
                                  "сохранены такими, как прочитаны: проверьте эти тома.\n\n"
                                  "Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                  "список кластеров файла '\\"));
  EXPECT_THAT(boxes.back(), testing::HasSubstr("' с кластера " + std::to_string(crossing) +
                                               " идет по кластерам файла '\\PHOTO.BIN'; с этих "
                                               "мест байты принадлежат обоим"));
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("посекторно")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\image.svb"));
}

// A file backup of D: asks about each file of the crossing, and its Skip leaves none out: the
// closing box names both as kept as read, under their own heading, with no entry counted as left
// out, and the archive holds them.
TEST_F(CreateImageOfCrossedChains, AFileBackupNamesTheCrossedFilesAsKeptNotAsLeftOut) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\crossed.svb"));
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("]'.\n\nСписок кластеров", 0, Key::kEnter, questions), "crossed_files_");
  EXPECT_EQ(questions, 2) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  // Each question says that the file was copied, with bytes that may be another's.
  EXPECT_THAT(boxes.front(), testing::StartsWith("Файл скопирован с байтами, которые могут быть "
                                                 "чужими: 'D:\\"));
  // The crossing file's own clusters after the crossing, which nothing reaches now, are kept as
  // the chain found lost that the checker saves, and named too.
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Архив создан, но тома с повреждениями, названными ниже, "
                                  "сохранены так, как сказано о каждом повреждении: проверьте эти "
                                  "тома.\n\nСохранены такими, как прочитаны (их байты могут быть "
                                  "чужими): 2.\n"));
  EXPECT_THAT(boxes.back(), testing::HasSubstr("[общие кластеры PHOTO.BIN]"));
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("\nСкопированы потерянные файлы и папки, найденные по служебным "
                                 "записям тома: 'D:\\[найденные файлы и папки]\\[потерянные "
                                 "цепочки кластеров]'. Найдены цепочки кластеров"));
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("Пропущено")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  bool photo = false;
  for (const auto& [path, bytes] : FilesOfArchive(u"C:\\crossed.svb")) {
    photo = photo || path == "PHOTO.BIN";
  }
  EXPECT_TRUE(photo);
}

// The archive goes onto C:, left in use, whose first write keeps the lost chain as
// C:\FSCK0000.REC as the checker saves it: the closing box names that file as the script's line
// does, and the run is no plain success, though the archive holds every file.
class CreateImageOfAFolderPastWhatIsRead : public CreateImageWizardTest {
 protected:
  CreateImageOfAFolderPastWhatIsRead() : CreateImageWizardTest({.long_docs_d = true}) {}
};

// D:\DOCS is read up to its entries' end and D: is imaged by its used blocks: the closing box is no
// plain success and names the folder, cut where its entries end, as the script's lines do.
TEST_F(CreateImageOfAFolderPastWhatIsRead, TheClosingBoxNamesTheFolderCutWhereItsEntriesEnd) {
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes([](const std::string&) { return Key::kEnter; }, "long_folder_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Архив создан, но тома с повреждениями, названными ниже, "
                                  "сохранены такими, как прочитаны: проверьте эти тома.\n\n"
                                  "Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                  "папка '\\DOCS': список кластеров папки слишком длинный для ее "
                                  "записей (кластеров: "));
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("посекторно")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\image.svb"));
}

class CreateImageOntoAVolumeLeftInUse : public CreateImageWizardTest {
 protected:
  CreateImageOntoAVolumeLeftInUse() : CreateImageWizardTest({.c_left_in_use = true}) {}
};

TEST_F(CreateImageOntoAVolumeLeftInUse, AFileBackupNamesTheChainsThatItsMediumKept) {
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\files.svb"));
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes([](const std::string&) { return Key::kEnter; }, "left_in_use_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0],
            "Архив создан, но том, на который он записан, хранил цепочки кластеров вне файлов, "
            "которые теперь сохранены в его корне, как названо ниже: проверьте их.\n\n"
            "Целевой том FAT не был правильно отключен и хранил цепочки кластеров, которых не "
            "называл ни один файл или папка: они не освобождены, а сохранены в корне тома в "
            "файлах, как их сохраняет проверка диска:\n  'C:\\FSCK0000.REC': 65536 байт\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_EQ(wizard_->captionIcon(RUN_FAILED), MessageBoxRequest::kWarning);
  CloseWizard();
  const support::Path c = machine_.scratch().path() / "c_volume.img";
  support::ExtractPartition(machine_.Image(0), {2048, 98304, 0x06}, c);
  const Bytes lost = Foreign().at("OTHER.SVB");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", c.string(), "::/FSCK0000.REC"}),
            std::string(lost.begin(), lost.end()));
  const support::CommandResult checked = support::RunCommand({"fsck.fat", "-n", c});
  EXPECT_EQ(checked.status, 0) << checked.out;
  std::filesystem::remove(c);
  support::FileTree expected = BackedUpByDefault();
  EXPECT_EQ(FilesOfArchive(u"C:\\files.svb"), expected);
}

// Cancel at the question about the second file of the crossing stops the backup: the closing box
// says that no archive was written, and names neither file as saved, though the first was kept as
// read before the Cancel.
TEST_F(CreateImageOfCrossedChains, ACancelAtAQuestionSavesNothingAndSaysSo) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\crossed.svb"));
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find("]'.\n\nСписок кластеров") == std::string::npos) return Key::kEnter;
        // Skip, then Cancel, the third button.
        if (++questions == 2) {
          ui_->Press(Key::kTab);
          ui_->Press(Key::kTab);
        }
        return Key::kSpace;
      },
      "crossed_cancelled_");
  EXPECT_EQ(questions, 2) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  const std::string& closing = boxes.back();
  EXPECT_THAT(closing, testing::HasSubstr("Архив не создан: запуск остановлен до записи архива"))
      << closing;
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("Архив создан"))) << closing;
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("Сохранен"))) << closing;
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("Скопирован"))) << closing;
  EXPECT_NE(wizard_->lastRunResult(), RUN_DONE);
  CloseWizard();
  EXPECT_THAT(RootOfC(), testing::Not(testing::HasSubstr("CROSSED")));
}

class CreateImageOfAFolderWhoseStartIsFree : public CreateImageWizardTest {
 protected:
  CreateImageOfAFolderWhoseStartIsFree() : CreateImageWizardTest({.docs_start_free = true}) {}
};

// A backup of D:'s files keeps D:\DOCS by its first cluster, which the table marks free: its
// question warns of it, and the closing box names the folder with the cluster as kept up to the
// damage, skipping nothing; the archive holds DOCS's files.
TEST_F(CreateImageOfAFolderWhoseStartIsFree, AFileBackupNamesTheFolderAsKeptUpToTheDamage) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint32_t first = ClustersOfD("DOCS").front();
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\start.svb"));
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("]'.\n\nПервый кластер папки", 0, Key::kEnter, questions), "folder_start_free_");
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("Сохранены до места повреждения: 1.\nФайл или папка скопированы "
                                 "до места повреждения: 'D:\\DOCS\\[список кластеров]'. Первый "
                                 "кластер папки, " +
                                 std::to_string(first) +
                                 ", свободен в таблице FAT. Папка прочитана по этому кластеру, "
                                 "записи в нем сохранены."))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("Пропущено"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  const support::FileTree files = FilesOfArchive(u"C:\\start.svb");
  ASSERT_EQ(files.count("DOCS/NOTES.TXT"), 1u);
  EXPECT_EQ(files.at("DOCS/NOTES.TXT"), Sources().at("DOCS/NOTES.TXT"));
}

class CreateImageOfAFolderThatLostItsDots : public CreateImageWizardTest {
 protected:
  CreateImageOfAFolderThatLostItsDots() : CreateImageWizardTest({.docs_dots_lost = true}) {}
};

// A backup of D:'s files keeps every file of D:\DOCS, whose '.' and '..' entries alone are lost:
// the closing box names the two entries once as kept whole, skipping nothing.
TEST_F(CreateImageOfAFolderThatLostItsDots, AFileBackupNamesTheDotsAndKeepsEveryFile) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint32_t first = ClustersOfD("DOCS").front();
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\dots.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "folder_dots_lost_");
  ASSERT_FALSE(boxes.empty());
  const std::string named =
      "'D:\\DOCS\\[записи '.' и '..']'. Первый кластер папки, " + std::to_string(first) +
      ", не начинается с записей '.' и '..', которыми начинается папка, но остальные записи в нем "
      "— записи папки: папка сохранена со всеми ее записями.";
  EXPECT_THAT(boxes.back(), testing::HasSubstr(named)) << boxes.back();
  EXPECT_EQ(boxes.back().find(named), boxes.back().rfind(named)) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("Пропущено"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  support::FileTree expected = BackedUpByDefault();
  EXPECT_TRUE(FilesOfArchive(u"C:\\dots.svb") == expected);
}

// D: is NTFS with a system record lost: a file backup of it asks about the record's place once,
// and its Skip leaves nothing out: the closing box names the record under the heading of how the
// volume was read (`heading`, then `named`, the question's first line, and `then`), counts no
// entry as left out, and the archive holds every file.
class CreateImageOfNtfsWithALostRecord : public CreateImageWizardTest {
 protected:
  using CreateImageWizardTest::CreateImageWizardTest;

  void ExpectAFileBackupNamesTheRecord(const std::string& named, const std::string& heading,
                                       const std::string& then, const char* shots) {
    cvInstallDialogHooks();
    const ScopeExit plain([] { uiSetCorvaneHooks({}); });
    ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\files.svb"));
    int questions = 0;
    const std::vector<std::string> boxes =
        EnterAnsweringBoxes(Answering(named + "\n\n", 0, Key::kEnter, questions), shots);
    EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
    ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
    EXPECT_THAT(boxes.front(), testing::StartsWith(named + "\n\n"));
    EXPECT_THAT(boxes.back(),
                testing::StartsWith("Архив создан, но тома с повреждениями, названными ниже, "
                                    "сохранены такими, как прочитаны: проверьте эти тома.\n\n" +
                                    heading + "\n" + named + then))
        << boxes.back();
    EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("Пропущено")));
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
    CloseWizard();
    support::FileTree expected = BackedUpByDefault();
    EXPECT_TRUE(FilesOfArchive(u"C:\\files.svb") == expected);
  }
};

class CreateImageOfNtfsReadThroughACopy : public CreateImageOfNtfsWithALostRecord,
                                          public testing::WithParamInterface<NtfsLoss> {
 protected:
  CreateImageOfNtfsReadThroughACopy() : CreateImageOfNtfsWithALostRecord({.ntfs_d = GetParam()}) {}
};

// D: is read through the copy of its boot sector in its partition's last sector, or of its MFT
// record 0 in $MFTMirr, and imaged by its used clusters, the lost record kept as it was read: the
// closing box names the lost record and the copy, as the script's lines do, and the run is no plain
// success.
TEST_P(CreateImageOfNtfsReadThroughACopy, TheClosingBoxNamesTheLostRecordAndItsCopy) {
  const std::string named =
      GetParam() == NtfsLoss::kBootSector
          ? "загрузочный сектор тома заполнен нулями, том прочитан по его копии в последнем "
            "секторе раздела (" +
                std::to_string(kD.size - 1) + ")"
          : "запись 0 MFT тома повреждена, том прочитан по ее копии в $MFTMirr "
            "(кластер " +
                std::to_string(ClusterOfD(0x38)) + ")";
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [](const std::string&) { return Key::kEnter; },
      GetParam() == NtfsLoss::kBootSector ? "ntfs_boot_copy_" : "ntfs_mft_mirror_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes.back(),
            "Архив создан, но тома с повреждениями, названными ниже, сохранены такими, как "
            "прочитаны: проверьте эти тома.\n\n"
            "Раздел D: сохранён по занятым блокам таким, как прочитан: " +
                named + ".\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\image.svb"));
}

// The record is named as read through its copy.
TEST_P(CreateImageOfNtfsReadThroughACopy, AFileBackupNamesTheLostRecordAsReadThroughItsCopy) {
  const std::string place =
      GetParam() == NtfsLoss::kBootSector ? "[загрузочный сектор]" : "[запись MFT 0]";
  ExpectAFileBackupNamesTheRecord(
      "Том прочитан по копии потерянной записи: 'D:\\" + place + "'.",
      "Потерянные записи томов прочитаны по их копиям: 1.", "",
      GetParam() == NtfsLoss::kBootSector ? "files_boot_copy_" : "files_mft_mirror_");
}

INSTANTIATE_TEST_SUITE_P(LostRecords, CreateImageOfNtfsReadThroughACopy,
                         testing::Values(NtfsLoss::kBootSector, NtfsLoss::kMftRecord0));

class CreateImageOfNtfsReadWithoutARecord : public CreateImageOfNtfsWithALostRecord {
 protected:
  CreateImageOfNtfsReadWithoutARecord()
      : CreateImageOfNtfsWithALostRecord({.ntfs_d = NtfsLoss::kReparseRecord}) {}
};

// $Reparse's record, which has no copy, is named as one that the volume is read without, not as
// read through a copy.
TEST_F(CreateImageOfNtfsReadWithoutARecord, AFileBackupNamesTheLostRecordAsReadWithoutIt) {
  ExpectAFileBackupNamesTheRecord(
      "Том прочитан без потерянной записи: 'D:\\[запись MFT 26]'.",
      "Потерянные записи томов без копий, и тома прочитаны без них: 1.",
      " Запись 26 MFT ($Reparse) повреждена: файлы тома прочитаны без этого индекса.",
      "files_reparse_lost_");
}

class CreateImageOfNtfsWithADamagedUpcase : public CreateImageWizardTest {
 protected:
  CreateImageOfNtfsWithADamagedUpcase()
      : CreateImageWizardTest({.ntfs_d = NtfsLoss::kUpcaseTable}) {}
};

// The image of D: names its damaged $UpCase in the closing box, in the script's words, keeps the
// volume by its used clusters, and is no plain success.
TEST_F(CreateImageOfNtfsWithADamagedUpcase, TheClosingBoxNamesTheTable) {
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes([](const std::string&) { return Key::kEnter; }, "ntfs_upcase_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes.back(),
            "Архив создан, но тома с повреждениями, названными ниже, сохранены такими, как "
            "прочитаны: проверьте эти тома.\n\n"
            "Раздел D: сохранён по занятым блокам таким, как прочитан: запись 10 MFT ($UpCase) "
            "повреждена: имена файлов сравниваются по стандартной таблице прописных букв.\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\image.svb"));
}

class CreateImageOfNtfsWithALostFolder : public CreateImageWizardTest {
 protected:
  CreateImageOfNtfsWithALostFolder() : CreateImageWizardTest({.ntfs_d = NtfsLoss::kDocsRecord}) {}
};

// A file backup of D: asks about DOCS, whose record is lost, and its Skip loses none of its files:
// they are found by their records, which name that record as their folder, and kept under the
// root's folder of found files and folders, which the closing box names with the note that counts
// them; the archive holds them, byte for byte.
TEST_F(CreateImageOfNtfsWithALostFolder, AFileBackupKeepsTheFolderFilesAmongTheFound) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\files.svb"));
  int questions = 0;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Answering("Не удалось скопировать файл или папку: 'D:\\DOCS'.\n\n", 1,
                                    Key::kEnter, questions),
                          "lost_ntfs_folder_");
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  // The question, the note of what was found, and the closing box.
  ASSERT_EQ(boxes.size(), 3u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[1], testing::StartsWith("Скопированы потерянные файлы и папки")) << boxes[1];
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("'D:\\[найденные файлы и папки]\\[потерянные папки]'. Найдены "
                                 "файлы и папки, записи MFT которых называют своей папкой запись, "
                                 "где папки нет"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("'D:\\DOCS'")) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  support::FileTree expected;
  for (const auto& [path, bytes] : Sources()) {
    if (path == "DOCS/CACHE.TMP") continue;
    expected[path.starts_with("DOCS/") ? "[найденные файлы и папки]/" + path.substr(5) : path] =
        bytes;
  }
  EXPECT_TRUE(FilesOfArchive(u"C:\\files.svb") == expected);
}

class CreateImageOfNtfs : public CreateImageWizardTest {
 protected:
  CreateImageOfNtfs() : CreateImageWizardTest({.ntfs_d = NtfsLoss::kSound}) {}
};

class CreateImageOfNtfsWithAWrongAllocatedSize : public CreateImageWizardTest {
 protected:
  CreateImageOfNtfsWithAWrongAllocatedSize()
      : CreateImageWizardTest({.ntfs_d = NtfsLoss::kPhotoAllocatedSize}) {}
};

// The image of D:, whose PHOTO.BIN has random bytes for its allocated size, keeps the volume by
// its used clusters and names the file in the closing box, in the script's words.
TEST_F(CreateImageOfNtfsWithAWrongAllocatedSize, TheImageNamesTheFile) {
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes([](const std::string&) { return Key::kEnter; }, "ntfs_allocated_image_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::HasSubstr(
                                "Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                "отведенный размер данных файла (14008683989539328 байт) не "
                                "сходится с его списком отрезков (716800 байт): файл '\\PHOTO.BIN' "
                                "(запись MFT "))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\image.svb"));
}

// A file backup of the same D: keeps the file whole by its runs, asks about it once, and the
// closing box names it as kept whole.
TEST_F(CreateImageOfNtfsWithAWrongAllocatedSize, TheFileBackupKeepsTheFileWhole) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"D:\\", u"C:\\files.svb"));
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes([](const std::string&) { return Key::kEnter; }, "ntfs_allocated_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::HasSubstr("'D:\\[отведенный размер PHOTO.BIN]'"))
      << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::HasSubstr("файл прочитан по списку отрезков и сохранен "
                                               "целиком, 716800 байт."))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  support::FileTree expected = BackedUpByDefault();
  EXPECT_TRUE(FilesOfArchive(u"C:\\files.svb") == expected);
}

// D:'s boot sector cannot be read once the run has begun, and is passed over at its question: D:
// is read through the copy of it, and the closing box names the sector in the list of zeros as
// the boot sector's own, as the script's lines do, and not as a sector of unknown owner.
TEST_F(CreateImageOfNtfs, TheClosingBoxNamesAnUnreadBootSectorAsItsOwn) {
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  disk_->FailSectors(platform::memory::Transfers::kReads, kD.start);
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектора", 1, Key::kEscape, questions), "ntfs_unread_boot_");
  disk_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("Вместо данных, которые не удалось прочитать, в архив записаны "
                                 "нули:\nтом 'D:': " +
                                 wizards_test::SectorText(kD.start) +
                                 " на диске 1 — 'D:\\[загрузочный сектор]': не данные файлов; "
                                 "том прочитан по копии этих сведений\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("не выяснено")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// A volume whose record, of which it keeps a copy, cannot be read before its files are chosen.
struct UnreadRecordCase {
  const char* name;
  support::VolumeType type;  // NTFS is the machine's D:, the others E: on a disk of its own
  uint64_t sector;           // the record's, of the volume, which fails
  const char* place;         // as the root names it
  const char* reason;        // how the volume was read
};

// The volume is read through the copy of the record. The window asks about the sector where the
// wizard reads the disks for its files page, and the backup of the files goes by that answer, as
// the image of the volume does, with no question of its own, neither about the sector nor about
// the record's place: Skip goes on through the copy, and the closing box names the place with how
// the volume was read, and no zeros; Cancel stops the run.
class BackUpFilesOfAnUnreadRecord
    : public CreateImageWizardTest,
      public testing::WithParamInterface<std::tuple<UnreadRecordCase, bool>> {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 40 * kMiB / 512, 0x0C};

  BackUpFilesOfAnUnreadRecord()
      : CreateImageWizardTest(IsNtfs() ? DiskCase{.ntfs_d = NtfsLoss::kSound} : DiskCase{}) {
    if (!IsNtfs()) {
      volume_ = &machine_.AddDisk(
          48 * kMiB,
          {{{kE.start, kE.size, support::PartitionTypeOf(Case().type)},
            Case().type,
            {{"docs/a.txt", Bytes(3000, 'a')}, {"b.bin", support::RandomContent(9000, 4)}}}});
    }
  }
  static const UnreadRecordCase& Case() { return std::get<0>(GetParam()); }
  static bool IsNtfs() { return Case().type == support::VolumeType::kNtfs; }
  static std::string Letter() { return IsNtfs() ? "D" : "E"; }
  uint64_t FailingSector() const { return (IsNtfs() ? kD.start : kE.start) + Case().sector; }
  platform::memory::MemoryDisk& Failing() const { return IsNtfs() ? *disk_ : *volume_; }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

TEST_P(BackUpFilesOfAnUnreadRecord, AsksOnceAboutTheSector) {
  const bool skip = std::get<1>(GetParam());
  const std::string shots =
      std::string("unread_record_") + Case().name + (skip ? "_skip_" : "_cancel_");
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  Start();
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  Failing().FailSectors(platform::memory::Transfers::kReads, FailingSector());
  ClickRadio("Мои данные");
  // The sector fails once the wizard is open: it is asked about once, where the files page first
  // reads the volume or else in the run, and that answer holds for every later read of it.
  int asked_before = 0;
  wizards_test::BoxesMeanwhile watch(*ui_, [&](const std::string& text) {
    if (text.find("Ошибка при чтении сектора " + wizards_test::SectorText(FailingSector())) !=
        std::string::npos) {
      ++asked_before;
    }
    Shot(shots + "listing_question");
    // Skip is the second button.
    if (skip) ui_->Press(Key::kTab);
    ui_->Press(skip ? Key::kSpace : Key::kEscape);
  });
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  const auto sources = wizard_->sourceBrowser();
  const auto drive = itemForPath(*sources, IsNtfs() ? u"D:\\" : u"E:\\");
  ASSERT_NE(drive, nullptr);
  sources->checkItem(*drive, 0, true, CvBrowser::CHECK_ON);
  Settle();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\files.svb"));
  watch.End();
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектора", skip ? 1 : 3, Key::kEscape, questions), shots);
  Failing().Repair();
  EXPECT_EQ(asked_before + questions, 1) << testing::PrintToString(boxes);
  // The run's question, if it asked, and the closing box.
  ASSERT_EQ(boxes.size(), 1u + questions) << testing::PrintToString(boxes);
  if (!skip) {
    // Stopped before it wrote its archive, which the close says.
    EXPECT_THAT(boxes.back(), testing::StartsWith("Операция отменена.\n\nАрхив не создан: "))
        << boxes.back();
    EXPECT_EQ(wizard_->lastRunResult(), RUN_CANCELLED);
    return;
  }
  EXPECT_THAT(
      boxes.back(),
      testing::HasSubstr("Потерянные записи томов прочитаны по их копиям: 1.\n"
                         "Том прочитан по копии потерянной записи: '" +
                         Letter() + ":\\" + Case().place + "'. " + Case().reason + " (0x4000D)\n"))
      << boxes.back();
  // The copy served: nothing of the volume is zeros.
  EXPECT_THAT(
      boxes.back(),
      testing::HasSubstr("Пропущены секторы потерянных записей томов, которые не удалось "
                         "прочитать: " +
                         wizards_test::SectorText(FailingSector()) + " на диске " +
                         (IsNtfs() ? "1" : "2") + ". Тома прочитаны по копиям этих записей.\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("нули")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\files.svb"));
  CloseWizard();
  support::FileTree expected = BackedUpByDefault();
  if (!IsNtfs()) {
    expected = {{"docs/a.txt", Bytes(3000, 'a')}, {"b.bin", support::RandomContent(9000, 4)}};
  }
  EXPECT_TRUE(FilesOfArchive(u"C:\\files.svb") == expected);
}

INSTANTIATE_TEST_SUITE_P(
    , BackUpFilesOfAnUnreadRecord,
    testing::Combine(
        testing::Values(
            UnreadRecordCase{"Ntfs", support::VolumeType::kNtfs, 0, "[загрузочный сектор]",
                             "Загрузочный сектор тома не удалось прочитать: том прочитан по его "
                             "копии в последнем секторе тома (61439)."},
            UnreadRecordCase{"Fat32", support::VolumeType::kFat32, 0, "[загрузочный сектор]",
                             "Загрузочный сектор тома не читается или пуст: том прочитан по его "
                             "копии в секторе 6; изменять том нельзя, пока его не исправит "
                             "проверка диска."},
            UnreadRecordCase{"Ext2", support::VolumeType::kExt2, 2, "[основной суперблок]",
                             "Основной суперблок тома не удалось прочитать: том прочитан по его "
                             "копии в блоке 8193."},
            UnreadRecordCase{"Ext2Descriptors", support::VolumeType::kExt2, 4,
                             "[основная таблица дескрипторов групп]",
                             "Основную таблицу дескрипторов групп тома не удалось прочитать: том "
                             "прочитан по ее копии с блока 8194."}),
        testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Skip" : "Cancel");
    });

// A sector of the first copy of D:'s table fails, and the second copy reads: the image keeps the
// volume by its used clusters with the second copy as its table, and the first copy as it reads,
// so that the image's reader meets the same sector unread; it asks about that sector once, as it
// reads it, and the closing box names the sector that the first could not give and its zeros as
// the table's, never a plain success.
TEST_F(CreateImageWizardTest, ATableSectorOfTheFirstCopyAloneIsNamed) {
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummary());
  const auto [table, second] = TableSectorsOfD();
  disk_->FailSectors(platform::memory::Transfers::kReads, table);
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектора", 1, Key::kEscape, questions), "first_copy_alone_");
  disk_->Repair();
  EXPECT_EQ(questions, 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::HasSubstr("'D:\\[таблица FAT]': не данные файлов; том "
                                               "прочитан по копии этих сведений"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Раздел D: сохранён по занятым блокам таким, как "
                                               "прочитан: сектор тома " +
                                               std::to_string(table - kD.start) +
                                               " в копии таблицы FAT, которая начинается в "
                                               "секторе тома "))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// The same sector fails where the files of D: are backed up: the table is read through the second
// copy without a question about the sector, every file comes back whole, and the run warns once,
// as of any place that it keeps so, and its closing box names the sector that the first copy could
// not give and the copy read in its place, never a plain success.
TEST_F(CreateImageWizardTest, ATableSectorOfTheFirstCopyAloneIsNamedByTheBackupOfFiles) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const auto [table, second] = TableSectorsOfD();
  Start();
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  disk_->FailSectors(platform::memory::Transfers::kReads, table);
  ClickRadio("Мои данные");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  const auto sources = wizard_->sourceBrowser();
  const auto drive = itemForPath(*sources, u"D:\\");
  ASSERT_NE(drive, nullptr);
  sources->checkItem(*drive, 0, true, CvBrowser::CHECK_ON);
  Settle();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\files.svb"));
  int questions = 0;
  // Enter answers the warning with Skip: the files are kept as the copy gives them.
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектора", 1, Key::kEnter, questions), "files_first_copy_");
  disk_->Repair();
  EXPECT_EQ(questions, 0);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.front(), testing::StartsWith("Том прочитан по копии потерянной записи: "
                                                 "'D:\\[таблица FAT]'."))
      << boxes.front();
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("Потерянные записи томов прочитаны по их копиям: 1.\nТом "
                                 "прочитан по копии потерянной записи: 'D:\\[таблица FAT]'. "
                                 "Сектор тома " +
                                 std::to_string(table - kD.start) +
                                 " в копии таблицы FAT, которая начинается в секторе тома " +
                                 std::to_string(table - kD.start) +
                                 ", не удалось прочитать: том прочитан по копии, которая "
                                 "начинается в секторе тома " +
                                 std::to_string(second - kD.start) + ". (0x4000D)\n"))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_TRUE(Checks("C:\\files.svb"));
  CloseWizard();
  support::FileTree expected = BackedUpByDefault();
  EXPECT_TRUE(FilesOfArchive(u"C:\\files.svb") == expected);
}

class CreateImageOfADamagedFile : public CreateImageWizardTest {
 protected:
  CreateImageOfADamagedFile() : CreateImageWizardTest({.damaged_notes = true}) {}
};

// D:\DOCS\NOTES.TXT is longer than its chain: it is kept with what its chain holds, as fsck.fat
// keeps it. Its question says so, a warning and not a failure, and its Skip leaves nothing out:
// the closing box names the file as kept so, as the script's lines do, and counts nothing as
// skipped.
TEST_F(CreateImageOfADamagedFile, ABackupOfFilesNamesACutFileAsKeptNotAsSkipped) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToExclusionPageWithDocs());
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\files.svb");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage}));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  int questions = 0;
  std::vector<std::string> titles;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      // Skip.
      Answering("'D:\\DOCS\\[конец файла NOTES.TXT]'.\n\nФайл NOTES.TXT длиннее", 0, Key::kEscape,
                questions),
      "kept_cut_file_", nullptr, &titles);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  // A warning's caption, not an error's: the file is in the archive whatever the answer.
  EXPECT_EQ(titles.front(), "Предупреждение при резервном копировании");
  EXPECT_THAT(boxes.front(), testing::StartsWith("Файл или папка скопированы до места повреждения: "
                                                 "'D:\\DOCS\\[конец файла NOTES.TXT]'.\n\n"));
  EXPECT_EQ(
      boxes.back(),
      "Архив создан, но файлы и папки с повреждениями, названными ниже, сохранены до места "
      "повреждения: проверьте эти тома.\n\n"
      "Сохранены до места повреждения: 1.\n"
      "Файл или папка скопированы до места повреждения: 'D:\\DOCS\\[конец файла NOTES.TXT]'. Файл "
      "NOTES.TXT длиннее своего списка кластеров: сохранены байты, которые в нем есть, 6144 из "
      "50000. (0x4000D)\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  support::FileTree files = FilesOfArchive(u"C:\\files.svb");
  // The file keeps what its chain holds, as fsck.fat keeps it.
  ASSERT_EQ(files.count("DOCS/NOTES.TXT"), 1u);
  EXPECT_EQ(files["DOCS/NOTES.TXT"].size(), 6144u);
  EXPECT_EQ(files["DOCS/REPORT.TXT"], Sources().at("DOCS/REPORT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(, CreateImageSkippedRead,
                         testing::Values(SkippedRead{"Image", u"C:\\image.svb", false},
                                         SkippedRead{"Files", u"C:\\files.svb", true}),
                         testing::PrintToStringParamName());

// E: is a FAT16, an ext2 or an NTFS volume whose file big.bin has a sector that cannot be read,
// passed over at its question in a backup of E:'s files or in an image of E:. Each file system's
// own backup of a file's streams gives the archive its data, NTFS in records with headers; an image
// finds the file through the volume's driver once it is written: the closing box names the file and
// the bytes of it that hold zeros.
struct ZeroedFileCase {
  const char* name;
  support::VolumeType type;
  uint8_t partition_type;
  bool image = false;
};

void PrintTo(const ZeroedFileCase& test, std::ostream* out) { *out << test.name; }

class CreateImageZeroedFile : public CreateImageWizardTest,
                              public testing::WithParamInterface<ZeroedFileCase> {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0};

  CreateImageZeroedFile() {
    support::PartitionEntry entry = kE;
    entry.type = GetParam().partition_type;
    volume_ = &machine_.AddDisk(32 * kMiB, {{entry, GetParam().type, {{"big.bin", Big()}}}});
    // As a disk of the host, which the work done ahead reads from other threads.
    volume_->HandOverReads();
  }
  static Bytes Big() { return support::RandomContent(1536 * 1024, 31); }

  // Backs up E:, or its image, into C:\zeroed.svb while the disk's sector after the one that holds
  // big.bin's middle fails, answering its question with Skip and every other box with Escape: the
  // boxes' texts, with the questions counted in `questions` and the file's first byte in that
  // sector in `offset`.
  std::vector<std::string> BackUpSkippingASectorOfBig(const std::string& shot, int& questions,
                                                      uint64_t& offset) {
    if (GetParam().image) {
      ToImageSummaryOf('E', u"C:\\zeroed.svb");
    } else {
      DriveToSummary(u"E:\\", u"C:\\zeroed.svb");
    }
    // The disk's sector after the one that holds the file's middle, and where it begins in the
    // file.
    const Bytes disk = support::ReadFile(machine_.Image(1));
    const Bytes big = Big();
    const auto slice = big.begin() + static_cast<std::ptrdiff_t>(big.size() / 2);
    const auto found = std::search(disk.begin(), disk.end(), slice, slice + 4096);
    EXPECT_NE(found, disk.end());
    if (found == disk.end()) return {};
    const auto at = static_cast<uint64_t>(found - disk.begin());
    const uint64_t sector = at / 512 + 1;
    offset = big.size() / 2 + (sector * 512 - at);
    volume_->FailSectors(platform::memory::Transfers::kReads, sector);
    const std::vector<std::string> boxes = EnterAnsweringBoxes(
        // Skip.
        Answering("Ошибка при чтении сектора", 1, Key::kEscape, questions), shot);
    volume_->Repair();
    return boxes;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

TEST_P(CreateImageZeroedFile, TheClosingBoxNamesTheBytesOfTheFileThatHoldZeros) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  int questions = 0;
  uint64_t offset = 0;
  const std::vector<std::string> boxes =
      BackUpSkippingASectorOfBig(std::string("zeroed_") + GetParam().name + "_", questions, offset);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::StartsWith("Архив создан, но операция завершена с ошибками."));
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr(" на диске 2" +
                                 std::string(GetParam().image ? kZerosUsed : kZerosInFiles) + "\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr(
                                "в архив записаны нули в файлах:\n'E:\\big.bin': байты " +
                                std::to_string(offset) + "–" + std::to_string(offset + 511) + "\n"))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// A backup whose archive cannot be written keeps none: the zeros that it wrote are in no archive,
// and its closing box does not list them.
TEST_P(CreateImageZeroedFile, AFailedBackupListsNoZeros) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  // The archive is held back until its end: the write fails once the sector has been passed over.
  disk_->FailSectors(platform::memory::Transfers::kWrites, 2048 + 400, 90000);
  int questions = 0;
  uint64_t offset = 0;
  const std::vector<std::string> boxes = BackUpSkippingASectorOfBig(
      std::string("zeroed_failed_") + GetParam().name + "_", questions, offset);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::HasSubstr("В процессе создания архива произошла ошибка."))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("записаны нули в файлах")))
      << boxes.back();
  // Nor does it say what became of the sector: nothing of the run is kept.
  EXPECT_THAT(boxes.back(), testing::HasSubstr(" на диске 2.\n")) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("Вместо их данных"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(
    , CreateImageZeroedFile,
    testing::Values(ZeroedFileCase{"Fat16", support::VolumeType::kFat16, 0x06},
                    ZeroedFileCase{"Ext2", support::VolumeType::kExt2, 0x83},
                    ZeroedFileCase{"Ntfs", support::VolumeType::kNtfs, 0x07},
                    ZeroedFileCase{"Ext2Image", support::VolumeType::kExt2, 0x83, true},
                    ZeroedFileCase{"NtfsImage", support::VolumeType::kNtfs, 0x07, true},
                    ZeroedFileCase{"Fat16Image", support::VolumeType::kFat16, 0x06, true}),
    testing::PrintToStringParamName());

// E:'s ext2 file d\\e\\big.bin has its table of pointers in a sector that cannot be read, in a
// backup of E:'s files. The question about that sector is the one of a data sector: Skip keeps the
// file's other bytes, zeros for those that the sector's pointers map, the first half of what the
// table maps, and the closing box names them; Retry
// reads it again, and once it reads the file comes whole. The file lies below the folders that the
// selection lists, as listing a file reads its map.
class CreateImageUnreadTable : public CreateImageWizardTest,
                               public testing::WithParamInterface<bool> {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x83};

  CreateImageUnreadTable() {
    volume_ =
        &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kExt2, {{"d/e/big.bin", Big()}}}});
  }
  static Bytes Big() { return support::RandomContent(1536 * 1024, 31); }
  // The volume's block of big.bin's table of pointers, as debugfs tells.
  uint64_t TableBlock() const {
    const support::ScratchDir scratch;
    support::ExtractPartition(machine_.Image(1), kE, scratch / "volume");
    const std::string stat =
        support::OutputOf({"debugfs", "-R", "stat d/e/big.bin", (scratch / "volume").string()});
    const size_t at = stat.find("(IND):");
    EXPECT_NE(at, std::string::npos) << stat;
    return at == std::string::npos ? 0 : std::stoull(stat.substr(at + 6));
  }
  // Answers the question about `sector` as the case asks: Skip, or Retry once the volume reads
  // again. Every other box takes Enter.
  Key AnswerTheSector(const std::string& text, uint64_t sector, int& questions) {
    if (text.find("Ошибка при чтении сектора " + wizards_test::SectorText(sector)) ==
        std::string::npos) {
      return Key::kEnter;
    }
    ++questions;
    if (GetParam()) {
      ui_->Press(Key::kTab);
    } else {
      volume_->Repair();
    }
    return Key::kSpace;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

// With Skip, else Retry.
TEST_P(CreateImageUnreadTable, SkipKeepsTheFileWithZerosAndRetryReadsIt) {
  const bool skip = GetParam();
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint64_t table = TableBlock();
  ASSERT_NE(table, 0u);
  const uint64_t sector = kE.start + table * 2;
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\table.svb"));
  int questions = 0;
  int notes = 0;
  std::vector<uint32_t> buttons;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        // The file's zeros are asked about as other bytes that the volume keeps so, and skipped.
        if (text.starts_with("Файл скопирован с нулями") &&
            text.find("[нули в big.bin]") != std::string::npos) {
          ++notes;
          return Key::kSpace;
        }
        return AnswerTheSector(text, sector, questions);
      },
      std::string("unread_table_") + (skip ? "skip_" : "retry_"), &buttons);
  volume_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_EQ(notes, skip ? 1 : 0) << testing::PrintToString(boxes);
  // The file is archived by the time its zeros are named: no Retry that could not change that.
  for (size_t box = 0; box < boxes.size(); ++box) {
    if (!boxes[box].starts_with("Файл скопирован с нулями")) continue;
    EXPECT_EQ(buttons[box],
              MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel)
        << boxes[box];
  }
  if (skip) {
    EXPECT_THAT(boxes.back(), testing::HasSubstr(wizards_test::SectorText(sector) + " на диске 2" +
                                                 std::string(kZerosInFiles) + "\n"))
        << boxes.back();
    EXPECT_THAT(
        boxes.back(),
        testing::HasSubstr("'E:\\d\\e\\[нули в big.bin]'. Таблицу указателей карты блоков файла "
                           "big.bin не удалось прочитать: байты 12288–143359, которые она "
                           "называет, сохранены нулями, остальные байты файла сохранены такими, "
                           "как прочитаны"))
        << boxes.back();
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  } else {
    EXPECT_EQ(boxes.back(), "Процесс создания архива успешно завершен.\n");
    EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  }
  CloseWizard();
  // A plain reader of the archive stops at a hole, as Skip leaves one, which a restore writes: the
  // script's runs over such a table show those bytes.
  if (!skip) {
    EXPECT_EQ(FilesOfArchive(u"C:\\table.svb")["d/e/big.bin"], Big());
  }
}

// The same sector fails in an image of E:. Skip holds zeros for the table's sector in the image,
// and the closing box names the sector as that file's map, with the bytes that its pointers name,
// the first half of the table's, not as a sector whose owner could not be told; Retry reads it, and
// the image lacks nothing.
TEST_P(CreateImageUnreadTable, AnImageNamesTheFileWhoseMapTheSectorHeld) {
  const bool skip = GetParam();
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint64_t sector = kE.start + TableBlock() * 2;
  ASSERT_NO_FATAL_FAILURE(ToImageSummaryOf('E', u"C:\\table.svb"));
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) { return AnswerTheSector(text, sector, questions); },
      std::string("unread_table_image_") + (skip ? "skip_" : "retry_"));
  volume_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_GE(questions, 1) << testing::PrintToString(boxes);
  if (!skip) {
    EXPECT_EQ(boxes.back(), "Процесс создания архива успешно завершен.\n");
    return;
  }
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("нули:\n'E:\\d\\e\\big.bin': байты 12288–143359\nтом "
                                 "'E:': " +
                                 wizards_test::SectorText(sector) +
                                 " на диске 2 — 'E:\\d\\e\\big.bin': карта размещения данных "
                                 "этого файла, не сами данные; байты файла, которые она называет, "
                                 "в архиве заменены нулями\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr(wizards_test::SectorText(sector) + " на диске 2" +
                                               std::string(kZerosUsed) + "\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("не выяснено"))) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("Пропущено"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(, CreateImageUnreadTable, testing::Bool(),
                         [](const auto& info) { return info.param ? "Skip" : "Retry"; });

// E:'s ext2 folder d says in its inode that its size is 0, over its two blocks: it is read whole
// by its blocks, as e2fsck takes its size from them. Its question is a warning that says so, and
// the closing box counts it as kept whole, nothing as skipped; every file of it is in the archive.
class CreateImageOfAFolderWithAWrongSize : public CreateImageWizardTest {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x83};

  CreateImageOfAFolderWithAWrongSize() {
    for (int index = 0; index < 30; ++index) {
      tree_["d/entry_with_a_long_name_" + std::to_string(100 + index)] =
          support::RandomContent(100 + index, index);
    }
    machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kExt2, tree_}});
    support::EditExtPartition(machine_.Image(1), kE, "sif d size 0\n");
  }

  support::FileTree tree_;
};

TEST_F(CreateImageOfAFolderWithAWrongSize, ItsQuestionIsAWarningAndTheFolderIsKeptWhole) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\whole.svb"));
  int questions = 0;
  std::vector<std::string> titles;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      // Skip.
      Answering("'E:\\d\\[размер папки]'.\n\n", 0, Key::kEscape, questions), "kept_whole_folder_",
      nullptr, &titles);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.front(), testing::StartsWith("Файл или папка скопированы целиком, хотя "
                                                 "сведения о них повреждены: 'E:\\d\\[размер "
                                                 "папки]'.\n\nРазмер папки в ее i-node равен 0"));
  EXPECT_EQ(titles.front(), "Предупреждение при резервном копировании");
  // Its first line says how the folder was kept.
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Архив создан, но файлы и папки с повреждениями, названными "
                                  "ниже, сохранены целиком, хотя сведения о них повреждены: "
                                  "проверьте эти тома."
                                  "\n\nСохранены целиком, хотя сведения о них повреждены: 1.\n"
                                  "Файл или папка скопированы целиком, хотя сведения о них "
                                  "повреждены: 'E:\\d\\[размер папки]'. Размер папки в ее i-node "
                                  "равен 0, а блоков у нее 2 по 1024 байт: прочитаны записи всех "
                                  "этих блоков. (0x4000D)\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("ропущен"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  EXPECT_TRUE(FilesOfArchive(u"C:\\whole.svb") == tree_);
}

// E:'s ext2 file top.bin says in its inode that its size is one byte, over its 20 blocks: it is
// read to the end of its map, as e2fsck sets its size, and its question and the closing box name
// it as kept whole.
TEST_F(CreateImageWizardTest, AFileWhoseSizeFallsShortOfItsMapIsKeptWholeAndNamed) {
  constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x83};
  support::FileTree tree = {{"top.bin", support::RandomContent(20000, 5)}};
  machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kExt2, tree}});
  support::EditExtPartition(machine_.Image(1), kE, "sif top.bin size 1\n");
  tree["top.bin"].resize(20 * 1024);
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\whole.svb"));
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("'E:\\[размер файла top.bin]'.\n\n", 0, Key::kEscape, questions),
      "kept_whole_file_");
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("\n\nСохранены целиком, хотя сведения о них повреждены: 1.\n"
                                 "Файл или папка скопированы целиком, хотя сведения о них "
                                 "повреждены: 'E:\\[размер файла top.bin]'. Размер файла top.bin "
                                 "в его i-node 12 (1 байт) меньше, чем занимают блоки его карты: "
                                 "сохранены байты до конца последнего блока в ней: 20480."))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("ропущен"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  EXPECT_TRUE(FilesOfArchive(u"C:\\whole.svb") == tree);
}

// D:\DOCS\NOTES.TXT is kept cut where its chain ends, and E:'s folder d whole whatever its size
// says: the closing box opens with a line that fits both ways, and names each under its heading.
class CreateImageOfDamageKeptInTwoWays : public CreateImageWizardTest {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x83};

  CreateImageOfDamageKeptInTwoWays() : CreateImageWizardTest({.damaged_notes = true}) {
    machine_.AddDisk(
        32 * kMiB,
        {{kE,
          support::VolumeType::kExt2,
          {{"d/a", support::RandomContent(100, 1)}, {"d/b", support::RandomContent(200, 2)}}}});
    support::EditExtPartition(machine_.Image(1), kE, "sif d size 0\n");
  }
};

TEST_F(CreateImageOfDamageKeptInTwoWays, TheClosingBoxOpensWithALineThatFitsBoth) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  const auto sources = wizard_->sourceBrowser();
  for (const std::u16string_view drive : {u"D:\\", u"E:\\"}) {
    const auto item = itemForPath(*sources, drive);
    ASSERT_NE(item, nullptr);
    sources->checkItem(*item, 0, true, CvBrowser::CHECK_ON);
  }
  Settle();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\ways.svb"));
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (!text.starts_with("Файл или папка скопированы")) return Key::kEnter;
        // Skip.
        ++questions;
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      "kept_two_ways_");
  EXPECT_EQ(questions, 2) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Архив создан, но тома с повреждениями, названными ниже, "
                                  "сохранены так, как сказано о каждом повреждении: проверьте эти "
                                  "тома.\n\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("\nСохранены до места повреждения: 1.\n"));
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("\nСохранены целиком, хотя сведения о них повреждены: 1.\n"));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// Each of E:'s files, in a folder of its own, has one sector that cannot be read, in an image of E:
// or a backup of its files. The first question is answered with Skip all, or each with Skip: the
// closing box names every file and the bytes of it that hold zeros, whichever the answer, and asks
// nothing about the entries. A small file, which the cache reads ahead, keeps its one question.
struct ManyZeroedFiles {
  const char* name;
  int files;
  size_t size;
  bool image;
  bool skip_all;
};

void PrintTo(const ManyZeroedFiles& test, std::ostream* out) { *out << test.name; }

class CreateImageManyZeroedFiles : public CreateImageWizardTest,
                                   public testing::WithParamInterface<ManyZeroedFiles> {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x06};

  CreateImageManyZeroedFiles() {
    volume_ = &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kFat16, Files()}});
    volume_->HandOverReads();
  }
  static std::string Name(int index) {
    char name[24];
    std::snprintf(name, sizeof name, "d%02d/s%02d.bin", index, index);
    return name;
  }
  static support::FileTree Files() {
    support::FileTree files;
    for (int index = 0; index < GetParam().files; ++index) {
      files[Name(index)] = support::RandomContent(GetParam().size, 300 + index);
    }
    return files;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

TEST_P(CreateImageManyZeroedFiles, TheClosingBoxNamesEveryFileThatHoldsZeros) {
  const ManyZeroedFiles& test = GetParam();
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  if (test.image) {
    ASSERT_NO_FATAL_FAILURE(ToImageSummaryOf('E', u"C:\\many.svb"));
  } else {
    ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\many.svb"));
  }
  // The disk's sector after the one that holds each file's middle, and where it begins in it.
  const Bytes disk = support::ReadFile(machine_.Image(1));
  std::vector<std::string> expected;
  for (int index = 0; index < test.files; ++index) {
    const Bytes content = support::RandomContent(test.size, 300 + index);
    const auto slice = content.begin() + static_cast<std::ptrdiff_t>(content.size() / 2);
    const auto found = std::search(disk.begin(), disk.end(), slice, slice + 1024);
    ASSERT_NE(found, disk.end());
    const auto at = static_cast<uint64_t>(found - disk.begin());
    const uint64_t sector = at / 512 + 1;
    const uint64_t offset = content.size() / 2 + (sector * 512 - at);
    volume_->FailSectors(platform::memory::Transfers::kReads, sector);
    std::string path = Name(index);
    std::ranges::replace(path, '/', '\\');
    expected.push_back("'E:\\" + path + "': байты " + std::to_string(offset) + "–" +
                       std::to_string(offset + 511) + "\n");
  }
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектора", test.skip_all ? 2 : 1, Key::kEscape, questions),
      std::string("many_zeroed_") + test.name + "_");
  volume_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, test.skip_all ? 1 : test.files) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::StartsWith("Архив создан, но операция завершена с ошибками."));
  EXPECT_THAT(boxes.back(), testing::HasSubstr("в архив записаны нули в файлах:\n"))
      << boxes.back();
  std::vector<std::string> unnamed;
  std::ranges::copy_if(expected, std::back_inserter(unnamed), [&](const std::string& line) {
    return boxes.back().find(line) == std::string::npos;
  });
  EXPECT_THAT(unnamed, testing::IsEmpty()) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(, CreateImageManyZeroedFiles,
                         testing::Values(ManyZeroedFiles{"ImageSkipAll", 31, 8192, true, true},
                                         ManyZeroedFiles{"ImageSkipEach", 5, 8192, true, false},
                                         ManyZeroedFiles{"FilesSkipAll", 31, 8192, false, true},
                                         ManyZeroedFiles{"SmallFile", 1, 20000, false, false}),
                         testing::PrintToStringParamName());

// A folder d of 100 files of 700 bytes, f000.dat to f099.dat: several clusters of entries.
support::FileTree HundredFilesOfD() {
  support::FileTree files;
  for (int index = 0; index < 100; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "d/f%03d.dat", index);
    files[name] = support::RandomContent(700, index);
  }
  return files;
}

// E: is a FAT16 volume whose folder d holds 100 files over several clusters.
class CreateImageOfAFolderOfClusters : public CreateImageWizardTest {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x06};

  CreateImageOfAFolderOfClusters() {
    volume_ = &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kFat16, Files()}});
  }
  static support::FileTree Files() { return HundredFilesOfD(); }
  // The sector of disk 2 that holds f050.dat's entry.
  void EntrySector(uint64_t* sector) const {
    const Bytes disk = support::ReadFile(machine_.Image(1));
    const std::string_view entry = "F050    DAT";
    const auto found = std::search(disk.begin(), disk.end(), entry.begin(), entry.end());
    ASSERT_NE(found, disk.end());
    *sector = static_cast<uint64_t>(found - disk.begin()) / 512;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

// The answer to the disk's question about a sector, as the presses of Tab from Retry that lead to
// its button; none is a Retry once the disk is mended.
struct SectorAnswer {
  const char* name;
  int tabs;
};

void PrintTo(const SectorAnswer& answer, std::ostream* out) { *out << answer.name; }

// Skip, Skip all (the tabs to its button), and Retry once the disk is mended.
auto EverySectorAnswer() {
  return testing::Values(SectorAnswer{"Skip", 1}, SectorAnswer{"SkipAll", 2},
                         SectorAnswer{"RetryOnceMended", 0});
}

std::string NameOfSectorAnswer(const testing::TestParamInfo<SectorAnswer>& info) {
  return info.param.name;
}

// Answers the disk's question about a sector of `volume` as `answer` says, with the disk mended
// ahead of a Retry, counting it in `asked`; every other box as `other` does.
std::function<Key(const std::string&)> AnsweringTheDisk(
    support::TestUi& ui, platform::memory::MemoryDisk& volume, const SectorAnswer& answer,
    int& asked, std::function<Key(const std::string&)> other) {
  return [&ui, &volume, answer, &asked, other = std::move(other)](const std::string& text) {
    if (text.find("Ошибка при чтении сектора") == std::string::npos) return other(text);
    ++asked;
    if (answer.tabs == 0) volume.Repair();
    for (int tab = 0; tab < answer.tabs; ++tab) ui.Press(Key::kTab);
    return Key::kSpace;
  };
}

// The sector of d's cluster that holds the entry of f050.dat cannot be read in a backup of E:'s
// files. The disk's question about it is the one question of that sector: a Skip or Skip all there
// stands for the folder's place that the sector held, which is not asked about again, and the
// closing box names the sector and the place whose entries it left out. A Retry once the disk is
// mended reads it, and the backup lost nothing: its closing box says so and names no sector.
class CreateImageAnsweredFolderSector : public CreateImageOfAFolderOfClusters,
                                        public testing::WithParamInterface<SectorAnswer> {};

TEST_P(CreateImageAnsweredFolderSector, TheClosingBoxTellsWhatTheBackupOfFilesLost) {
  const bool retried = GetParam().tabs == 0;
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\answered.svb"));
  uint64_t sector = 0;
  ASSERT_NO_FATAL_FAILURE(EntrySector(&sector));
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  const ScopeExit repaired([this] { volume_->Repair(); });
  int disk_questions = 0;
  int place_questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      AnsweringTheDisk(*ui_, *volume_, GetParam(), disk_questions,
                       [&](const std::string& text) {
                         if (text.starts_with("Не удалось прочитать часть папки")) {
                           ++place_questions;
                         }
                         return Key::kEnter;
                       }),
      std::string(GetParam().name) + "_folder_sector_");
  EXPECT_EQ(disk_questions, 1) << testing::PrintToString(boxes);
  EXPECT_EQ(place_questions, 0) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  if (retried) {
    EXPECT_EQ(boxes.back(), "Процесс создания архива успешно завершен.\n");
    EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  } else {
    // After Skip all, the sector stands for every later one of its disk.
    const std::string later = GetParam().tabs == 2 ? ", все следующие сбойные секторы диска 2" : "";
    EXPECT_THAT(boxes.back(),
                testing::StartsWith("Архив создан, но операция завершена с ошибками.\n\n"
                                    "Пропущены секторы, которые не удалось прочитать: " +
                                    wizards_test::SectorText(sector) + " на диске 2" + later +
                                    std::string(kEntriesLeftOut) + "\n"))
        << boxes.back();
    // The sector of the folder's cluster that holds the entry, as a part of the folder.
    EXPECT_THAT(boxes.back(), testing::HasSubstr("Не прочитано частей папок: 1; записи в них "
                                                 "пропущены, а сколько их было, том не хранит.\n"
                                                 "Не удалось прочитать часть папки: "
                                                 "'E:\\d\\[блок 1 из 2, сектор "));
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  }
  CloseWizard();
  const support::FileTree files = FilesOfArchive(u"C:\\answered.svb");
  if (retried) {
    EXPECT_EQ(files, Files());
  } else {
    EXPECT_EQ(files.count("d/f050.dat"), 0u) << files.size();
    EXPECT_EQ(files.count("d/f000.dat"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(, CreateImageAnsweredFolderSector, EverySectorAnswer(),
                         NameOfSectorAnswer);

// The same sector answered with Cancel, the question's fourth button, stops the run there: no
// question about the part of d that the sector held follows, the closing box says that the run was
// cancelled and kept no archive, and C: holds none.
TEST_F(CreateImageOfAFolderOfClusters, ACancelAtTheDiskQuestionIsTheRunsLastQuestion) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\cancelled.svb"));
  uint64_t sector = 0;
  ASSERT_NO_FATAL_FAILURE(EntrySector(&sector));
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  const ScopeExit repaired([this] { volume_->Repair(); });
  int disk_questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      AnsweringTheDisk(*ui_, *volume_, SectorAnswer{"Cancel", 3}, disk_questions,
                       [](const std::string&) { return Key::kEnter; }),
      "cancel_folder_sector_");
  EXPECT_EQ(disk_questions, 1) << testing::PrintToString(boxes);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes.back(),
            "Операция отменена.\n\nАрхив не создан: запуск остановлен до записи архива, "
            "записанное в этом запуске удалено, и ничего из прочитанного не сохранено.\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_CANCELLED);
  CloseWizard();
  EXPECT_THAT(RootOfC(), testing::Not(testing::HasSubstr("CANCEL"))) << RootOfC();
}

// A backup of the files of E:, on disk 2, into C:\\answered.svb, a sector of which fails from the
// summary on, with each answer at the disk's question.
class CreateImageOverAFailingSector : public CreateImageWizardTest,
                                      public testing::WithParamInterface<SectorAnswer> {
 protected:
  // Runs the backup with `sector` of `volume` failing, answers the disk's question about it as the
  // test's answer says, and checks that this question is the run's one box before the closing
  // box, which tells a Retry once the disk is mended as a success and a Skip or Skip all as the
  // sector passed over. The closing box's text, once the wizard is closed.
  void BackUpAskedOnce(platform::memory::MemoryDisk& volume, uint64_t sector,
                       const std::string& shots, std::string* closing) {
    const bool retried = GetParam().tabs == 0;
    cvInstallDialogHooks();
    const ScopeExit plain([] { uiSetCorvaneHooks({}); });
    ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\answered.svb"));
    volume.FailSectors(platform::memory::Transfers::kReads, sector);
    const ScopeExit repaired([&volume] { volume.Repair(); });
    int disk_questions = 0;
    const std::vector<std::string> boxes =
        EnterAnsweringBoxes(AnsweringTheDisk(*ui_, volume, GetParam(), disk_questions,
                                             [](const std::string&) { return Key::kEnter; }),
                            std::string(GetParam().name) + shots);
    EXPECT_EQ(disk_questions, 1) << testing::PrintToString(boxes);
    // The disk's question and the closing box.
    ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
    *closing = boxes.back();
    if (retried) {
      EXPECT_EQ(*closing, "Процесс создания архива успешно завершен.\n");
      EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
    } else {
      const std::string later =
          GetParam().tabs == 2 ? ", все следующие сбойные секторы диска 2" : "";
      EXPECT_THAT(*closing,
                  testing::StartsWith("Архив создан, но операция завершена с ошибками.\n\n"
                                      "Пропущены секторы, которые не удалось прочитать: " +
                                      wizards_test::SectorText(sector) + " на диске 2" + later))
          << *closing;
      EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
    }
    CloseWizard();
  }
};

// E: is an NTFS volume whose folder d holds 100 files, whose index lies in several blocks.
class CreateImageOfAnNtfsFolderOfBlocks : public CreateImageOverAFailingSector {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x07};

  CreateImageOfAnNtfsFolderOfBlocks() {
    volume_ = &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kNtfs, HundredFilesOfD()}});
  }
  // The sector of disk 2 that holds f050.dat's entry in an index block of d.
  void EntrySector(uint64_t* sector) const {
    const Bytes disk = support::ReadFile(machine_.Image(1));
    const std::u16string name = u"f050.dat";
    Bytes entry;
    for (const char16_t unit : name) {
      entry.push_back(static_cast<uint8_t>(unit));
      entry.push_back(0);
    }
    constexpr std::string_view kBlock = "INDX";
    for (size_t block = 0; block + 4096 <= disk.size(); block += 4096) {
      if (!std::equal(kBlock.begin(), kBlock.end(), disk.begin() + block)) continue;
      const auto end = disk.begin() + block + 4096;
      const auto found = std::search(disk.begin() + block, end, entry.begin(), entry.end());
      if (found == end) continue;
      *sector = static_cast<uint64_t>(found - disk.begin()) / 512;
      return;
    }
    FAIL() << "no index block holds f050.dat";
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

// The sector of d's index block that holds f050.dat's entry cannot be read in a backup of E:'s
// files. The disk's question about it is the one box of that sector: a Skip or Skip all there
// stands for the block, whose files are found by their records and kept in their folder, and the
// closing box names the sector, the block and the files found. A Retry once the disk is mended
// reads it, and the backup lost nothing.
TEST_P(CreateImageOfAnNtfsFolderOfBlocks, TheDiskQuestionIsTheOneBoxOfAnIndexSector) {
  uint64_t sector = 0;
  ASSERT_NO_FATAL_FAILURE(EntrySector(&sector));
  std::string closing;
  ASSERT_NO_FATAL_FAILURE(BackUpAskedOnce(*volume_, sector, "_ntfs_index_sector_", &closing));
  if (GetParam().tabs != 0) {
    EXPECT_THAT(closing, testing::HasSubstr("'E:\\d\\[блок индекса ")) << closing;
    EXPECT_THAT(closing, testing::HasSubstr("'E:\\d\\[найденные по записям MFT]'")) << closing;
  }
  EXPECT_EQ(FilesOfArchive(u"C:\\answered.svb"), HundredFilesOfD());
}

INSTANTIATE_TEST_SUITE_P(, CreateImageOfAnNtfsFolderOfBlocks, EverySectorAnswer(),
                         NameOfSectorAnswer);

// The first sector of d's own MFT record fails from before the page of files, which asks about it
// as it reads the root: that is the one question. After a Skip or Skip all there the record is
// lost to the backup of files as a zeroed one is: d's files are found by their records and kept
// under the root's folder of found files and folders, which the closing box names, as the script's
// backup keeps them, with no other box. A Retry once the disk is mended keeps every file in d,
// with nothing found.
class CreateImageOfAnUnreadNtfsFolderRecord : public CreateImageOfAnNtfsFolderOfBlocks {};

TEST_P(CreateImageOfAnUnreadNtfsFolderRecord, TheBackupOfFilesKeepsItsFilesAmongTheFound) {
  const bool retried = GetParam().tabs == 0;
  const std::string shots = std::string("unread_ntfs_folder_record_") + GetParam().name + "_";
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint64_t sector =
      support::NtfsFolderRecordSectorOf(support::ReadFile(machine_.Image(1)), "d");
  const ScopeExit repaired([this] { volume_->Repair(); });
  int questions = 0;
  std::vector<std::string> boxes;
  ASSERT_NO_FATAL_FAILURE(BackUpFilesOfEOverAFailingSector(
      *volume_, sector, GetParam().tabs, u"C:\\record.svb", shots, questions, boxes));
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  // The run's closing box alone: the answer on the page of files stands for the record, and for
  // the files found for it.
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  support::FileTree expected;
  if (retried) {
    EXPECT_EQ(boxes.back(), "Процесс создания архива успешно завершен.\n");
    EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
    expected = HundredFilesOfD();
  } else {
    EXPECT_THAT(boxes.back(),
                testing::HasSubstr("'E:\\[найденные файлы и папки]\\[потерянные папки]'"))
        << boxes.back();
    EXPECT_THAT(boxes.back(), testing::HasSubstr("'E:\\d'")) << boxes.back();
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
    for (const auto& [path, bytes] : HundredFilesOfD()) {
      expected["[найденные файлы и папки]/" + path.substr(2)] = bytes;
    }
  }
  CloseWizard();
  EXPECT_EQ(FilesOfArchive(u"C:\\record.svb"), expected);
}

INSTANTIATE_TEST_SUITE_P(, CreateImageOfAnUnreadNtfsFolderRecord, EverySectorAnswer(),
                         NameOfSectorAnswer);

// E: is an ext2 volume of blocks of 1 KiB whose folder d holds 60 files of long names, in three
// blocks of entries.
class CreateImageOfAnExt2FolderOfBlocks : public CreateImageOverAFailingSector {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x83};

  CreateImageOfAnExt2FolderOfBlocks() {
    volume_ = &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kExt2, Files()}});
    // As a disk of the host: the backup reads the files ahead of its walk.
    volume_->HandOverReads();
  }
  static support::FileTree Files() {
    support::FileTree files;
    for (int index = 0; index < 60; ++index) {
      char name[48];
      std::snprintf(name, sizeof name, "d/doc-%03d-with-a-longer-name.txt", index);
      files[name] = support::RandomContent(500 + 37 * index, 700 + index);
    }
    return files;
  }
  // The first sector of the block of d's entries that holds doc-030's, on disk 2.
  void EntrySector(uint64_t* sector) const {
    const Bytes disk = support::ReadFile(machine_.Image(1));
    const std::string_view name = "doc-030-with-a-longer-name.txt";
    const auto found = std::search(disk.begin(), disk.end(), name.begin(), name.end());
    ASSERT_NE(found, disk.end());
    const uint64_t offset = static_cast<uint64_t>(found - disk.begin()) - kE.start * 512;
    *sector = kE.start + offset / 1024 * 2;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

// The first sector of d's block that holds doc-030's entry cannot be read in a backup of E:'s
// files. The disk's question about it is the one box of that sector: a Skip or Skip all there
// stands for the sector, whose files are found by their inodes and kept among the found, those of
// the block's other sector kept in their folder, and the closing box names the sector, its place
// in the block and the files found. A Retry once the disk is mended
// reads it, and the backup lost nothing.
TEST_P(CreateImageOfAnExt2FolderOfBlocks, TheDiskQuestionIsTheOneBoxOfAFolderBlock) {
  uint64_t sector = 0;
  ASSERT_NO_FATAL_FAILURE(EntrySector(&sector));
  std::string closing;
  ASSERT_NO_FATAL_FAILURE(BackUpAskedOnce(*volume_, sector, "_ext2_folder_block_", &closing));
  const support::FileTree files = FilesOfArchive(u"C:\\answered.svb");
  if (GetParam().tabs == 0) {
    EXPECT_EQ(files, Files());
    return;
  }
  EXPECT_THAT(
      closing,
      testing::HasSubstr("Не удалось прочитать часть папки: 'E:\\d\\[блок 2 из 3, сектор 1 из 2]'"))
      << closing;
  EXPECT_THAT(closing, testing::HasSubstr("Скопированы потерянные файлы и папки, найденные по "
                                          "служебным записям тома"))
      << closing;
  // Each file is in the archive, at its own path or among the found, byte for byte.
  std::multiset<Bytes> kept;
  for (const auto& [path, bytes] : files) kept.insert(bytes);
  for (const auto& [path, bytes] : Files()) {
    const auto at = kept.find(bytes);
    if (at == kept.end()) {
      ADD_FAILURE() << "lost: " << path;
    } else {
      kept.erase(at);
    }
  }
  EXPECT_LT(files.count("d/doc-030-with-a-longer-name.txt"), 1u);
}

INSTANTIATE_TEST_SUITE_P(, CreateImageOfAnExt2FolderOfBlocks, EverySectorAnswer(),
                         NameOfSectorAnswer);

// E: is a FAT16 volume of clusters of one sector whose root holds 30 files of 20,000 bytes, each
// a chain of 40 clusters, and the second sector of its table, the links of clusters 256 to 511,
// fails in both copies.
class CreateImageOfAFatTableSectorLostInBothCopies
    : public CreateImageWizardTest,
      public testing::WithParamInterface<SectorAnswer> {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x06};

  CreateImageOfAFatTableSectorLostInBothCopies() {
    volume_ =
        &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kFat16, Files(), {"-s", "1"}}});
    // As a disk of the host: the backup reads the files ahead of its walk.
    volume_->HandOverReads();
  }
  static support::FileTree Files() {
    support::FileTree files;
    for (int index = 0; index < 30; ++index) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.BIN", index);
      files[name] = support::RandomContent(20000, 900 + index);
    }
    return files;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

// The disk's question about the sector is the one box of the backup of E:'s files: after a Skip or
// Skip all there, the files whose chains run through the sector are kept up to it and the rest of
// the chains that it linked are kept among the found, as fsck.fat -a saves them, and the closing
// box names the sector, the files cut and the chains found, none of them asked about again. A
// Retry once the disk is mended reads it, and the backup lost nothing.
TEST_P(CreateImageOfAFatTableSectorLostInBothCopies, TheDiskQuestionIsTheOneBox) {
  const bool retried = GetParam().tabs == 0;
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const support::FatLayout layout = support::ReadFatLayout(machine_.Image(1), kE.start);
  volume_->FailSectors(platform::memory::Transfers::kReads, layout.Table(0) + 1);
  volume_->FailSectors(platform::memory::Transfers::kReads, layout.Table(1) + 1);
  const ScopeExit repaired([this] { volume_->Repair(); });
  // The page of files reads the table for the size of what is ticked, and asks there.
  int disk_questions = 0;
  int other_boxes = 0;
  const auto answer =
      AnsweringTheDisk(*ui_, *volume_, GetParam(), disk_questions, [&](const std::string&) {
        ++other_boxes;
        return Key::kEnter;
      });
  wizards_test::BoxesMeanwhile watch(*ui_,
                                     [&](const std::string& text) { ui_->Press(answer(text)); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\answered.svb"));
  watch.End();
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(answer, std::string(GetParam().name) + "_fat_table_both_copies_");
  EXPECT_EQ(disk_questions, 1) << testing::PrintToString(boxes);
  // The closing box alone follows the disk's question.
  EXPECT_EQ(other_boxes, 1) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  CloseWizard();
  const support::FileTree files = FilesOfArchive(u"C:\\answered.svb");
  if (retried) {
    EXPECT_EQ(boxes.back(), "Процесс создания архива успешно завершен.\n");
    EXPECT_EQ(files, Files());
    return;
  }
  EXPECT_THAT(boxes.back(), testing::StartsWith("Архив создан, но операция завершена с ошибками."))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Файл или папка скопированы до места повреждения: "
                                               "'E:\\[конец файла F006.BIN]'"))
      << boxes.back();
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("Скопированы потерянные файлы и папки, найденные по служебным "
                                 "записям тома: 'E:\\[найденные файлы и папки]\\[потерянные "
                                 "цепочки кластеров]'. Найдены цепочки кластеров"))
      << boxes.back();
  // The files whose chains lie elsewhere in the table are whole, and the chains found are kept.
  EXPECT_EQ(files.at("F000.BIN"), Files().at("F000.BIN"));
  EXPECT_EQ(files.at("F029.BIN"), Files().at("F029.BIN"));
  EXPECT_EQ(files.count("[найденные файлы и папки]/FSCK0000.REC"), 1u) << files.size();
}

INSTANTIATE_TEST_SUITE_P(, CreateImageOfAFatTableSectorLostInBothCopies, EverySectorAnswer(),
                         NameOfSectorAnswer);

// E: is a FAT16 volume whose fixed root holds 30 files, R000.TXT to R029.TXT, and the root's second
// sector, which holds the entries of some of them, fails from before the page of files. That page
// asks about it as it reads the root, and that is the one question. After a Skip or Skip all there
// the backup of files keeps the files of the root's other sector and, among the found, the chains
// of the entries that the sector held, with the names and bytes that fsck.fat -a saves on a copy
// with zeros there, as the script's backup of the same disk does. A Retry once the disk is mended
// keeps every file in the root, with nothing among the found.
class CreateImageOfASkippedRootSector : public CreateImageWizardTest,
                                        public testing::WithParamInterface<SectorAnswer> {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x06};

  CreateImageOfASkippedRootSector() {
    volume_ = &machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kFat16, Files()}});
    // As a disk of the host: the backup reads the files ahead of its walk.
    volume_->HandOverReads();
  }
  static support::FileTree Files() {
    support::FileTree files;
    for (int index = 0; index < 30; ++index) {
      char name[16];
      std::snprintf(name, sizeof name, "R%03d.TXT", index);
      files[name] = support::RandomContent(700 + 900 * (index % 4), 300 + index);
    }
    return files;
  }
  // What the backup of files keeps after a Skip of the disk's `sector`: the files whose entries
  // lie elsewhere, and the chains that the checker saves where zeros stand there.
  support::FileTree KeptAfterSkip(uint64_t sector) const {
    const support::Path volume = machine_.scratch().path() / "zeroed_root.img";
    support::ExtractPartition(machine_.Image(1), kE, volume);
    Bytes bytes = support::ReadFile(volume);
    const auto place = bytes.begin() + static_cast<std::ptrdiff_t>((sector - kE.start) * 512);
    const std::string_view held(reinterpret_cast<const char*>(&*place), 512);
    support::FileTree kept;
    for (const auto& [name, content] : Files()) {
      const std::string entry = name.substr(0, 4) + "    TXT";
      if (held.find(entry) == std::string_view::npos) kept.emplace(name, content);
    }
    std::fill_n(place, 512, 0);
    support::WriteFile(volume, bytes);
    kept.merge(support::FoundByTheFatChecker(volume));
    std::filesystem::remove(volume);
    return kept;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

TEST_P(CreateImageOfASkippedRootSector, TheBackupOfFilesKeepsTheChainsOfItsEntriesAsTheScript) {
  const bool retried = GetParam().tabs == 0;
  const std::string shots = std::string("skipped_root_") + GetParam().name + "_";
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint64_t sector = support::ReadFatLayout(machine_.Image(1), kE.start).Root() + 1;
  const ScopeExit repaired([this] { volume_->Repair(); });
  int questions = 0;
  std::vector<std::string> boxes;
  ASSERT_NO_FATAL_FAILURE(BackUpFilesOfEOverAFailingSector(
      *volume_, sector, GetParam().tabs, u"C:\\root.svb", shots, questions, boxes));
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  if (retried) {
    EXPECT_EQ(boxes.back(), "Процесс создания архива успешно завершен.\n");
    EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  } else {
    EXPECT_THAT(boxes.back(), testing::HasSubstr("Найдены цепочки кластеров")) << boxes.back();
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  }
  CloseWizard();
  const support::FileTree expected = retried ? Files() : KeptAfterSkip(sector);
  const support::FileTree files = FilesOfArchive(u"C:\\root.svb");
  EXPECT_EQ(files.size(), expected.size());
  for (const auto& [name, content] : expected) {
    const auto kept = files.find(name);
    if (kept == files.end()) {
      ADD_FAILURE() << "lost: " << name;
    } else if (kept->second != content) {
      ADD_FAILURE() << "differs: " << name;
    }
  }
  for (const auto& [name, content] : files) {
    if (!expected.contains(name)) ADD_FAILURE() << "not the checker's: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(, CreateImageOfASkippedRootSector, EverySectorAnswer(),
                         NameOfSectorAnswer);

// The same folder's sector that holds the entry of f050.dat fails, and so does the sector of
// f095.dat's data, both passed over: the closing box says that zeros stand in for a file's bytes
// and that entries were left out, and names both.
class CreateImageFolderAndFileSectors : public CreateImageOfAFolderOfClusters {};

TEST_F(CreateImageFolderAndFileSectors, TheClosingBoxSaysWhatEachKindOfSectorCost) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\both.svb"));
  uint64_t folder = 0;
  ASSERT_NO_FATAL_FAILURE(EntrySector(&folder));
  const Bytes disk = support::ReadFile(machine_.Image(1));
  const Bytes data = Files().at("d/f095.dat");
  const auto in_file = std::search(disk.begin(), disk.end(), data.begin(), data.begin() + 512);
  ASSERT_NE(in_file, disk.end());
  const uint64_t file = static_cast<uint64_t>(in_file - disk.begin()) / 512;
  volume_->FailSectors(platform::memory::Transfers::kReads, folder);
  volume_->FailSectors(platform::memory::Transfers::kReads, file);
  int questions = 0;
  const auto skip = Answering("Ошибка при чтении сектора", 1, Key::kEnter, questions);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        // Skip, next to Retry.
        if (text.starts_with("Не удалось прочитать часть папки")) {
          ui_->Press(Key::kTab);
          return Key::kSpace;
        }
        return skip(text);
      },
      "folder_and_file_sectors_");
  volume_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 2) << testing::PrintToString(boxes);
  const std::string& box = boxes.back();
  EXPECT_THAT(box,
              testing::HasSubstr(". Где в них были данные файлов, в файлы записаны нули; файлы "
                                 "и папки, которые без них не удалось прочитать, пропущены. "
                                 "Те и другие названы ниже.\n"))
      << box;
  EXPECT_THAT(box, testing::HasSubstr(wizards_test::SectorText(folder) + " на диске 2")) << box;
  EXPECT_THAT(box, testing::HasSubstr(wizards_test::SectorText(file) + " на диске 2")) << box;
  EXPECT_THAT(box, testing::HasSubstr("нули в файлах:\n'E:\\d\\f095.dat': байты 0–511")) << box;
  EXPECT_THAT(box, testing::HasSubstr("Не удалось прочитать часть папки: 'E:\\d\\[блок ")) << box;
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// E: is a FAT16 volume of a sector a cluster whose folder D holds 40 files in three clusters, the
// second moved far behind the others, so that its link lies in a sector of the table of its own;
// BESIDE.BIN lies beside D.
class CreateImageOfAFolderCutByATableSector : public CreateImageWizardTest {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x06};

  CreateImageOfAFolderCutByATableSector() {
    // Made and changed before it is attached, which reads it whole.
    const support::Path image = machine_.scratch().path() / "cut_folder.img";
    support::MakeDisk(image, 32 * kMiB, support::TestMachine::kFirstSignature + 1,
                      {{kE, support::VolumeType::kFat16, Files(), {"-s", "1"}}});
    const support::FatLayout layout = support::ReadFatLayout(image, kE.start);
    table_sectors_ = layout.table_sectors;
    const std::vector<uint32_t> clusters = support::ClustersOf(image, "D", kE.start);
    EXPECT_EQ(clusters.size(), 3u);
    if (clusters.size() != 3) return;
    const uint32_t far = clusters[1] + 2000;
    const auto set_link = [&](uint32_t cluster, uint32_t value) {
      for (uint32_t copy = 0; copy < layout.tables; ++copy) {
        support::WriteFileRange(image, layout.Table(copy) * 512 + cluster * 2,
                                Bytes{uint8_t(value & 0xFF), uint8_t(value >> 8)});
      }
    };
    support::WriteFileRange(image, layout.Cluster(far) * 512,
                            support::ReadFileRange(image, layout.Cluster(clusters[1]) * 512, 512));
    set_link(clusters[0], far);
    set_link(far, clusters[2]);
    set_link(clusters[1], 0);
    lost_ = layout.Table() + far * 2 / 512;
    // What the checker saves of D's last cluster and its files' chains where zeros stand in the
    // sector, as the backup keeps them once the sector is passed over.
    {
      const support::Path volume = machine_.scratch().path() / "cut_volume.img";
      support::WriteFile(volume, support::ReadFileRange(image, kE.start * 512, kE.size * 512));
      for (uint32_t copy = 0; copy < layout.tables; ++copy) {
        support::WriteFileRange(volume, (lost_ + copy * table_sectors_ - kE.start) * 512,
                                Bytes(512));
      }
      found_ = support::FoundByTheFatChecker(volume);
    }
    // The names of the files whose entries lie in D's last cluster, which only the lost link
    // leads to.
    const Bytes last = support::ReadFileRange(image, layout.Cluster(clusters[2]) * 512, 512);
    for (size_t at = 0; at < 512 && last[at] != 0; at += 32) {
      std::string name(last.begin() + at, last.begin() + at + 8);
      if (last[at] != 0xE5) beyond_.insert("D/" + name.substr(0, name.find(' ')) + ".TXT");
    }
    volume_ = &machine_.Attach(image);
  }
  static support::FileTree Files() {
    support::FileTree files{{"BESIDE.BIN", support::RandomContent(3000, 1)}};
    for (int index = 0; index < 40; ++index) {
      files["D/F" + std::to_string(index) + ".TXT"] =
          support::RandomContent(100 + index, 10 + index);
    }
    return files;
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
  uint64_t table_sectors_ = 0;
  // The sector of the active table, on the disk, that holds the link of D's second cluster.
  uint64_t lost_ = 0;
  std::set<std::string> beyond_;
  support::FileTree found_;
};

// That sector fails in both copies, and the backup of E:'s files passes over it by the answer of
// its one question, Skip on the files page: the part of D that the sector cut off is asked about
// no more, the closing box names it with the sector, and the archive keeps D's entries before it
// and BESIDE.BIN, as the script does, and the chains that the sector cut off among the found, as
// fsck.fat saves them; the sector is read a bounded number of times.
TEST_F(CreateImageOfAFolderCutByATableSector, TheBackupOfFilesKeepsTheEntriesBeforeTheSector) {
  ASSERT_EQ(beyond_.size(), 10u);
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const uint64_t sector = lost_;
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  volume_->FailSectors(platform::memory::Transfers::kReads, sector + table_sectors_);
  const ScopeExit repaired([this] { volume_->Repair(); });
  const uint64_t failed_at_start = volume_->counters().failed_reads;
  // The files page's look at E: asks about the sector; it is answered Skip.
  std::vector<std::string> early;
  wizards_test::BoxesMeanwhile watch(*ui_, [&](const std::string& text) {
    early.push_back(text);
    ui_->Press(Key::kTab);
    ui_->Press(Key::kSpace);
  });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\cut.svb"));
  watch.End();
  ASSERT_EQ(early.size(), 1u) << testing::PrintToString(early);
  EXPECT_THAT(early.front(), testing::StartsWith("Ошибка при чтении сектора " +
                                                 wizards_test::SectorText(sector) + " на диске 2"));
  const uint64_t failed_before = volume_->counters().failed_reads;
  int questions = 0;
  int parts = 0;
  const auto skip = Answering("Ошибка при чтении сектора", 1, Key::kEnter, questions);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.starts_with("Не удалось прочитать часть папки: 'E:\\D\\[список кластеров]'")) {
          ++parts;
          ui_->Press(Key::kTab);
          return Key::kSpace;
        }
        return skip(text);
      },
      "cut_by_table_sector_");
  const uint64_t failed_in_run = volume_->counters().failed_reads - failed_before;
  const uint64_t failed_in_all = volume_->counters().failed_reads - failed_at_start;
  ASSERT_FALSE(boxes.empty());
  // The run passes over the sector by the answer that the files page had, and that answer stands
  // for the part of the folder that it cost.
  EXPECT_EQ(questions, 0) << testing::PrintToString(boxes);
  EXPECT_EQ(parts, 0) << testing::PrintToString(boxes);
  // Measured: 10 reads in the files page's look, 8 in the run, whatever the count of files.
  EXPECT_LE(failed_in_run, 12u);
  EXPECT_LE(failed_in_all, 24u);
  const std::string& box = boxes.back();
  EXPECT_THAT(box, testing::HasSubstr("Пропущены секторы, которые не удалось прочитать: " +
                                      wizards_test::SectorText(sector) + " на диске 2"))
      << box;
  EXPECT_THAT(box, testing::HasSubstr("Не удалось прочитать часть папки: 'E:\\D\\[список "
                                      "кластеров]'"))
      << box;
  EXPECT_THAT(box, testing::Not(testing::HasSubstr("'E:\\D'"))) << box;
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  support::FileTree kept = Files();
  for (const std::string& name : beyond_) kept.erase(name);
  kept.merge(support::FatChainsFoundBesides(found_, kept));
  ASSERT_EQ(kept.size(), 31u + 11);
  const support::FileTree archived = FilesOfArchive(u"C:\\cut.svb");
  EXPECT_TRUE(archived == kept) << archived.size() << " files, not " << kept.size();
}

// E: is an ext2 or an NTFS volume whose folder d holds 100 files; a sector of the volume's records
// that holds f050.dat's entry or its record cannot be read, and is passed over at its question in
// a backup of E:'s files. No zeros stand in for it, as they do in an image: the entries that the
// backup could not read without it are left out, and the closing box says so of the sector.
struct UnreadRecordSectorCase {
  const char* name;
  support::VolumeType type;
  uint8_t partition_type;
  // The disk's sector, of the disk's bytes and of the volume extracted into a file.
  uint64_t (*sector)(const Bytes& disk, const std::filesystem::path& volume);
  // What the closing box and the run's lines say of each entry left out, after the sector's number
  // from the partition's start, and how many entries it says that of.
  const char* why = nullptr;
  int entries = 0;
  // What an image's closing box says of its zeros there, after the sector's number from the
  // partition's start.
  const char* zeros = nullptr;
};

void PrintTo(const UnreadRecordSectorCase& test, std::ostream* out) { *out << test.name; }

constexpr uint64_t kRecordVolumeStart = 2048;

// The first sector of the disk that holds `bytes`.
uint64_t SectorHolding(const Bytes& disk, std::string_view bytes) {
  const auto found = std::search(disk.begin(), disk.end(), bytes.begin(), bytes.end());
  EXPECT_NE(found, disk.end());
  return static_cast<uint64_t>(found - disk.begin()) / 512;
}

uint64_t ExtFolderEntrySector(const Bytes& disk, const std::filesystem::path&) {
  return SectorHolding(disk, "f050.dat");
}

uint64_t ExtInodeTableSector(const Bytes&, const std::filesystem::path& volume) {
  const auto number = [](const std::string& text, const std::string& before) -> uint64_t {
    const size_t at = text.find(before);
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + before.size()), nullptr, 0);
  };
  const std::string stats = support::OutputOf({"debugfs", "-R", "stats", volume.string()});
  const std::string place =
      support::OutputOf({"debugfs", "-R", "imap /d/f050.dat", volume.string()});
  return kRecordVolumeStart +
         number(place, "located at block ") * number(stats, "Block size:") / 512 +
         number(place, "offset ") / 512;
}

uint64_t NtfsIndexSector(const Bytes& disk, const std::filesystem::path&) {
  return support::NtfsIndexSectorOf(disk, u"f050.dat");
}

// The first sector of the file record that names f050.dat.
uint64_t NtfsRecordSector(const Bytes& disk, const std::filesystem::path&) {
  std::string name;
  for (const char c : std::string_view("f050.dat")) name += {c, '\0'};
  for (auto at = disk.begin();;) {
    at = std::search(at, disk.end(), name.begin(), name.end());
    if (at == disk.end()) break;
    const uint64_t record = static_cast<uint64_t>(at - disk.begin()) / 1024 * 1024;
    if (std::string_view(reinterpret_cast<const char*>(disk.data() + record), 4) == "FILE") {
      return record / 512;
    }
    ++at;
  }
  ADD_FAILURE() << "no record names f050.dat";
  return 0;
}

class CreateImageUnreadRecordSector : public CreateImageWizardTest,
                                      public testing::WithParamInterface<UnreadRecordSectorCase> {
 protected:
  static constexpr support::PartitionEntry kE = {kRecordVolumeStart, 24 * kMiB / 512, 0};

  CreateImageUnreadRecordSector() {
    support::PartitionEntry entry = kE;
    entry.type = GetParam().partition_type;
    volume_ = &machine_.AddDisk(32 * kMiB, {{entry, GetParam().type, Files()}});
  }
  static support::FileTree Files() { return HundredFilesOfD(); }
  // The row's sector of the disk, found in the disk's bytes and in E: copied out of it.
  uint64_t RowSector() const {
    const support::ScratchDir scratch;
    support::PartitionEntry entry = kE;
    entry.type = GetParam().partition_type;
    support::ExtractPartition(machine_.Image(1), entry, scratch / "volume");
    return GetParam().sector(support::ReadFile(machine_.Image(1)), scratch / "volume");
  }

  platform::memory::MemoryDisk* volume_ = nullptr;
};

TEST_P(CreateImageUnreadRecordSector, ABackupOfFilesSaysItsEntriesWereLeftOutNotZeroed) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\records.svb"));
  const uint64_t sector = RowSector();
  ASSERT_GT(sector, kE.start);
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  int questions = 0;
  const auto skip = Answering("Ошибка при чтении сектора", 1, Key::kEnter, questions);
  const wizards_test::TraceRecorder traced;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        // Skip, next to Retry.
        if (text.starts_with("Не удалось скопировать файл или папку") ||
            text.starts_with("Не удалось прочитать часть папки")) {
          ui_->Press(Key::kTab);
          return Key::kSpace;
        }
        return skip(text);
      },
      std::string("unread_record_sector_") + GetParam().name + "_");
  volume_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  if (GetParam().why) {
    // As the script says it: the zeros of the Skip are no empty record.
    const std::string why = "в секторе " + std::to_string(sector - kE.start) + GetParam().why;
    int told = 0;
    for (size_t at = boxes.back().find(why); at != std::string::npos;
         at = boxes.back().find(why, at + 1)) {
      ++told;
    }
    EXPECT_EQ(told, GetParam().entries) << boxes.back();
    EXPECT_EQ(wizards_test::TraceRecorder::Count(why), GetParam().entries)
        << wizards_test::TraceRecorder::text();
    EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("пустой i-node"))) << boxes.back();
  }
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Архив создан, но операция завершена с ошибками.\n\n"
                                  "Пропущены секторы, которые не удалось прочитать: " +
                                  wizards_test::SectorText(sector) + " на диске 2" +
                                  std::string(kEntriesLeftOut) + "\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("нули"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  CloseWizard();
  const support::FileTree files = FilesOfArchive(u"C:\\records.svb");
  if (std::string_view(GetParam().name) == "Ext2Folder") {
    // The files that the block passed over named are found by their inodes, each once.
    EXPECT_EQ(files.size(), Files().size());
    EXPECT_TRUE(std::ranges::any_of(files, [](const auto& file) {
      return file.first.find("[найденные файлы и папки]/#") != std::string::npos;
    }));
    EXPECT_THAT(boxes.back(), testing::HasSubstr("[потерянные папки]")) << boxes.back();
    return;
  }
  if (std::string_view(GetParam().name) == "NtfsIndex") {
    // The files that the block named are found by their records, which name the folder, each once
    // and in that folder.
    EXPECT_EQ(files, Files());
    EXPECT_THAT(boxes.back(), testing::HasSubstr("[найденные по записям MFT]'")) << boxes.back();
    return;
  }
  // Some of d's files are missing, never all of them.
  EXPECT_LT(files.size(), Files().size());
  EXPECT_FALSE(files.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , CreateImageUnreadRecordSector,
    testing::Values(
        UnreadRecordSectorCase{"Ext2Folder", support::VolumeType::kExt2, 0x83,
                               ExtFolderEntrySector},
        UnreadRecordSectorCase{
            "Ext2InodeTable", support::VolumeType::kExt2, 0x83, ExtInodeTableSector,
            " раздела в таблице i-node, который не удалось прочитать. (0x40001)", 4},
        UnreadRecordSectorCase{"NtfsIndex", support::VolumeType::kNtfs, 0x07, NtfsIndexSector},
        UnreadRecordSectorCase{"NtfsRecord", support::VolumeType::kNtfs, 0x07, NtfsRecordSector}),
    testing::PrintToStringParamName());

// An image of E: over the same sector, passed over: the closing box names the zeros by the entries
// whose records the sector held, as the volume's check names them, not as a sector whose owner
// could not be told.
class CreateImageOfUnreadRecordSector : public CreateImageUnreadRecordSector {};

TEST_P(CreateImageOfUnreadRecordSector, TheClosingBoxNamesTheRecordsThatTheSectorHeld) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummaryOf('E', u"C:\\records.svb"));
  const uint64_t sector = RowSector();
  volume_->FailSectors(platform::memory::Transfers::kReads, sector);
  int questions = 0;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Answering("Ошибка при чтении сектора", 1, Key::kEnter, questions),
                          std::string("unread_record_sector_image_") + GetParam().name + "_");
  volume_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_GE(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(
      boxes.back(),
      testing::HasSubstr("том 'E:': " + wizards_test::SectorText(sector) + " на диске 2 — сектор " +
                         std::to_string(sector - kE.start) + GetParam().zeros + "\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("не выяснено"))) << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(
    , CreateImageOfUnreadRecordSector,
    testing::Values(UnreadRecordSectorCase{
        .name = "Ext2InodeTable",
        .type = support::VolumeType::kExt2,
        .partition_type = 0x83,
        .sector = ExtInodeTableSector,
        .zeros = " раздела в таблице i-node не прочитан, а в нем записи i-node 61–64: "
                 "'\\d\\f048.dat' (i-node 61), '\\d\\f049.dat' (i-node 62), '\\d\\f050.dat' "
                 "(i-node 63), '\\d\\f051.dat' (i-node 64); в архиве эти записи заменены нулями"}),
    testing::PrintToStringParamName());

// A pause while typing lets the field look the name up and offer what C: holds; what is typed next
// goes on after the pause, whether the list of names came up or not.
TEST_F(CreateImageWizardTest, ANameTypedWithAPauseKeepsWhatCameBeforeThePause) {
  ToArchivePage('D');
  auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  // The wizard has the keys, as its modal run gives them: the field knows that it has the focus.
  ui_->app()->send(wizard_.get(), SEL_FOCUSIN);
  ui_->Click(*field->getField());
  Settle();
  ASSERT_TRUE(field->hasFocus());
  // Nothing on C: begins with "pa"; "OTHER.SVB" begins with "o".
  for (const auto& [before, after] : {std::pair{u"C:\\pa", u"use.svb"}, {u"C:\\o", u"ne.svb"}}) {
    field->setText(UiString());
    ui_->Type(before);
    for (int pause = 0; pause < 30; ++pause) {
      ui_->Wait(100);
      Settle();
    }
    ui_->Type(after);
    Settle();
    EXPECT_EQ(field->getText(), UiString(before) + UiString(after));
  }
}

TEST_F(CreateImageWizardTest, AFullThenAnIncrementalBackupOfAPartitionCheckClean) {
  ToArchivePage('D');
  Choose(u"C:\\full.svb");
  Shot("archive");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage}));
  EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_FULL);
  Shot("mode_new");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  Shot("options");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
  TakeKeys();
  ui_->Type(u"Первая копия");
  Settle();
  Shot("comment");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary");
  // A new archive under a new name: where it goes heads the steps, and nothing is replaced.
  const std::string full = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(full, testing::HasSubstr("Создание полного архива\nФайл архива:\t\"C:\\full.svb\""));
  EXPECT_LT(full.find("Файл архива:"), full.find("Создание образа раздела")) << full;
  EXPECT_THAT(full, testing::Not(testing::HasSubstr("Добавление")));
  EXPECT_THAT(full, testing::Not(testing::HasSubstr("будет заменен")));
  EXPECT_THAT(full, testing::Not(testing::HasSubstr("Новая точка")));
  // The comment that goes into the archive is said as typed, below where the archive goes.
  EXPECT_THAT(full, testing::HasSubstr("Описание:\n\"Первая копия\""));
  EXPECT_LT(full.find("Файл архива:"), full.find("Описание:")) << full;
  EXPECT_LT(full.find("Описание:"), full.find("Создание образа раздела")) << full;
  EXPECT_EQ(wizard_->comment().toUtf8(), "Первая копия");
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  EXPECT_TRUE(Checks("C:\\full.svb"));

  // The same file again: an incremental backup is proposed.
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\full.svb"));
  EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_INCREMENTAL);
  Shot("mode_existing");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  // An increment keeps the archive's password: no new one is offered, not even by a click.
  EXPECT_EQ(Greyed(), std::vector<std::string>{"Защита архива"});
  EXPECT_EQ(ShownOption(), "Степень сжатия");
  Option(0);
  EXPECT_EQ(ShownOption(), "Степень сжатия");
  EXPECT_TRUE(PasswordFields().empty());
  Shot("options_incremental");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kCommentPage);
  // Markup typed in a comment is text, in the summary as in the archive.
  TakeKeys();
  ui_->Type(u"<b>Вторая</b> копия");
  Settle();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary_incremental");
  // The summary names the archive that the point is added to, and the point's place in it: after
  // the full one, which it follows.
  const std::string incremental = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(incremental,
              testing::HasSubstr("Добавление инкрементной точки в архив\nФайл архива:\t"
                                 "\"C:\\full.svb\""));
  EXPECT_THAT(incremental, testing::HasSubstr("Новая точка:\t2-я точка архива"));
  EXPECT_THAT(incremental, testing::HasSubstr("Последняя точка:"));
  EXPECT_THAT(incremental, testing::Not(testing::HasSubstr("Создание полного архива")));
  EXPECT_THAT(incremental, testing::HasSubstr("Описание:\n\"<b>Вторая</b> копия\""));
  EXPECT_THAT(incremental, testing::Not(testing::HasSubstr("Первая копия")));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\full.svb"));

  // A backup without a comment has no line for it.
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\full.svb"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()), testing::Not(testing::HasSubstr("Описание")));
  Cancel();

  // A full backup over the chain warns that its increments are lost; refused, the page stays.
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\full.svb"));
  ClickRadio("Создание полного архива");
  std::string title;
  const std::string question = EnterWithBox("overwrite_chain", Key::kEscape, &title);
  EXPECT_THAT(question, testing::HasSubstr("Инкрементный архивный файл с таким именем"));
  EXPECT_EQ(title, "Предупреждение!");
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kModePage);
}

TEST_F(CreateImageWizardTest, AnIncrementalOntoANewNameIsRefusedAndCancelWritesNothing) {
  const std::string before = Hash();
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\missing.svb"));
  ClickRadio("Создание инкрементного архива");
  const std::string refusal = EnterWithBox("no_base");
  EXPECT_THAT(refusal, testing::HasSubstr("Создание инкрементного архива невозможно."));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kModePage);
  Cancel();
  EXPECT_EQ(Hash(), before);
}

TEST_F(CreateImageWizardTest, ACompressedSplitProtectedArchiveWithACommentTakesADifferential) {
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\split.svb"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  // Compression, the second entry.
  Option(1);
  ClickRadio("Максимальная");
  Shot("compression");
  // Protection, the first.
  Option(0);
  Shot("protection");
  auto fields = PasswordFields();
  ASSERT_EQ(fields.size(), 2u);
  TypeInto(fields[0], u"тайна-9");
  TypeInto(fields[1], u"тайна-9");
  // Splitting, the third.
  Option(2);
  ClickRadio("Заданный размер. Введите размер частей:");
  const auto combos = wizards_test::AllIn<CvFileSplitComboBox>(wizard_.get());
  ASSERT_EQ(combos.size(), 1u);
  TypeInto(combos[0]->getField(), u"1 Мб");
  Shot("split");
  Option(3);
  Shot("more_options");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kCommentPage);
  TakeKeys();
  ui_->Type(u"Архив <b>с</b> паролем");
  Settle();
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_EQ(wizard_->compressionLevel(), 3);
  EXPECT_EQ(wizard_->volumeSize(), 1 << 20);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  const std::string root = RootOfC();
  // Volumes of a megabyte each.
  EXPECT_THAT(root, testing::HasSubstr("split3.svb")) << root;
  EXPECT_FALSE(Checks("C:\\split.svb"));
  EXPECT_TRUE(Checks("C:\\split.svb", "тайна-9"));

  // A differential onto it asks for the password, and refuses a wrong one.
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\split.svb"));
  ClickRadio("Создание дифференциального архива");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kExistingPasswordPage}));
  Shot("password");
  auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  TypeInto(page->passwordField(), u"тайна-8");
  const std::string refusal = EnterWithBox("wrong_password");
  EXPECT_THAT(refusal, testing::HasSubstr("Пароль"));
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExistingPasswordPage);
  TypeInto(page->passwordField(), u"тайна-9");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  Next();
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\split.svb", "тайна-9"));
}

TEST_F(CreateImageWizardTest, TheOptionsPageOffersProtectionFirstAndItsExtrasUnlessForbidden) {
  struct Case {
    uint32_t options;
    std::vector<std::string> entries;
  };
  const std::vector<std::string> common = {"Защита архива", "Степень сжатия",
                                           "Деление архива на части"};
  std::vector<std::string> all = common;
  all.push_back("Дополнительные настройки");
  for (const Case& test :
       {Case{CvCreateImageWizard::kShellOptions, all},
        Case{CvCreateImageWizard::kShellOptions | CvBackupSubwizard::kNoAdditionalSettings,
             common}}) {
    SCOPED_TRACE(test.options);
    ASSERT_NO_FATAL_FAILURE(
        ToArchivePage('D', std::make_unique<CvCreateImageWizard>(ui_->shell(), test.options)));
    Choose(u"C:\\options.svb");
    Press(Key::kEnter);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
    const auto views = wizards_test::AllIn<CvWizardPropertyView>(wizard_.get());
    ASSERT_EQ(views.size(), 1u);
    std::vector<std::string> entries;
    for (UiTreeItem* item = views[0]->tree()->getFirstItem(); item; item = item->getNext()) {
      entries.push_back(item->getText().toUtf8());
    }
    EXPECT_EQ(entries, test.entries);
    // The protection of a new archive: a password and its confirmation, with the backup's words.
    Option(0);
    EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()),
                testing::HasSubstr("Вы можете задать пароль для создаваемых архивов"));
    EXPECT_EQ(PasswordFields().size(), 2u);
  }
}

TEST_F(CreateImageWizardTest, AFileThatIsNoArchiveIsReplacedByAFullOneOnlyWhenTheUserAgrees) {
  ToArchivePage('D');
  Choose(u"C:\\other.svb");
  // Yes replaces the file: the question is a warning.
  std::string title;
  std::string question = EnterWithBox("not_an_archive", Key::kEscape, &title);
  EXPECT_THAT(question, testing::HasSubstr("Хотите ли вы оставить указанное имя файла?"));
  EXPECT_EQ(title, "Предупреждение!");
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_THAT(RootOfC(), testing::HasSubstr("OTHER.SVB"));
  question = EnterWithBox();
  // Agreed: a full backup, and the mode pages are passed by.
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
  EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_FULL);
  EXPECT_EQ(wizard_->targetMode(), CvBackupSubwizard::TARGET_NEW);
  Next();
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  // The summary says that the file of that name goes.
  const std::string summary = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(summary, testing::HasSubstr("Создание полного архива"));
  EXPECT_THAT(summary, testing::HasSubstr("Существующий архив с этим именем будет заменен."));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\other.svb"));
}

// A file backup whose archive cannot be written asks once, by the disk's question, and fails: once
// that is cancelled, the run ends as a failure, not as cancelled.
TEST_F(CreateImageWizardTest, AFileBackupWhoseArchiveCannotBeWrittenAsksOnceAndFails) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToExclusionPageWithDocs());
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\files.svb"));
  disk_->FailSectors(platform::memory::Transfers::kWrites, 2048 + 400, 90000);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "files_write_error_");
  // The volume's own question about the failed write would follow, and its Cancel end the run as
  // cancelled.
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ошибка при записи сектора"));
  EXPECT_THAT(boxes[1], testing::HasSubstr("В процессе создания архива произошла ошибка."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

class CreateImageOfMarkedFiles : public CreateImageWizardTest {
 protected:
  CreateImageOfMarkedFiles() : CreateImageWizardTest({.marked_files = true}) {}
};

// A new file backup leaves out the files of the exclusion page's masks, and takes them once the
// masks are unticked there; the hidden and the system files go only when their boxes are ticked.
TEST_F(CreateImageOfMarkedFiles, AFileBackupLeavesOutWhatTheExclusionPageNames) {
  struct Case {
    const char* archive;
    UiCheckButton* (CvFileFilterSelector::*box)() const;  // clicked, or none
    std::vector<std::string> files;
  };
  for (const Case& test :
       {Case{"C:\\masked.svb", nullptr, {"DOCS/NOTES.TXT", "DOCS/REPORT.TXT"}},
        Case{"C:\\unmasked.svb",
             &CvFileFilterSelector::masksBox,
             {"DOCS/CACHE.TMP", "DOCS/NOTES.TXT", "DOCS/REPORT.TXT"}},
        Case{"C:\\unhidden.svb", &CvFileFilterSelector::hiddenBox, {"DOCS/REPORT.TXT"}},
        Case{"C:\\nosystem.svb", &CvFileFilterSelector::systemBox, {"DOCS/NOTES.TXT"}}}) {
    SCOPED_TRACE(test.archive);
    ASSERT_NO_FATAL_FAILURE(ToExclusionPageWithDocs());
    if (test.box) {
      auto* page = dynamic_cast<CvSVFilterPage*>(wizard_->currentPage());
      ASSERT_NE(page, nullptr);
      ui_->Click(*(page->selector()->*test.box)());
      Settle();
      Shot(std::string("exclusion_") + (test.archive + 3));
    }
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    Choose(UiString::fromUtf8(test.archive).view());
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage}));
    EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_FULL);
    Next();
    ASSERT_TRUE(EnterThrough({kSummaryPage}));
    EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
    CloseWizard();

    std::vector<std::string> files;
    for (const auto& [path, bytes] : FilesOfArchive(UiString::fromUtf8(test.archive).view())) {
      files.push_back(path);
      EXPECT_EQ(bytes, Sources().at(path)) << path;
    }
    EXPECT_EQ(files, test.files);
  }
}

// E: is a FAT16 volume whose folder DIR holds 200 files, one cluster of whose entries is garbage.
class CreateImageOfAGarbageFolder : public CreateImageWizardTest {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 16 * kMiB / 512, 0x06};

  CreateImageOfAGarbageFolder() {
    for (int index = 0; index < 200; ++index) {
      tree_["DIR/F" + std::to_string(1000 + index) + ".BIN"] =
          support::RandomContent(50 + index, index);
    }
    machine_.AddDisk(24 * kMiB, {{kE, support::VolumeType::kFat16, tree_}});
    garbled_ = support::GarbleFatFolderCluster(machine_.Image(1), kE.start, "DIR");
  }

  support::FileTree tree_;
  support::GarbledCluster garbled_;
};

// The backup of that drive from the window asks about the first damaged entry, with Retry, Skip,
// Skip all and Cancel; Skip all leaves the others out unasked, and the closing box counts every
// entry left out. The archive holds every file that the damage spared.
TEST_F(CreateImageOfAGarbageFolder, AsksOnceAndCountsEveryEntryLeftOut) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\garbage.svb"));
  std::vector<uint32_t> buttons;
  // Two Tabs from Retry lead to Skip all; the closing box takes Enter.
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [this](const std::string& text) {
        if (text.find("Пропущено файлов и папок") != std::string::npos) {
          return platform::Key::kEnter;
        }
        for (int tab = 0; tab < 2; ++tab) ui_->Press(platform::Key::kTab);
        return platform::Key::kSpace;
      },
      "garbage_", &buttons);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_EQ(buttons[0], MessageBoxRequest::kRetry | MessageBoxRequest::kSkip |
                            MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel);
  EXPECT_EQ(buttons[1], MessageBoxRequest::kOk);
  EXPECT_THAT(boxes[1], testing::HasSubstr(
                            "Пропущено файлов и папок: " + std::to_string(garbled_.entries) + "."));
  CloseWizard();
  support::FileTree kept = tree_;
  for (const std::string& path : garbled_.lost) ASSERT_EQ(kept.erase(path), 1u) << path;
  EXPECT_TRUE(FilesOfArchive(u"C:\\garbage.svb") == kept);
}

// An image of that drive finds the folder damaged as it looks at the volume, and asks whether to
// image it sector by sector in the words of the script's line: the partition, the damage and its
// code, without the tags that tell the developers where the error was made.
TEST_F(CreateImageOfAGarbageFolder, AnImageAsksNamingThePartitionAndTheDamageAsTheScriptDoes) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummaryOf('E', u"C:\\garbage.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "garbage_image_");
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  // The damaged entries are named, the first 16 and "и другие", their garbage names' control
  // characters shown as carets.
  EXPECT_THAT(boxes[0], testing::StartsWith("Ошибка проверки на разделе: \"E:\". Код ошибки: "
                                            "Папка повреждена: файл '\\DIR\\\""))
      << boxes[0];
  size_t named = 0;
  for (size_t at = boxes[0].find("овреждена: "); at != std::string::npos;
       at = boxes[0].find("овреждена: ", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, 16u) << boxes[0];
  EXPECT_THAT(boxes[0], testing::HasSubstr("\"'; и другие (0x7000E)\n\nСоздание архива можно "
                                           "продолжить только в посекторном режиме."))
      << boxes[0];
  EXPECT_FALSE(std::ranges::any_of(boxes[0], [](char c) { return c > 0 && c < ' ' && c != '\n'; }))
      << boxes[0];
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("Tag"))) << boxes[0];
  // Saved as it was read, with its damage named: no plain success.
  EXPECT_THAT(boxes[1], testing::StartsWith("Архив создан, но тома с повреждениями, названными "
                                            "ниже, сохранены такими, как прочитаны: проверьте эти "
                                            "тома.\n\nРаздел E: сохранён посекторно таким, как "
                                            "прочитан: папка повреждена: файл '\\DIR\\\""))
      << boxes[1];
}

// E: holds damage whose code came after the older row of file-system errors, which the reading of
// its volume names with the folder or the files that hold it. The image asks whether to image E:
// sector by sector in the words of the script's line, as for the older codes: the partition, the
// damage where it lies, and its code; and where files share a block, the closing box says that E:
// was kept as read, as the script ends with 1, where it told of a plain success.
struct LaterDamage {
  const char* name;
  support::VolumeType type;
  uint8_t partition_type;
  support::FileTree tree;
  // Damages the volume taken out of its disk.
  void (*damage)(const std::filesystem::path& volume);
  const char* named;  // after "Код ошибки: "
  const char* code;
  // How the closing box names the damage, after its heading, which is the same for every case.
  const char* closing;
};

// The heading of the closing box over E: kept sector by sector.
constexpr std::string_view kLaterDamageHeading =
    "Архив создан, но тома с повреждениями, названными ниже, сохранены такими, как прочитаны: "
    "проверьте эти тома.\n\nРаздел E: сохранён посекторно таким, как прочитан: ";

void PrintTo(const LaterDamage& test, std::ostream* out) { *out << test.name; }

// The second entry of the first INDX block of the folder d claims a node below it that it has not.
void ClaimedIndexNode(const std::filesystem::path& volume) {
  Bytes bytes = support::ReadFile(volume);
  const auto u16 = [&](uint64_t at) { return bytes[at] | bytes[at + 1] << 8; };
  constexpr uint64_t kBlock = 4096;
  for (uint64_t block = 0; block + kBlock <= bytes.size(); block += kBlock) {
    if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
    const uint64_t first = block + 0x18 + u16(block + 0x18);
    if (bytes[first + 0x52] != 'f') continue;
    bytes[first + u16(first + 8) + 12] |= 1;
    support::WriteFileRange(volume, 0, bytes);
    return;
  }
  ADD_FAILURE() << "no INDX block of d";
}

// The map of d/two names the first block of d/one.
void SharedFirstBlock(const std::filesystem::path& volume) {
  const uint64_t block =
      std::stoull(support::OutputOf({"debugfs", "-R", "bmap d/one 0", volume.string()}));
  support::OutputOf(
      {"debugfs", "-w", "-R", "sif d/two block[0] " + std::to_string(block), volume.string()});
}

// That, and an entry of d that names a free inode: both are named.
void SharedFirstBlockAndAnEntryOfAFreeInode(const std::filesystem::path& volume) {
  SharedFirstBlock(volume);
  support::OutputOf({"debugfs", "-w", "-R", "ln <300> d/ghost", volume.string()});
}

support::FileTree IndexedFolder() {
  support::FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree["d/file_with_a_long_name_" + std::to_string(index)] =
        support::RandomContent(100 + index, index);
  }
  return tree;
}

class CreateImageOfLaterDamage : public CreateImageWizardTest,
                                 public testing::WithParamInterface<LaterDamage> {};

TEST_P(CreateImageOfLaterDamage, AsksNamingThePartitionAndTheDamageAsTheScriptDoes) {
  const LaterDamage& test = GetParam();
  const support::PartitionEntry partition = {2048, 40 * kMiB / 512, test.partition_type};
  machine_.AddDisk(48 * kMiB, {{partition, test.type, test.tree}});
  {
    const support::ScratchDir scratch;
    support::ExtractPartition(machine_.Image(1), partition, scratch / "volume");
    test.damage(scratch / "volume");
    support::ReplacePartition(machine_.Image(1), partition, scratch / "volume");
  }
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToImageSummaryOf('E', u"C:\\later.svb"));
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEnter, std::string("later_damage_") + test.name + "_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes[0], testing::StartsWith(std::string("Ошибка проверки на разделе: \"E:\". Код "
                                                        "ошибки: ") +
                                            test.named))
      << boxes[0];
  EXPECT_THAT(boxes[0], testing::HasSubstr(std::string(test.code) +
                                           "\n\nСоздание архива можно продолжить только в "
                                           "посекторном режиме."))
      << boxes[0];
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("Tag"))) << boxes[0];
  const std::string closing = std::string(kLaterDamageHeading) + test.closing;
  EXPECT_THAT(boxes.back(), testing::StartsWith(closing));
  if (boxes.back() != closing) {
    // The closing line names the damage in words, as every line of kept damage does: the error's
    // code stays in the question.
    const std::string code = test.code;
    EXPECT_THAT(boxes.back(), testing::EndsWith(code.substr(0, code.rfind(" (0x")) + ".\n"));
    EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("(0x")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    , CreateImageOfLaterDamage,
    testing::Values(LaterDamage{"NtfsIndex", support::VolumeType::kNtfs, 0x07, IndexedFolder(),
                                ClaimedIndexNode, "Индекс поврежден: папка '\\d' (запись MFT ",
                                ") (0x70025)", "индекс поврежден: папка '\\d' "},
                    LaterDamage{"Ext2SharedBlock",
                                support::VolumeType::kExt2,
                                0x83,
                                {{"d/one", support::RandomContent(3000, 1)},
                                 {"d/two", support::RandomContent(3000, 2)}},
                                SharedFirstBlock,
                                "Блок ",
                                "называют карты блоков двух файлов: d\\one (i-node 13) и d\\two "
                                "(i-node 14), и его байты принадлежат обоим (0x70028)",
                                "блок "},
                    LaterDamage{"Ext2SharedBlockAndFolderEntry",
                                support::VolumeType::kExt2,
                                0x83,
                                {{"d/one", support::RandomContent(3000, 1)},
                                 {"d/two", support::RandomContent(3000, 2)}},
                                SharedFirstBlockAndAnEntryOfAFreeInode,
                                "Блок ",
                                "называют карты блоков двух файлов: d\\one (i-node 13) и d\\two "
                                "(i-node 14), и его байты принадлежат обоим; папка повреждена: "
                                "папка '\\d' (i-node 12) (0x70028)",
                                "блок "}),
    testing::PrintToStringParamName());

// E: is an ext2 volume whose 30 nested folders "a" each hold a second entry "b" for the next one,
// as a damaged tree may, and the file "leaf" at the bottom.
class CreateImageOfADamagedTree : public CreateImageWizardTest {
 protected:
  static constexpr int kDepth = 30;
  static constexpr support::PartitionEntry kE = {2048, 16 * kMiB / 512, 0x83};

  CreateImageOfADamagedTree() {
    machine_.AddDisk(24 * kMiB,
                     {{kE, support::VolumeType::kExt2, {{Chain("/") + "leaf", Bytes(10, 1)}}}});
    std::string links;
    for (int level = 0; level < kDepth; ++level) {
      const std::string above = "/" + Chain("/").substr(0, 2 * level);
      links += "link " + above + "a " + above + "b\n";
    }
    support::EditExtPartition(machine_.Image(1), kE, links);
  }
  static std::string Chain(const std::string& separator) {
    std::string path;
    for (int level = 0; level < kDepth; ++level) path += "a" + separator;
    return path;
  }
};

// The backup of that drive from the window asks about the first second entry, whose Skip all
// leaves the others out unasked, and ends, as it did not while it went through the 2^30 folders
// that the entries lead to: the archive holds the leaf alone, under the first names.
TEST_F(CreateImageOfADamagedTree, AsksAboutTheFirstSecondEntryAndEnds) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\damaged.svb"));
  wizards_test::TraceRecorder traces;

  // Skip all on each question, Enter on the closing box.
  struct Watch {
    std::vector<std::string> boxes;
    int turns = 0;
    std::function<void()> answer;
  };
  const auto watch = std::make_shared<Watch>();
  watch->answer = [this, weak = std::weak_ptr<Watch>(watch)] {
    const std::shared_ptr<Watch> held = weak.lock();
    if (!held) return;
    if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
      held->boxes.push_back(wizards_test::AllTextIn(box));
      Shot("reached_twice_" + std::to_string(held->boxes.size()));
      auto* with_buttons = dynamic_cast<CvMessageBoxImpl*>(box);
      UiWindow* skip_all =
          with_buttons ? with_buttons->buttonOf(MessageBoxRequest::kSkipAll) : nullptr;
      if (skip_all) {
        ui_->Click(*skip_all);
      } else {
        ui_->Press(platform::Key::kEnter);
      }
    }
    if (++held->turns < 5000 && held->boxes.size() < 6) ui_->WhenIdle(held->answer);
  };
  ui_->WhenIdle(watch->answer);
  Press(platform::Key::kEnter);
  const std::vector<std::string> boxes = watch->boxes;
  // The walk meets the deepest one first. The run's closing box comes after it.
  ASSERT_GE(boxes.size(), 2u) << testing::PrintToString(boxes) << traces.text();
  EXPECT_THAT(boxes[0], testing::HasSubstr("'E:\\" + Chain("\\").substr(2) + "b'"));
  EXPECT_THAT(boxes[0],
              testing::HasSubstr("Том поврежден: эта запись ведет к папке, которая уже пройдена "
                                 "под другим именем, и пропущена."));
  CloseWizard();
  std::vector<std::string> files;
  for (const auto& [path, bytes] : FilesOfArchive(u"C:\\damaged.svb")) files.push_back(path);
  EXPECT_EQ(files, (std::vector<std::string>{Chain("/") + "leaf"}));
}

// E: is an ext3 volume whose names hold a backslash, a tab, line breaks and quotes, as Linux names
// may.
class CreateImageOfLinuxNames : public CreateImageWizardTest {
 protected:
  CreateImageOfLinuxNames() {
    machine_.AddDisk(24 * kMiB, {{{2048, 16 * kMiB / 512, 0x83},
                                  support::VolumeType::kExt3,
                                  {{"a\\b.txt", Bytes(10, 1)},
                                   {"tab\there.txt", Bytes(10, 2)},
                                   {"plain.txt", Bytes(10, 3)},
                                   {"line\u2028next\u0085.txt", Bytes(10, 4)},
                                   {"\"notes\"", Bytes(10, 5)},
                                   {"notes", Bytes(10, 8)},
                                   {"\"docs\"/in.txt", Bytes(10, 6)},
                                   {"docs/out.txt", Bytes(10, 7)}}}});
  }
  // From the files page, what is ticked backed up into `archive`, and the files that it holds.
  void BackUpTicked(std::u16string_view archive, std::vector<std::string>* files) {
    Next();
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
    ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(archive));
    EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
    CloseWizard();
    for (const auto& [path, bytes] : FilesOfArchive(archive)) files->push_back(path);
  }
};

// The files ticked are the files backed up: the paths that the wizard gives the backup name them
// between quotes, as the messages do, so that a\b.txt is no file b.txt in a folder a.
TEST_F(CreateImageOfLinuxNames, TheFilesTickedAreTheFilesBackedUp) {
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  const auto sources = wizard_->sourceBrowser();
  const auto drive = itemForPath(*sources, u"E:\\");
  ASSERT_NE(drive, nullptr);
  int ticked = 0;
  for (auto walk = sources->createIterator(drive.get()); walk && walk->isValid(); walk->next()) {
    const UiString name = walk->current()->getName();
    if (name.view() != u"a\\b.txt" && name.view() != u"tab\there.txt") continue;
    sources->checkItem(*walk->current(), 0, true, CvBrowser::CHECK_ON);
    ++ticked;
  }
  ASSERT_EQ(ticked, 2);
  Settle();
  std::vector<std::string> files;
  ASSERT_NO_FATAL_FAILURE(BackUpTicked(u"C:\\linux.svb", &files));
  EXPECT_EQ(files, (std::vector<std::string>{"a\\b.txt", "tab\there.txt"}));
}

// The tree of files shows such names as the messages do, between quotes and with a caret for the
// tab, and a plain name as it is.
TEST_F(CreateImageOfLinuxNames, TheTreeShowsTheNamesAsTheMessagesDo) {
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  CvTreeList* tree = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(FilesTree(&tree, &drive));
  tree->expandTree(drive, true);
  Settle();
  Shot("linux_names_tree");
  std::set<std::u16string> shown;
  for (UiTreeItem* file = drive->getFirst(); file; file = file->getNext()) {
    shown.emplace(file->getText().view());
  }
  EXPECT_EQ(shown,
            (std::set<std::u16string>{u"\"a\\b.txt\"", u"\"tab^Ihere.txt\"", u"plain.txt",
                                      u"\"line^\u1FE8next^\u00C5.txt\"", u"\"\"\"notes\"\"\"",
                                      u"notes", u"\"\"\"docs\"\"\"", u"docs", u"lost+found"}));
}

// A file and a folder whose names stand between quotes, ticked by clicks in the tree, are what is
// backed up: the paths that the wizard gives the backup lead to them, and not to their twins named
// as they are between the quotes.
TEST_F(CreateImageOfLinuxNames, AFileAndAFolderWithQuotesClickedInTheTreeAreBackedUp) {
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  CvTreeList* tree = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(FilesTree(&tree, &drive));
  ClickTreeRow(*tree, *drive, true);
  ASSERT_TRUE(drive->isExpanded());
  for (const std::u16string_view shown : {u"\"\"\"notes\"\"\"", u"\"\"\"docs\"\"\""}) {
    ASSERT_NO_FATAL_FAILURE(TickTreeRow(*tree, *drive, shown));
  }
  Shot("quoted_names_ticked");
  std::vector<std::string> files;
  ASSERT_NO_FATAL_FAILURE(BackUpTicked(u"C:\\quoted.svb", &files));
  EXPECT_EQ(files, (std::vector<std::string>{"\"docs\"/in.txt", "\"notes\""}));
}

// E: is a FAT16 volume whose folder MANY holds 3,000 files.
class CreateImageOfALargeFolder : public CreateImageWizardTest {
 protected:
  static constexpr int kFiles = 3000;

  CreateImageOfALargeFolder() {
    support::FileTree files;
    for (int index = 0; index < kFiles; ++index) {
      files["MANY/F" + std::to_string(10000 + index) + ".TXT"] = Bytes(1, 'x');
    }
    machine_.AddDisk(32 * kMiB,
                     {{{2048, 24 * kMiB / 512, 0x06}, support::VolumeType::kFat16, files}});
  }
  // Turns of the window until `done` holds; the number of turns.
  int TurnsUntil(const std::function<bool()>& done) {
    int turns = 0;
    for (; !done() && turns < 100000; ++turns) ui_->app()->runOneEvent();
    return turns;
  }
  int TurnsToRest() {
    return TurnsUntil([this] { return !ui_->app()->peekEvent(); });
  }
};

// A tick of the drive with its folder of 3,000 files open shows on every row below it and enables
// Next in the same turn, and the window comes to rest about as soon as after a move of the current
// row, however many rows lie below.
TEST_F(CreateImageOfALargeFolder, ATickEnablesNextAndReachesEveryRowBelowItAtOnce) {
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  CvTreeList* tree = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(FilesTree(&tree, &drive));
  ClickTreeRow(*tree, *drive, true);
  UiTreeItem* folder = drive->getFirst();
  while (folder && folder->getText().view() != u"MANY") folder = folder->getNext();
  ASSERT_NE(folder, nullptr);
  ClickTreeRow(*tree, *folder, true);
  ASSERT_EQ(folder->getNumChildren(), kFiles);
  ASSERT_FALSE(wizard_->nextButton()->isEnabled());
  // What a move of the current row costs the window.
  tree->setFocus();
  tree->setCurrentItem(folder);
  Settle();
  ui_->AfterInput([] {});
  ui_->Press(platform::Key::kDown);
  const int move = TurnsToRest();
  ui_->Press(platform::Key::kUp);
  TurnsToRest();
  ASSERT_EQ(tree->getCurrentItem(), folder);

  tree->makeItemVisible(drive);
  Settle();
  const UiPoint at = tree->getPosition();
  ui_->Click(*tree, {drive->getX() + 6 + at.x, drive->getY() + at.y + drive->getHeight(*tree) / 2});
  // The turns before the tick are the pass of the pointer's move over the window's windows.
  const int to_tick = TurnsUntil([&] { return drive->getCheck() == CvBrowser::CHECK_ON; });
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  int unticked = 0;
  for (const UiTreeItem* row = folder->getFirst(); row; row = row->getNext()) {
    unticked += row->getCheck() != CvBrowser::CHECK_ON;
  }
  EXPECT_EQ(folder->getCheck(), CvBrowser::CHECK_ON);
  EXPECT_EQ(unticked, 0);
  const int rest = TurnsToRest();
  ui_->AfterInput([this] { ui_->RunToIdle(); });
  EXPECT_LE(to_tick + rest, 2 * move) << to_tick << " turns to the tick and " << rest << " more";
  Shot("large_folder_ticked");
}

// The backup of a Keepvault wizard whose Keepvault does not exist yet only reminds that it must be
// made first, and goes on to the Keepvault's mode page.
TEST_F(CreateImageWizardTest, AKeepvaultWizardsBackupNotesAMissingKeepvaultAndGoesOn) {
  const std::string before = Hash();
  ASSERT_NO_FATAL_FAILURE(ToArchivePage(
      'D',
      std::make_unique<CvCreateImageWizard>(
          ui_->shell(), CvCreateImageWizard::kShellOptions | CvBackupSubwizard::kKeepvaultTarget)));
  // The Keepvault's entry among the drives stands for it while it does not exist.
  ASSERT_TRUE(wizards_test::ChooseListed<CvBackupPlaceRoot>(*wizard_->fileBrowser()));
  Settle();
  ASSERT_TRUE(wizard_->isPlaceSelected());
  ASSERT_EQ(wizard_->selectedPlace(), nullptr);
  EXPECT_THAT(EnterWithBox("keepvault_missing"),
              testing::HasSubstr("Не забудьте создать Keepvault Corvane"));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultModePage);
  EXPECT_FALSE(wizard_->keepvaultVisited());
  Shot("keepvault_missing_mode");
  Cancel();
  EXPECT_EQ(Hash(), before);
}

// The comment takes as many characters as the archive keeps of it, and the backup writes them.
TEST_F(CreateImageWizardTest, TheCommentTakesNoMoreThanTheArchiveKeeps) {
  constexpr size_t kLongest = 0x4000;
  UiTextField* field = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToCommentField(u"C:\\long.svb", &field));
  field->setText(UiString(std::u16string(kLongest - 1, u'а')));
  TakeKeys();
  ui_->Type(u"бвг");
  Settle();
  const std::u16string typed(field->getText().view());
  EXPECT_EQ(typed.size(), kLongest);
  EXPECT_EQ(std::ranges::count(typed, u'б'), 1);
  EXPECT_EQ(std::ranges::count(typed, u'в'), 0);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(wizard_->comment().view().size(), kLongest);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\long.svb"));
}

// Characters that the archive stores in three bytes each fill its comment's record with fewer
// characters than the field takes: the page refuses such a comment while it can still be
// shortened, and the backup of a shorter one writes it.
TEST_F(CreateImageWizardTest, ACommentTooLongForTheArchivesRecordIsRefusedOnItsPage) {
  constexpr size_t kLongest = 0x4000;
  UiTextField* field = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToCommentField(u"C:\\wide.svb", &field));
  std::u16string comment;
  while (comment.size() < kLongest) comment += u"a\u4E2D";
  // The field keeps what is typed into it.
  const auto type_with_last_key = [&](size_t length) {
    field->setText(UiString(comment.substr(0, length - 1)));
    ui_->Click(*field);
    Settle();
    ui_->Type(u"ж");
    Settle();
  };
  type_with_last_key(kLongest);
  EXPECT_EQ(wizard_->comment().view().size(), kLongest);
  std::string refusal = "no box";
  AnswerBox(&refusal, "comment_too_long");
  Next();
  EXPECT_THAT(refusal, testing::HasSubstr("Комментарий слишком длинный"));
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kCommentPage);
  type_with_last_key(kLongest / 2);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\wide.svb"));
}

// Records on which thread the check of the archive against the folders ran.
class WatchedFolderCheck : public CvCreateImageWizard {
 public:
  using CvCreateImageWizard::CvCreateImageWizard;
  bool liesInside(const UiString& archive, const std::vector<UiString>& folders) override {
    on_gui_thread.push_back(corvaneApp()->isGuiThread());
    return CvCreateImageWizard::liesInside(archive, folders);
  }
  std::vector<bool> on_gui_thread;
};

TEST_F(CreateImageWizardTest, AFolderIsBackedUpButNotIntoItself) {
  auto owned = std::make_unique<WatchedFolderCheck>(ui_->shell());
  WatchedFolderCheck* watched = owned.get();
  Start(std::move(owned));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  ClickRadio("Мои данные");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  // The sources offer no tool to delete a file or make a folder: their row stays, empty.
  const auto selectors = wizards_test::AllIn<CvSVWizardSourceFileSelector>(wizard_.get());
  ASSERT_EQ(selectors.size(), 1u);
  ASSERT_NE(selectors[0]->toolbar(), nullptr);
  EXPECT_EQ(selectors[0]->toolbar()->getFirst(), nullptr);
  const auto sources = wizard_->sourceBrowser();
  ASSERT_NE(sources, nullptr);
  auto folder = itemForPath(*sources, u"D:\\DOCS");
  ASSERT_NE(folder, nullptr);
  sources->checkItem(*folder, 0, true, CvBrowser::CHECK_ON);
  Settle();
  Shot("files");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  Shot("exclusion");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"D:\\DOCS\\inside.svb");
  const std::string refusal = EnterWithBox("inside_sources");
  EXPECT_EQ(refusal, "Невозможно сохранить создаваемый архив в архивируемой папке.");
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\files.svb");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage}));
  // Both checks went to a worker.
  EXPECT_EQ(watched->on_gui_thread, (std::vector<bool>{false, false}));
  Next();
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("files_summary");
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_TRUE(Checks("C:\\files.svb"));
}

}  // namespace

namespace {

TEST_F(CreateImageWithKeepvaultTest, AnArchiveWrittenInThisRunIsFoundAgainOnTheArchivePage) {
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\first.svb"));
  Press(Key::kEnter);
  Press(Key::kEnter);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");

  ToArchivePage('D');
  auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  Choose(u"C:\\first.svb");
  // The name is looked up from the drives, whatever folder the place list left the browser in.
  EXPECT_FALSE(field->isPending());
  EXPECT_EQ(wizard_->fileBrowser()->getCurrentPath().lower().toUtf8(), "c:\\first.svb");
  Shot("archive_again");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage}));
  EXPECT_EQ(wizard_->backupMode(), CvBackupSubwizard::MODE_INCREMENTAL);
}

// A target that the wizard asks about, as removable media would be.
class OtherTargetWizard : public CvCreateImageWizard {
 public:
  using CvCreateImageWizard::CvCreateImageWizard;
  bool isOtherTargetSelected() override { return other; }
  bool other = true;
};

TEST_F(CreateImageWizardTest, TheOptionsFollowTheTargetChosenLast) {
  constexpr uint32_t kRemovable = CvWizardOtherOptionsPage::kRemovableTarget;
  auto owned = std::make_unique<OtherTargetWizard>(ui_->shell());
  OtherTargetWizard* wizard = owned.get();
  ASSERT_NO_FATAL_FAILURE(ToArchivePage('D', std::move(owned)));
  Choose(u"C:\\first.svb");
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  EXPECT_TRUE(wizard_->additionalOptions().flags & kRemovable);
  // Removable media end a volume where the medium is full.
  EXPECT_EQ(Greyed(), std::vector<std::string>{"Деление архива на части"});
  Shot("options_removable");
  // Back, and on again to a target that asks for no medium.
  Back();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  wizard->other = false;
  Next();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
  EXPECT_FALSE(wizard_->additionalOptions().flags & kRemovable);
  EXPECT_TRUE(Greyed().empty());
}

// A size of parts chosen for a fixed disk gives way to the media's own ends when the target turns
// out removable, as the greyed splitting shows; a fixed target again takes the size back.
TEST_F(CreateImageWizardTest, RemovableMediaSplitWhereEachIsFullWhateverSizeWasChosenBefore) {
  auto owned = std::make_unique<OtherTargetWizard>(ui_->shell());
  OtherTargetWizard* wizard = owned.get();
  wizard->other = false;
  ASSERT_NO_FATAL_FAILURE(ToArchivePage('D', std::move(owned)));
  Choose(u"C:\\media.svb");
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kModePage, CvBackupSubwizard::kOptionsPage}));
  Option(2);
  ClickRadio("Заданный размер. Введите размер частей:");
  const auto combos = wizards_test::AllIn<CvFileSplitComboBox>(wizard_.get());
  ASSERT_EQ(combos.size(), 1u);
  TypeInto(combos[0]->getField(), u"1 Мб");
  Option(3);
  const auto to_summary = [&](bool removable) {
    for (int step = 0; step < 4 && wizard_->getCurrent() != kArchivePage; ++step) Back();
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    wizard->other = removable;
    for (int step = 0; step < 6 && wizard_->getCurrent() != kSummaryPage; ++step) {
      if (wizard_->getCurrent() == CvBackupSubwizard::kOptionsPage) {
        Shot(removable ? "options_removable_after_size" : "options_fixed_after_size");
        EXPECT_EQ(Greyed().size(), removable ? 1u : 0u);
      }
      Next();
    }
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  };
  ASSERT_NO_FATAL_FAILURE(to_summary(true));
  EXPECT_EQ(wizard_->volumeSize(), 1 << 20);
  EXPECT_FALSE(wizard_->getArchive()->IsSplit());
  EXPECT_EQ(wizard_->getArchive()->GetVolumeSize(), uint64_t(CvBackupSubwizard::kAutomaticVolumes));
  ASSERT_NO_FATAL_FAILURE(to_summary(false));
  EXPECT_EQ(wizard_->getArchive()->GetVolumeSize(), uint64_t(1 << 20));
}

}  // namespace

namespace {

// A target whose backups follow a policy: the wizard's third target query holds.
class PolicyTargetWizard : public CvCreateImageWizard {
 public:
  using CvCreateImageWizard::CvCreateImageWizard;
  bool isTargetQuery3Selected() override { return true; }
};

// The pages come in the order of their numbers: the passwords before the options.
struct Route {
  const char* name;
  DiskCase disk;
  uint32_t options = CvCreateImageWizard::kShellOptions;
  bool policy_target = false;
  std::u16string_view archive;           // none: the Keepvault
  std::u16string_view password;          // typed on each password page
  std::vector<int> pages;                // from the archive page to the summary
  std::vector<std::string> greyed = {};  // the options page's entries out of reach
  bool runs = true;                      // Proceed backs the disk up
};
void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

class CreateImageRoutes : public CreateImageWizardTest, public testing::WithParamInterface<Route> {
 protected:
  CreateImageRoutes() : CreateImageWizardTest(GetParam().disk) {}

  // On the policy page: incremental backups, a new full one after every third.
  void SetPolicy() {
    const auto ticks = wizards_test::AllIn<UiCheckButton>(wizard_.get());
    ASSERT_FALSE(ticks.empty());
    ui_->Click(*ticks.front());
    Settle();
    const auto spinners = wizards_test::AllIn<UiSpinner>(wizard_.get());
    ASSERT_FALSE(spinners.empty());
    UiTextField* field = spinners.front()->getField();
    ui_->Click(*field);
    Settle();
    for (int up = 0; up < 3; ++up) Press(Key::kUp);
    Shot("policy");
  }
};

TEST_P(CreateImageRoutes, VisitThePagesOfTheirTargetAndBackUp) {
  const Route& route = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      ToArchivePage('D', route.policy_target
                             ? std::make_unique<PolicyTargetWizard>(ui_->shell(), route.options)
                             : std::make_unique<CvCreateImageWizard>(ui_->shell(), route.options)));
  ASSERT_NO_FATAL_FAILURE(ChooseArchive(route.archive));
  std::vector<int> pages;
  for (int step = 0; step < 12; ++step) {
    const int page = wizard_->getCurrent();
    pages.push_back(page);
    if (page == kSummaryPage) break;
    if (auto* password = dynamic_cast<CvPasswordPage*>(wizard_->currentPage())) {
      Shot("route_password_" + std::to_string(page));
      password->passwordField()->setText(UiString(route.password));
    }
    if (page == CvBackupSubwizard::kPolicyPageId) SetPolicy();
    if (page == CvBackupSubwizard::kOptionsPage) {
      EXPECT_EQ(Greyed(), route.greyed);
    }
    Next();
  }
  EXPECT_EQ(pages, route.pages);
  if (route.policy_target) {
    EXPECT_EQ(wizard_->wizardOperation()->options().rotation, 3);
  }
  if (route.runs) {
    EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
    if (!route.archive.empty()) {
      EXPECT_TRUE(Checks(UiString(route.archive).toUtf8()));
    }
  }
}

const std::vector<int> kFilePages = {kArchivePage, CvBackupSubwizard::kModePage,
                                     CvBackupSubwizard::kOptionsPage,
                                     CvBackupSubwizard::kCommentPage, kSummaryPage};
// The Keepvault keeps its own password and volumes.
const std::vector<std::string> kKeepvaultGreyed = {"Защита архива", "Деление архива на части"};

INSTANTIATE_TEST_SUITE_P(
    Targets, CreateImageRoutes,
    testing::Values(
        Route{.name = "NewFile", .archive = u"C:\\new.svb", .pages = kFilePages},
        Route{.name = "PolicyInsteadOfMode",
              .options = CvCreateImageWizard::kShellOptions | CvBackupSubwizard::kPolicyPage,
              .policy_target = true,
              .archive = u"C:\\policy.svb",
              .pages = {kArchivePage, CvBackupSubwizard::kPolicyPageId,
                        CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage,
                        kSummaryPage},
              .greyed = {"Защита архива"},
              .runs = false},
        Route{.name = "PolicyOptionAloneKeepsTheModePage",
              .options = CvCreateImageWizard::kShellOptions | CvBackupSubwizard::kPolicyPage,
              .archive = u"C:\\plain.svb",
              .pages = kFilePages},
        Route{.name = "Keepvault",
              .disk = {.keepvault = true},
              .pages = {kArchivePage, CvBackupSubwizard::kKeepvaultModePage,
                        CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage,
                        kSummaryPage},
              .greyed = kKeepvaultGreyed},
        Route{
            .name = "ProtectedKeepvault",
            .disk = {.keepvault = true, .vault = wizards_test::ProtectedKeepvaultFiles(u"сезам-5")},
            .password = u"сезам-5",
            .pages = {kArchivePage, CvBackupSubwizard::kKeepvaultModePage,
                      CvBackupSubwizard::kKeepvaultPasswordPage, CvBackupSubwizard::kOptionsPage,
                      CvBackupSubwizard::kCommentPage, kSummaryPage},
            .greyed = kKeepvaultGreyed},
        Route{
            .name = "FileOfAKeepvaultWizard",
            .options = CvCreateImageWizard::kShellOptions | CvBackupSubwizard::kKeepvaultTarget,
            .archive = u"C:\\vault.svb",
            .password = u"любой",
            .pages = {kArchivePage, CvBackupSubwizard::kModePage,
                      CvBackupSubwizard::kVaultArchivePasswordPage, CvBackupSubwizard::kOptionsPage,
                      CvBackupSubwizard::kCommentPage, kSummaryPage},
            .greyed = {"Защита архива"},
            .runs = false}),
    [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST_F(CreateImageWizardTest, ThePolicyPageFitsTheWizard) {
  ASSERT_NO_FATAL_FAILURE(ToArchivePage(
      'D', std::make_unique<PolicyTargetWizard>(
               ui_->shell(), CvCreateImageWizard::kShellOptions | CvBackupSubwizard::kPolicyPage)));
  Choose(u"C:\\policy.svb");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kPolicyPageId);
  // The differential limit too, enabled, at its widest.
  ClickRadio("Создавать дифференциальные резервные копии (рекомендуется)");
  Shot("policy_page");
  UiComposite* frame = wizard_->currentPage()->getFrame();
  ASSERT_NE(frame, nullptr);
  const auto boxes = wizards_test::AllIn<UiGroupBox>(frame);
  ASSERT_EQ(boxes.size(), 2u);
  std::function<void(UiWindow*)> fits = [&](UiWindow* window) {
    if (!window->shown()) return;
    EXPECT_LE(window->getDefaultWidth(), window->getWidth())
        << window->getMetaClass().getClassName();
    EXPECT_LE(window->getX() + window->getWidth(), window->getParent()->getWidth())
        << window->getMetaClass().getClassName();
    for (UiWindow* child = window->getFirst(); child; child = child->getNext()) fits(child);
  };
  fits(boxes[0]);
}

class CreateImageOfADamagedVolume : public CreateImageWizardTest {
 protected:
  CreateImageOfADamagedVolume() : CreateImageWizardTest({.damaged_d = true}) {}
};

TEST_F(CreateImageOfADamagedVolume, AsksOnceBeforeImagingSectorBySector) {
  ASSERT_NO_FATAL_FAILURE(ToDisksPage());
  // A sound volume alone asks nothing.
  Tick('C');
  std::string question = "no box";
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  Back();
  SetTick(0, true);
  AnswerBox(&question, "sector_by_sector", Key::kEscape);
  Press(Key::kEnter);
  EXPECT_THAT(question, testing::HasSubstr("только посекторно"));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kDisksPage);
  AnswerBox(&question);
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
}

}  // namespace

namespace {

// The compression page's estimate for a backup of D: onto media of one kind and capacity.
struct MediaCase {
  const char* name;
  EntryKind kind;
  uint64_t capacity;
  bool counted;  // the estimate tells how many media the archive fills
};
void PrintTo(const MediaCase& media, std::ostream* out) { *out << media.name; }

class CompressEstimate : public CreateImageWizardTest,
                         public testing::WithParamInterface<MediaCase> {};

TEST_P(CompressEstimate, CountsTheRemovableMediaThatTheArchiveFills) {
  const MediaCase& media = GetParam();
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  const auto disks = CvDaBrowser::create(ui_->app());
  const std::unique_ptr<CvBrowserItem> d = ItemIn(*disks, 'D');
  ASSERT_NE(d, nullptr);
  disks->checkItem(*d, 0, true, CvBrowser::CHECK_ON);
  const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*d));
  const double used = double(partition->GetSizeBytes() - partition->GetFreeBytes());

  support::Medium medium{.capacity = media.capacity, .kind = media.kind};
  std::string text;
  ASSERT_NO_FATAL_FAILURE(wizards_test::CompressPageText(
      *ui_, *disks, medium, [this] { Settle(); },
      std::string("create_image_estimate_") + media.name, &text));
  EXPECT_THAT(text, testing::HasSubstr("Предполагаемый размер архива"));
  const std::string count =
      "Предполагаемое число дисков: " + std::to_string(int(used / double(media.capacity) + 1));
  if (media.counted) {
    EXPECT_THAT(text, testing::HasSubstr(count)) << text;
  } else {
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("Предполагаемое число дисков"))) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Media, CompressEstimate,
    testing::Values(MediaCase{"Floppies", EntryKind(129), 1474560, true},
                    MediaCase{"SmallRemovableDisks", EntryKind(130), 1 * kMiB, true},
                    // One medium that takes it all is still counted.
                    MediaCase{"ALargeRemovableDisk", EntryKind(130), 64 * kGiB, true},
                    MediaCase{"AHardDisk", EntryKind::kVolumeRoot, 1 * kMiB, false}),
    [](const testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(CreateImageWizardTest, AnArchiveToBeVerifiedIsReadBackAfterTheBackup) {
  const wizards_test::TraceRecorder traced;
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\verified.svb"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  // More options, the fourth entry.
  Option(3);
  UiCheckButton* verify = nullptr;
  for (UiCheckButton* box : wizards_test::AllIn<UiCheckButton>(wizard_.get())) {
    if (box->getText().toUtf8().find("роверить архив после") != std::string::npos) verify = box;
  }
  ASSERT_NE(verify, nullptr);
  ui_->Click(*verify);
  Settle();
  Shot("verify");
  EXPECT_EQ(wizard_->additionalOptions().verify_after_creation, 1);
  Next();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  // Back and on again: still the backup and one check after it.
  Back();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(wizard_->batchStatement()->CountStages(), 2u);
  // The value that the batch's first progress report carries is the wizard's.
  EXPECT_EQ(wizard_->batchStatement()->GetProgressValue(), 1u);
  ASSERT_NE(wizard_->secondArchive(), nullptr);
  // Where the archive goes heads the backup's steps, above the check's stage.
  const std::string summary = wizard_->summaryText().toUtf8();
  const size_t check = summary.find("Этап 2 из 2");
  ASSERT_NE(check, std::string::npos) << summary;
  EXPECT_THAT(summary.substr(check), testing::HasSubstr("Проверка архива"));
  EXPECT_THAT(summary.substr(0, check), testing::HasSubstr("Файл архива:"));
  EXPECT_THAT(summary.substr(check), testing::Not(testing::HasSubstr("Файл архива")));
  Shot("verify_summary");
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  // The check ran once, and found the archive sound.
  EXPECT_EQ(wizards_test::TraceRecorder::Count("<bold>Проверка архива</bold>"), 1)
      << wizards_test::TraceRecorder::text();
  EXPECT_EQ(wizard_->secondArchive()->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  EXPECT_TRUE(Checks("C:\\verified.svb"));
}

}  // namespace

namespace {

class CreateImageInAProtectedKeepvault : public CreateImageWizardTest {
 protected:
  CreateImageInAProtectedKeepvault()
      : CreateImageWizardTest(
            {.keepvault = true, .vault = wizards_test::ProtectedKeepvaultFiles(u"сезам-5")}) {}
};

TEST_F(CreateImageInAProtectedKeepvault, RefusesAWrongKeepvaultPasswordAndWritesNothing) {
  const std::string before = Hash();
  ASSERT_NO_FATAL_FAILURE(ToKeepvaultPassword(u"сезам-6"));
  const std::string refusal = EnterWithBox("wrong_keepvault_password");
  EXPECT_THAT(refusal, testing::HasSubstr("Пароль"));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultPasswordPage);
  Cancel();
  EXPECT_EQ(Hash(), before);
}

}  // namespace

namespace {

// The Keepvault also holds an archive of a password of its own.
class CreateImageBesideALockedArchive : public CreateImageWizardTest {
 protected:
  CreateImageBesideALockedArchive()
      : CreateImageWizardTest({.keepvault = true,
                               .vault = wizards_test::ProtectedKeepvaultFiles(u"сезам-5"),
                               .vault_backups = {"<password>тайна-7</password>"}}) {}

  // From the archive page into the Keepvault, on through its mode page, where the mode is chosen.
  void ToVaultMode(const std::string& mode) {
    ASSERT_NO_FATAL_FAILURE(ToArchivePage('D'));
    ASSERT_NO_FATAL_FAILURE(ChoosePlace());
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKeepvaultModePage}));
    ASSERT_NO_FATAL_FAILURE(ClickRadio(mode));
  }
  // Types the password on the password page shown.
  void TypePassword(std::u16string_view text) {
    auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    TypeInto(page->passwordField(), text);
  }
  // On from the Keepvault's password page to the summary, with the check after creation.
  void VerifiedToSummary() {
    ASSERT_NO_FATAL_FAILURE(TypePassword(u"сезам-5"));
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
    wizard_->additionalOptions().verify_after_creation = 1;
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage, kSummaryPage}));
  }
  // The Keepvault's files, as mdir lists them.
  std::string VaultFiles() const {
    return support::OutputOf({"mdir", "-b", "-i",
                              machine_.Image(0).string() + "@@" + std::to_string(161792 * 512),
                              "::/"});
  }
  // The program that runs scripts checks the Keepvault with the password.
  support::CommandResult CheckByScript(const std::string& password) {
    const support::Path script = machine_.scratch().path() / "check.xml";
    support::WriteFile(script, TextBytes("<check><archive><place>0</place><password>" + password +
                                         "</password></archive></check>"));
    return support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk-ro",
                                machine_.Image(0).string(), "run", script.string()});
  }
};

// The check after a backup reads the archive that the backup wrote: another archive of the
// Keepvault, which a password of its own keeps shut, is not the backup's.
TEST_F(CreateImageBesideALockedArchive, AVerifiedNewArchiveIsCheckedAloneAndSucceeds) {
  ASSERT_NO_FATAL_FAILURE(ToVaultMode("Создание полного архива"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKeepvaultPasswordPage}));
  ASSERT_NO_FATAL_FAILURE(VerifiedToSummary());
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_EQ(wizard_->secondArchive()->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  EXPECT_TRUE(wizard_->secondArchive()->LockedArchives().empty());
  EXPECT_THAT(VaultFiles(), testing::HasSubstr("AAB"));
}

// An incremental backup adds to the Keepvault's newest archive, whose own password the wizard
// asks for before the Keepvault's; the check after it reads that archive with it.
TEST_F(CreateImageBesideALockedArchive, AnIncrementalAddsToTheProtectedArchiveWithItsPassword) {
  const wizards_test::TraceRecorder traced;
  ASSERT_NO_FATAL_FAILURE(ToVaultMode("Создание инкрементного архива (рекомендуется)"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kVaultArchivePasswordPage}));
  Shot("vault_archive_password");
  ASSERT_NO_FATAL_FAILURE(TypePassword(u"тайна-7"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKeepvaultPasswordPage}));
  ASSERT_NO_FATAL_FAILURE(VerifiedToSummary());
  // The summary says that the point goes into the Keepvault's archive, after its one point.
  const std::string summary = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(summary, testing::HasSubstr("Добавление инкрементной точки в архив\nАрхив:\t"
                                          "Keepvault Corvane"));
  EXPECT_THAT(summary, testing::HasSubstr("Новая точка:\t2-я точка архива"));
  Shot("vault_incremental_summary");
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.") << traced.text();
  EXPECT_EQ(wizard_->secondArchive()->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  // No archive was begun beside it, and the whole Keepvault checks with the password.
  EXPECT_THAT(VaultFiles(), testing::Not(testing::HasSubstr("AAB")));
  const support::CommandResult checked = CheckByScript("тайна-7");
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// A password that does not open the archive is refused on its page, and nothing is written.
TEST_F(CreateImageBesideALockedArchive, TheProtectedArchivesPageRefusesWhatDoesNotOpenIt) {
  const std::string before = Hash();
  ASSERT_NO_FATAL_FAILURE(ToVaultMode("Создание инкрементного архива (рекомендуется)"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kVaultArchivePasswordPage}));
  // None, another, and the Keepvault's own.
  for (const std::u16string_view wrong : {u"", u"тайна-8", u"сезам-5"}) {
    ASSERT_NO_FATAL_FAILURE(TypePassword(wrong));
    EXPECT_EQ(EnterWithBox("wrong_vault_archive_password"),
              "Пароль не совподает. Введите правильный пароль.")
        << UiString(wrong).toUtf8();
    EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kVaultArchivePasswordPage);
  }
  // Back to a full backup, which begins an archive of its own: no password of the other.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultModePage);
  ASSERT_NO_FATAL_FAILURE(ClickRadio("Создание полного архива"));
  EXPECT_TRUE(EnterThrough({CvBackupSubwizard::kKeepvaultPasswordPage}));
  Cancel();
  EXPECT_EQ(Hash(), before);
}

// An increment of files into a Keepvault that holds no archive of files begins one: the summary
// says that it makes a full archive, and asks for no archive's password, as the run does.
TEST_F(CreateImageBesideALockedArchive, AnIncrementOfFilesWithNothingToAddToSaysItBeginsAnArchive) {
  ASSERT_NO_FATAL_FAILURE(ToExclusionPageWithDocs());
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  ASSERT_NO_FATAL_FAILURE(ChoosePlace());
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKeepvaultModePage}));
  ASSERT_NO_FATAL_FAILURE(ClickRadio("Создание инкрементного архива (рекомендуется)"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKeepvaultPasswordPage}));
  ASSERT_NO_FATAL_FAILURE(TypePassword(u"сезам-5"));
  ASSERT_TRUE(EnterThrough(
      {CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage, kSummaryPage}));
  const std::string summary = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(summary, testing::HasSubstr("Создание полного архива\nАрхив:\tKeepvault Corvane"));
  EXPECT_THAT(summary, testing::Not(testing::HasSubstr("Добавление")));
  Shot("vault_files_increment_summary");
  EXPECT_THAT(VaultFiles(), testing::Not(testing::HasSubstr("FAAA.SVB")));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_THAT(VaultFiles(), testing::HasSubstr("FAAA.SVB"));
}

TEST_F(CreateImageInAProtectedKeepvault, AnArchiveOfTheKeepvaultIsVerifiedWithItsPassword) {
  const wizards_test::TraceRecorder traced;
  ASSERT_NO_FATAL_FAILURE(ToKeepvaultPassword(u"сезам-5"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
  wizard_->additionalOptions().verify_after_creation = 1;
  Next();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(wizard_->batchStatement()->CountStages(), 2u);
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_EQ(wizards_test::TraceRecorder::Count("<bold>Проверка архива</bold>"), 1);
  EXPECT_EQ(wizard_->secondArchive()->GetResult(nullptr), Processor::BatchResult::kSucceeded);
}

}  // namespace

namespace {

// Where the run's worker loses the processor to the user's Cancel: at its n-th interrupt point,
// where a timer tick would let the GUI thread in. The hooks take no captures, so the state is the
// test's own.
struct CancelPlacement {
  std::atomic<int> at{0};     // 0: nowhere
  std::atomic<int> steps{0};  // the worker's interrupt points so far
  std::atomic<bool> placed{false};
  std::atomic<bool> answered{false};
  std::atomic<std::thread::id> worker{};
  UiCorvaneApp* app = nullptr;
};
CancelPlacement placement;

// The engine is called on the run's worker, which is so found among the threads that reach an
// interrupt point: the compute pool's reach them too.
void NoteWorker() {
  if (placement.app && placement.at != 0 && !placement.app->isGuiThread()) {
    placement.worker = std::this_thread::get_id();
  }
}

// On the worker, from its n-th interrupt point on: the user's "Да" to the Cancel question goes to
// the GUI thread, which the worker gives the processor until it has been taken. Where the worker
// holds the display lock the GUI thread cannot take it, and the worker goes on; the answer is
// taken at the first interrupt point that finds the lock free, as a user's is.
void CancelAtStep() {
  if (placement.at != 0 && std::this_thread::get_id() == placement.worker.load()) {
    const int step = ++placement.steps;
    if (step == placement.at) {
      placement.app->postChore([] {
        auto* dialog = dynamic_cast<CvPendingDialog*>(placement.app->getModalWindow());
        if (dialog && dialog->cancelButton() && dialog->cancelButton()->isEnabled()) {
          dialog->cancelConfirmed();
          placement.placed = true;
        }
        placement.answered = true;
        return intptr_t{0};
      });
    }
    if (step >= placement.at) {
      for (int turn = 0; turn < 20 && !placement.answered; ++turn) ThreadSleep(0);
    }
  }
  InterruptPoint();
}

// Full backups into one archive file, each replacing the archive of the one before.
class CreateImageOverAnArchive : public CreateImageWizardTest {
 protected:
  CreateImageOverAnArchive() {
    placement.app = UiCorvaneApp::of(ui_->app());
    da_api_set_entry_hook(NoteWorker);
    platform::SetInterruptPointHook(CancelAtStep);
  }
  ~CreateImageOverAnArchive() override {
    platform::SetInterruptPointHook(InterruptPoint);
    da_api_set_entry_hook(nullptr);
    placement.app = nullptr;
  }
  // The SHA-256 of the archive file as it stands on C:.
  std::string ArchiveHash() {
    const support::Path copy = machine_.scratch().path() / "archive_copy.svb";
    std::filesystem::remove(copy);
    if (!support::CommandSucceeds({"mcopy", "-n", "-i",
                                   machine_.Image(0).string() + "@@" + std::to_string(2048 * 512),
                                   "::/OLD.SVB", copy.string()})) {
      return "no archive";
    }
    return support::OutputOf({"sha256sum", copy.string()}).substr(0, 64);
  }
  // Proceed on the summary, with the user's Cancel confirmed at the worker's step `at`; the
  // closing message.
  std::string ProceedCancellingAt(int at, const std::string& shot = "closing") {
    placement.steps = 0;
    placement.worker = std::thread::id();
    placement.placed = placement.answered = false;
    placement.at = at;
    const std::string closing = EnterWithBox(shot);
    placement.at = 0;
    return closing;
  }
  // From the welcome page to the summary of a full backup of D: into C:\old.svb, over the archive
  // that stands there when there is one.
  void ToSummary(bool over_archive) {
    ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\old.svb"));
    ASSERT_NO_FATAL_FAILURE(ModeThroughToSummary(over_archive, "late_overwrite"));
  }
  // Runs the backup that `to_summary` leads up to, with a Cancel confirmed at each step of its run
  // in turn (every seventh alone under the sanitizers, since each step is a whole backup), until a
  // step lies past the run's end. A run that closes cancelled leaves the archive and C: as they
  // were; `went_through` judges one that closed otherwise, from the archive's hash and C:'s root
  // before it. The early steps must stop the backup and the last ones find it written.
  static constexpr char kNoCopyMade[] =
      "Операция отменена.\n\nНовая копия не создана: запуск остановлен до ее записи, записанное в "
      "этом запуске удалено, и архив остался прежним.";
  static constexpr char kDone[] = "Процесс создания архива успешно завершен.";
  static constexpr char kDoneDespiteCancel[] =
      "Процесс создания архива успешно завершен.\n\nОтмена пришла, когда новая копия уже была "
      "создана: она записана на носитель полностью.";
  void CancelAtEveryStep(
      const std::function<void()>& to_summary, const std::string& shot,
      const std::function<void(int, const std::string&, const std::string&)>& went_through) {
    std::map<std::string, int> endings;
    for (int at = 1;; at += static_cast<int>(support::SweepStride(7))) {
      const std::string before = ArchiveHash();
      const std::string files = RootOfC();
      ASSERT_NO_FATAL_FAILURE(to_summary());
      const std::string closing = ProceedCancellingAt(at, shot);
      if (placement.steps < at) break;
      ASSERT_TRUE(placement.placed) << "step " << at;
      ++endings[closing];
      if (closing.starts_with("Операция отменена.")) {
        ASSERT_EQ(closing, kNoCopyMade) << "step " << at;
        ASSERT_EQ(ArchiveHash(), before) << "step " << at << " of " << placement.steps;
        ASSERT_EQ(RootOfC(), files) << "step " << at;
      } else {
        // A Cancel that came once the copy had taken its place is named as such.
        ASSERT_THAT(closing, testing::AnyOf(testing::Eq(kDone), testing::Eq(kDoneDespiteCancel)))
            << "step " << at;
        ASSERT_NO_FATAL_FAILURE(went_through(at, before, files));
      }
    }
    EXPECT_TRUE(endings.contains(kNoCopyMade)) << testing::PrintToString(endings);
    EXPECT_TRUE(endings.contains(kDone) || endings.contains(kDoneDespiteCancel))
        << testing::PrintToString(endings);
  }
};

// A Cancel confirmed at any step of the run: the closing message tells what became of the archive
// that the backup replaces. Each step is a whole backup, so under the sanitizers every seventh
// alone.
TEST_F(CreateImageOverAnArchive, ACancelAtAnyStepSaysWhatBecameOfTheArchiveItReplaces) {
  ASSERT_NO_FATAL_FAILURE(ToSummary(false));
  ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  CancelAtEveryStep([this] { ToSummary(true); }, "closing",
                    [this](int at, const std::string& before, const std::string&) {
                      ASSERT_NE(ArchiveHash(), before) << "step " << at;
                      ASSERT_TRUE(Checks("C:\\old.svb")) << "step " << at;
                    });
}

// An increment cancelled at any step leaves the archive as it was, its point checkable; one that
// goes through adds its point to those before. Under the sanitizers every seventh step alone.
TEST_F(CreateImageOverAnArchive, AnIncrementCancelledAtAnyStepLeavesTheArchiveAsItWas) {
  ASSERT_NO_FATAL_FAILURE(ToSummary(false));
  ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  const auto to_summary = [this] {
    ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\old.svb"));
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    ASSERT_THAT(wizards_test::AllTextIn(wizard_.get()),
                testing::HasSubstr("Добавление инкрементной точки в архив"));
  };
  CancelAtEveryStep(to_summary, "increment_closing",
                    [this](int at, const std::string&, const std::string& files) {
                      ASSERT_NE(RootOfC(), files) << "step " << at;
                      // The point added checks with those before it.
                      ASSERT_TRUE(Checks("C:\\old.svb")) << "step " << at;
                    });
  // And a cancelled one leaves the archive checkable as it was.
  EXPECT_TRUE(Checks("C:\\old.svb"));
}

// A Cancel confirmed while the check after the backup reads the new archive back ends the check,
// not the backup: the closing message says that the archive was made, and it is there, whole.
TEST_F(CreateImageOverAnArchive, ACancelInTheCheckAfterTheBackupSaysThatTheArchiveWasMade) {
  // The steps of a backup alone, after which the check's begin.
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\first.svb"));
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage, CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(ProceedCancellingAt(std::numeric_limits<int>::max()),
            "Процесс создания архива успешно завершен.");
  const int backup_steps = placement.steps;
  int checks_cancelled = 0;
  for (int at = backup_steps + 5;; at += 10) {
    const std::string name = "C:\\AT" + std::to_string(at) + ".svb";
    ASSERT_NO_FATAL_FAILURE(ToModePage(UiString::fromUtf8(name).view()));
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kOptionsPage}));
    wizard_->additionalOptions().verify_after_creation = 1;
    ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
    Next();
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    const std::string closing = ProceedCancellingAt(at, "check_closing_" + std::to_string(at));
    if (placement.steps < at) break;
    if (closing == "Архив создан, но его проверка после создания отменена.") ++checks_cancelled;
    // A step that falls before the check, once the copy has taken its place, names the Cancel that
    // came too late to stop it.
    ASSERT_THAT(closing, testing::AnyOf(kDone, kDoneDespiteCancel,
                                        "Архив создан, но его проверка после создания отменена."))
        << "step " << at;
    ASSERT_TRUE(Checks(name)) << "step " << at;
  }
  EXPECT_GT(checks_cancelled, 0);
}

// A full backup checked after creation replaces the archive that stands in its file: the run
// succeeds, the check reads the new archive, and no unfinished file is left beside it.
TEST_F(CreateImageOverAnArchive, AFullBackupCheckedAfterCreationReplacesTheArchive) {
  ASSERT_NO_FATAL_FAILURE(ToSummary(false));
  ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  const std::string before = ArchiveHash();
  ASSERT_NO_FATAL_FAILURE(ToModePage(u"C:\\old.svb"));
  ClickRadio("Создание полного архива");
  ASSERT_THAT(EnterWithBox("checked_overwrite", Key::kEnter),
              testing::HasSubstr("Перезаписать выбранный файл?"));
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kOptionsPage);
  wizard_->additionalOptions().verify_after_creation = 1;
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kCommentPage}));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Проверка архива"));
  ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  ASSERT_EQ(wizard_->lastRunResult(), RUN_DONE);
  ASSERT_NE(wizard_->secondArchive(), nullptr);
  EXPECT_EQ(wizard_->secondArchive()->GetResult(nullptr), Processor::BatchResult::kSucceeded);
  EXPECT_NE(ArchiveHash(), before);
  EXPECT_TRUE(Checks("C:\\old.svb"));
  std::string root = RootOfC();
  std::ranges::transform(root, root.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_THAT(root, testing::Not(testing::HasSubstr("partial"))) << root;
}

// The threads of this process.
size_t ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// Once a run has closed, the window has the threads that it had when the first run closed: no
// run leaves a worker or a thread of its own behind.
TEST_F(CreateImageOverAnArchive, RunsInARowLeaveTheThreadsThatTheFirstLeft) {
  ASSERT_NO_FATAL_FAILURE(ToSummary(false));
  ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  Settle();
  const size_t idle = ThreadCount();
  for (int run = 2; run <= 4; ++run) {
    ASSERT_NO_FATAL_FAILURE(ToSummary(true));
    ASSERT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
    Settle();
    EXPECT_EQ(ThreadCount(), idle) << "after run " << run;
  }
}

}  // namespace

namespace {

// E: is an ext3 volume whose journal, which holds a committed transaction that waits to be
// replayed, cannot be read: a backup of the whole drive's files asks about it with the journal's
// own reason and the error's code after it, as every question does.
class CreateImageOfAPendingJournal : public CreateImageWizardTest {
 protected:
  static constexpr support::PartitionEntry kE = {2048, 24 * kMiB / 512, 0x83};

  CreateImageOfAPendingJournal() {
    machine_.AddDisk(32 * kMiB, {{kE, support::VolumeType::kExt3, {{"a.txt", Bytes(100, 7)}}}});
    const support::ScratchDir scratch;
    support::WriteFile(scratch / "block", Bytes(kKiB, 0x4A));
    support::EditExtPartition(machine_.Image(1), kE,
                              "jo\njw -b 3000 " + (scratch / "block").string() + "\njc\n");
    support::EditExtPartition(machine_.Image(1), kE, "zap_block -f <8> -o 0 -l 4 -p 0x55 0\n");
  }
};

TEST_F(CreateImageOfAPendingJournal, AsksWithTheReasonAndTheCodeAfterIt) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(DriveToSummary(u"E:\\", u"C:\\journal.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "pending_journal_");
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::StartsWith("Не удалось скопировать файл или папку: 'E:'.\n\n"
                                            "Журнал тома ext3 не воспроизведен: "));
  EXPECT_THAT(boxes[0],
              testing::HasSubstr("(e2fsck -fy воспроизводит журнал) и повторите. (0x4000D)"));
  for (const char* internal : {"E000", "Tag =", "Ошибка открытия файла"}) {
    EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr(internal))) << boxes[0];
  }
  EXPECT_THAT(boxes[1], testing::HasSubstr("В процессе создания архива произошла ошибка."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// Ends the test program when the window still waits, two minutes on, for the volume that the files
// tree's worker holds while it asks: a hang ends this program, not the run of all tests. End stops
// the watch where what it guards is over.
class TreeWatchdog {
 public:
  TreeWatchdog()
      : thread_(ThreadCreate([this] {
          if (!done_.Wait(120000)) {
            std::fprintf(stderr, "The window waits for the volume that the tree's worker holds.\n");
            std::abort();
          }
        })) {}
  TreeWatchdog(const TreeWatchdog&) = delete;
  TreeWatchdog& operator=(const TreeWatchdog&) = delete;
  ~TreeWatchdog() { End(); }

  void End() {
    if (!std::exchange(watching_, false)) return;
    done_.Set();
    ThreadJoin(thread_);
    ThreadRelease(thread_);
  }

 private:
  // Made before the thread that waits on it.
  Processor::EventDJ done_{EventMode::kManualReset};
  bool watching_ = true;
  ThreadHandle thread_;
};

// The sector of D:\DOCS's entries fails when the files page's tree opens D:. A Retry at its
// question reads it again, and, as it fails again, asks again; the Skip that follows holds for the
// tree's later reads of it.
TEST_F(CreateImageWizardTest, ARetryInTheFilesTreeAsksAgainWhereTheSectorStillFails) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  CvTreeList* tree_list = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(FilesTree(&tree_list, &drive, "(D:)"));
  CvTreeList& tree = *tree_list;
  uint64_t entries = 0;
  ASSERT_NO_FATAL_FAILURE(DocsEntriesSector(&entries));
  disk_->FailSectors(platform::memory::Transfers::kReads, entries);
  const ScopeExit repaired([this] { disk_->Repair(); });
  const std::string question = "Ошибка при чтении сектора " + wizards_test::SectorText(entries);
  // The worker holds the volume while it asks again after the Retry.
  TreeWatchdog watchdog;
  int asked = 0;
  wizards_test::BoxesMeanwhile watch(*ui_, [&](const std::string& text) {
    if (text.find(question) != std::string::npos) ++asked;
    // Retry is the first button, Skip the second.
    if (asked > 1) ui_->Press(Key::kTab);
    ui_->Press(Key::kSpace);
  });
  ClickTreeRow(tree, *drive, true);
  UiTreeItem* docs = TreeChild(drive, "DOCS");
  ASSERT_NE(docs, nullptr);
  ClickTreeRow(tree, *docs, true);
  ClickTreeRow(tree, *docs, false);
  Settle();
  watch.End();
  watchdog.End();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(docs->getCheck(), 1);
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
}

}  // namespace

namespace {

// The files page's tree, expanded to D:\DOCS: ticking a folder shows its children ticked and the
// drive above it partly ticked; unticking a child shows the folder partly ticked. The backup holds
// what the boxes show, and unticking the folder unticks all that it holds.
TEST_F(CreateImageWizardTest, TheFilesTreeShowsWhatATickedFolderHoldsAndBacksUpThat) {
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  CvTreeList* tree_list = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(FilesTree(&tree_list, &drive, "(D:)"));
  CvTreeList& tree = *tree_list;
  ClickTreeRow(tree, *drive, true);
  UiTreeItem* docs = TreeChild(drive, "DOCS");
  ASSERT_NE(docs, nullptr);
  ClickTreeRow(tree, *docs, true);
  ASSERT_TRUE(docs->isExpanded());
  // The boxes as the rows show them: 0 empty, 1 ticked, 2 partly ticked.
  const auto boxes = [&] {
    std::map<std::string, int> shown{{"D:", drive->getCheck()}, {"DOCS", docs->getCheck()}};
    for (UiTreeItem* item = docs->getFirst(); item; item = item->getNext()) {
      shown[item->getText().toUtf8()] = item->getCheck();
    }
    shown["PHOTO.BIN"] = TreeChild(drive, "PHOTO.BIN")->getCheck();
    return shown;
  };
  using Boxes = std::map<std::string, int>;
  const Boxes whole{{"D:", 2},        {"DOCS", 1},       {"CACHE.TMP", 1},
                    {"NOTES.TXT", 1}, {"REPORT.TXT", 1}, {"PHOTO.BIN", 0}};

  ClickTreeRow(tree, *docs, false);
  Shot("files_tree_folder_ticked");
  EXPECT_EQ(boxes(), whole);
  ClickTreeRow(tree, *TreeChild(docs, "NOTES.TXT"), false);
  Shot("files_tree_child_unticked");
  const Boxes partly{{"D:", 2},        {"DOCS", 2},       {"CACHE.TMP", 1},
                     {"NOTES.TXT", 0}, {"REPORT.TXT", 1}, {"PHOTO.BIN", 0}};
  EXPECT_EQ(boxes(), partly);

  // A click on the partly ticked folder ticks all that it holds, the next unticks it all.
  ClickTreeRow(tree, *docs, false);
  EXPECT_EQ(boxes(), whole);
  ClickTreeRow(tree, *docs, false);
  Shot("files_tree_folder_unticked");
  EXPECT_EQ(boxes(), (Boxes{{"D:", 0},
                            {"DOCS", 0},
                            {"CACHE.TMP", 0},
                            {"NOTES.TXT", 0},
                            {"REPORT.TXT", 0},
                            {"PHOTO.BIN", 0}}));
  ClickTreeRow(tree, *docs, false);
  ClickTreeRow(tree, *TreeChild(docs, "NOTES.TXT"), false);
  EXPECT_EQ(boxes(), partly);

  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  // Without the exclusion page's masks, which would leave out CACHE.TMP.
  auto* exclusions = dynamic_cast<CvSVFilterPage*>(wizard_->currentPage());
  ASSERT_NE(exclusions, nullptr);
  ui_->Click(*exclusions->selector()->masksBox());
  Settle();
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\ticked.svb"));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  CloseWizard();
  std::vector<std::string> files;
  for (const auto& [path, bytes] : FilesOfArchive(u"C:\\ticked.svb")) files.push_back(path);
  EXPECT_EQ(files, (std::vector<std::string>{"DOCS/CACHE.TMP", "DOCS/REPORT.TXT"}));
}

// The sector of D:\DOCS's entries cannot be read when the files page's tree opens the folder. The
// worker that lists it asks about the sector while it holds the volume, and the window, which
// compares the folders of its tree meanwhile, must not wait for the volume: it shows the question,
// Skip opens the folder without the entries of that sector, and the tree goes on as before. That
// one answer holds for the sector while the wizard is open: the tree's later reads and the backup
// of what was ticked ask nothing more, and the closing box names the sector passed over.
TEST_F(CreateImageWizardTest, TheFilesTreeGoesOnPastTheQuestionAboutAFolderSector) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToFilesPage());
  CvTreeList* tree_list = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(FilesTree(&tree_list, &drive, "(D:)"));
  CvTreeList& tree = *tree_list;

  uint64_t entries = 0;
  ASSERT_NO_FATAL_FAILURE(DocsEntriesSector(&entries));
  disk_->FailSectors(platform::memory::Transfers::kReads, entries);
  const ScopeExit repaired([this] { disk_->Repair(); });

  TreeWatchdog watchdog;
  int asked = 0;
  wizards_test::BoxesMeanwhile watch(*ui_, [&](const std::string& text) {
    if (text.find("Ошибка при чтении сектора " + wizards_test::SectorText(entries)) !=
        std::string::npos) {
      ++asked;
    }
    Shot("folder_sector_question");
    // Skip is the second button.
    ui_->Press(Key::kTab);
    ui_->Press(Key::kSpace);
  });
  const uint64_t failed_before = disk_->counters().failed_reads;
  ClickTreeRow(tree, *drive, true);
  UiTreeItem* docs = TreeChild(drive, "DOCS");
  ASSERT_NE(docs, nullptr);
  ClickTreeRow(tree, *docs, true);
  Settle();
  Shot("folder_sector_skipped");
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
  // The entries of the sector passed over are not shown; the rest of the tree is, and takes ticks.
  EXPECT_EQ(docs->getFirst(), nullptr);
  UiTreeItem* photo = TreeChild(drive, "PHOTO.BIN");
  ASSERT_NE(photo, nullptr);
  ClickTreeRow(tree, *photo, false);
  EXPECT_EQ(photo->getCheck(), 1);
  ClickTreeRow(tree, *docs, false);
  EXPECT_EQ(docs->getCheck(), 1);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  watch.End();
  // Opening D:, listing DOCS and ticking both read the sector again: the Skip holds for every one
  // of those reads. Each read of the folder that meets the sector fails over its whole run and
  // then over the sector alone.
  EXPECT_EQ(asked, 1);
  const uint64_t failed_in_tree = disk_->counters().failed_reads - failed_before;
  EXPECT_EQ(failed_in_tree, 11u);

  // The watch is over the tree alone: the run's own waits are timed by the scheduler's clock.
  watchdog.End();

  // The backup of what was ticked reads the sector once more, and passes over it by that answer.
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\docs.svb"));
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("Ошибка при чтении сектора", 1, Key::kEscape, questions), "folder_sector_run_");
  const uint64_t failed_in_run = disk_->counters().failed_reads - failed_before - failed_in_tree;
  EXPECT_EQ(questions, 0) << testing::PrintToString(boxes);
  // The run's readers go ahead of one another, which makes the figure vary by a read or two.
  EXPECT_LE(failed_in_run, 12u);
  ASSERT_FALSE(boxes.empty());
  // The closing box names the sector that the Skip passed over, however it was asked about.
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Пропущены секторы, которые не удалось прочитать: " +
                                               wizards_test::SectorText(entries) + " на диске 1"))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

class CreateImageTableSectorAnswered : public CreateImageWizardTest,
                                       public testing::WithParamInterface<SectorAnswer> {};

// The first sector of D:'s table of clusters fails in both copies. Ticking D: in the files page's
// tree asks about it once, answered with Skip or Skip all; the backup of D:'s files that follows
// passes over it by that answer and keeps the folder's first cluster. That answer was the one
// question of the sector: the files kept up to it and the rest of the folder whose chains run
// through it are what it cost, asked about no more, and the closing box names each of them.
// PHOTO.BIN beside the folder, whose chain lies further on in the table, is named neither. A Retry
// once the disk is mended reads the sector, and the backup keeps every file.
TEST_P(CreateImageTableSectorAnswered, TheFilesThatTheSectorCutsAreNamedUnasked) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  Start();
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kKindPage}));
  ClickRadio("Мои данные");
  // The first sector of a FAT16 table holds the links of the first 256 clusters.
  constexpr uint32_t kLinksInSector = 256;
  for (const uint32_t cluster : ClustersOfD("DOCS")) ASSERT_LT(cluster, kLinksInSector);
  for (const uint32_t cluster : ClustersOfD("PHOTO.BIN")) ASSERT_GE(cluster, kLinksInSector);
  const auto [table, second] = TableSectorsOfD();
  disk_->FailSectors(platform::memory::Transfers::kReads, table);
  disk_->FailSectors(platform::memory::Transfers::kReads, second);
  const ScopeExit repaired([this] { disk_->Repair(); });
  const std::string question = "Ошибка при чтении сектора " + wizards_test::SectorText(table);
  int asked = 0;
  const bool retried = GetParam().tabs == 0;
  wizards_test::BoxesMeanwhile watch(*ui_, [&](const std::string& text) {
    if (text.find(question) != std::string::npos) ++asked;
    if (retried) disk_->Repair();
    for (int tab = 0; tab < GetParam().tabs; ++tab) ui_->Press(Key::kTab);
    ui_->Press(Key::kSpace);
  });
  ASSERT_TRUE(EnterThrough({CvBackupSubwizard::kFilesPage}));
  const auto sources = wizard_->sourceBrowser();
  const auto drive = itemForPath(*sources, u"D:\\");
  ASSERT_NE(drive, nullptr);
  sources->checkItem(*drive, 0, true, CvBrowser::CHECK_ON);
  Settle();
  watch.End();
  EXPECT_EQ(asked, 1);

  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kExclusionPage);
  ASSERT_NO_FATAL_FAILURE(FromExclusionToSummary(u"C:\\table.svb"));
  int questions = 0;
  int files = 0;
  int parts = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find("Ошибка при чтении сектора") != std::string::npos) {
          ++questions;
        } else if (text.starts_with("Не удалось скопировать файл или папку: 'D:\\DOCS\\")) {
          ++files;
        } else if (text.starts_with(
                       "Не удалось прочитать часть папки: 'D:\\DOCS\\[список кластеров]'")) {
          ++parts;
        } else {
          return Key::kEnter;
        }
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      "table_skipped_in_tree_");
  EXPECT_EQ(questions, 0) << testing::PrintToString(boxes);
  EXPECT_EQ(files, 0) << testing::PrintToString(boxes);
  EXPECT_EQ(parts, 0) << testing::PrintToString(boxes);
  // The closing box alone.
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  const std::string& box = boxes.back();
  if (retried) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("DOCS"))) << box;
    EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
    CloseWizard();
    support::FileTree kept = Sources();
    kept.erase("DOCS/CACHE.TMP");
    EXPECT_TRUE(FilesOfArchive(u"C:\\table.svb") == kept);
    return;
  }
  // After Skip all, the sector stands for every later one of its disk.
  const std::string later = GetParam().tabs == 2 ? ", все следующие сбойные секторы диска 1" : "";
  EXPECT_THAT(box, testing::StartsWith("Архив создан, но операция завершена с ошибками.\n\n"
                                       "Пропущены секторы, которые не удалось прочитать: " +
                                       wizards_test::SectorText(table) + " на диске 1" + later +
                                       std::string(kEntriesLeftOut) + "\n"))
      << box;
  const std::string reason =
      ". Таблицу FAT в секторе тома " + std::to_string(table - kD.start) +
      " не удалось прочитать ни в одной из ее копий: список кластеров, который проходит через "
      "этот сектор, прерван. (0x40001)";
  // Each file is kept up to the sector, as a checker keeps it.
  const std::string cut = reason.substr(0, reason.find(" (0x"));
  for (const char* file : {"NOTES.TXT", "REPORT.TXT"}) {
    EXPECT_THAT(box, testing::HasSubstr("Файл или папка скопированы до места повреждения: "
                                        "'D:\\DOCS\\[конец файла " +
                                        std::string(file) + "]'" + cut + " Сохранены байты файла " +
                                        file + ", которые есть в его кластерах до этого места"))
        << box;
  }
  EXPECT_THAT(box, testing::HasSubstr(
                       "Не удалось прочитать часть папки: 'D:\\DOCS\\[список кластеров]'" + reason))
      << box;
  EXPECT_THAT(box, testing::Not(testing::HasSubstr("PHOTO.BIN"))) << box;
  // The exclusion page's masks leave it out before anything of it is read.
  EXPECT_THAT(box, testing::Not(testing::HasSubstr("CACHE.TMP"))) << box;
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(, CreateImageTableSectorAnswered, EverySectorAnswer(), NameOfSectorAnswer);

}  // namespace

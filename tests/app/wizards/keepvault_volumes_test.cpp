// The Keepvault made and deleted on a disk with no free room, as a user would in the wizard: the
// partitions that give or take its room are resized and moved, and every volume must stay whole,
// as the checkers see it, and fill the partition that holds it.
#include <gmock/gmock.h>

#include "app/disks/da_lists.h"
#include "app/wizards/keepvault_size_items.h"
#include "app/wizards/manage_hidden_wizard.h"
#include "app/wizards/manage_select_page.h"
#include "gui/controls/spinner.h"
#include "gui/lists/text_field.h"
#include "gui/widgets/label.h"
#include "gui/widgets/mark_buttons.h"
#include "operations/backup/boot_recovery.h"
#include "operations/model/regions.h"
#include "runtime/base/byte_reader.h"
#include "support/volumes.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using support::PartitionContent;
using support::PartitionEntry;
using support::VolumeType;
using Wizard = CvManageHiddenSubwizard;
using wizards_test::AllIn;
using wizards_test::FindIn;
using wizards_test::TextIn;

constexpr uint64_t kSectorsPerMiB = kMiB / 512;
constexpr uint8_t kKeepvaultType = 0xBC;
constexpr uint32_t kCylinder = 255 * 63;
// A volume fills its partition when less than this is left over: less than any cylinder that
// a move rounds up to, and more than the last block group of ext3 or a cluster may leave.
constexpr uint64_t kFillSlack = kSectorsPerMiB;

PartitionEntry AtMiB(uint64_t start, uint64_t size, uint8_t type, bool active = false) {
  return {start * kSectorsPerMiB, size * kSectorsPerMiB, type, active};
}

// FAT32 and NTFS as primary partitions, ext3 as a logical one, aligned to 1 MiB as today's tools
// leave them, and no free cylinder anywhere.
const std::vector<PartitionContent>& Volumes() {
  static const std::vector<PartitionContent> volumes = {
      {AtMiB(1, 100, 0x0C, true), VolumeType::kFat32, support::SeededTree(11, 30)},
      {AtMiB(101, 100, 0x07), VolumeType::kNtfs, support::FlatTree(support::SeededTree(12, 12))},
      {AtMiB(201, 120, 0x05)},
      {AtMiB(202, 119, 0x83), VolumeType::kExt3, support::SeededTree(13, 30)}};
  return volumes;
}
constexpr uint64_t kDiskBytes = 321 * kMiB;

// The sectors that a volume's own records give it.
uint64_t VolumeSectors(const support::Path& volume, VolumeType type) {
  const std::string bytes = wizards_test::Contents(volume).substr(0, 4096);
  const ConstByteSpan head(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  switch (type) {
    case VolumeType::kFat32: {
      const uint32_t small = LoadRecord<le16>(head, 0x13);
      return small != 0 ? small : uint32_t{LoadRecord<le32>(head, 0x20)};
    }
    case VolumeType::kNtfs:
      // The spare boot sector follows the sectors that the volume counts.
      return LoadRecord<le64>(head, 0x28) + 1;
    default: {
      const uint32_t blocks = LoadRecord<le32>(head, 1024 + 4);
      const uint32_t block_bytes = 1024u << LoadRecord<le32>(head, 1024 + 24);
      return uint64_t{blocks} * block_bytes / 512;
    }
  }
}

class KeepvaultVolumesTest : public wizards_test::WizardFixture<Wizard> {
 protected:
  KeepvaultVolumesTest() : WizardFixture("keepvault_volumes_") {
    // As the program's start-up sets it.
    Stelvarin::SetActivateKeepvault(Stelvarin::ActivateBootRecovery);
    machine_.AddDisk(kDiskBytes, Volumes());
    OpenUi(true);
  }
  ~KeepvaultVolumesTest() override { Stelvarin::SetActivateKeepvault({}); }

  // The radio button of a choice page whose label holds `label`, reached with the arrow keys.
  void Choose(const std::string& label) {
    const auto radios = AllIn<UiRadioButton>(wizard_.get());
    ASSERT_FALSE(radios.empty());
    FocusOn(radios.front());
    for (size_t turn = 0; turn < radios.size(); ++turn) {
      auto* radio = dynamic_cast<UiRadioButton*>(Focused());
      if (radio && radio->getText().toUtf8().find(label) != std::string::npos) {
        Press(Key::kSpace);
        return;
      }
      Press(Key::kDown);
    }
    FAIL() << "no radio " << label;
  }

  // The boot sector of a FAT32 or NTFS volume names the place of its partition and the disk's
  // geometry, and an NTFS volume's spare, in the last sector of the partition where the checkers
  // look for it, is the boot sector itself.
  static void ExpectBootSectorsNamePlace(const support::Path& volume, VolumeType type,
                                         const PartitionEntry& entry) {
    const std::string bytes = wizards_test::Contents(volume);
    const ConstByteSpan all(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const ConstByteSpan boot = all.first(512);
    EXPECT_EQ(uint32_t{LoadRecord<le32>(boot, 0x1C)}, entry.start) << "hidden sectors";
    EXPECT_EQ(uint32_t{LoadRecord<le16>(boot, 0x18)}, 63u) << "sectors per track";
    EXPECT_EQ(uint32_t{LoadRecord<le16>(boot, 0x1A)}, 255u) << "heads";
    if (type != VolumeType::kNtfs) return;
    ASSERT_EQ(bytes.size(), entry.size * 512);
    EXPECT_TRUE(bytes.compare(bytes.size() - 512, 512, bytes, 0, 512) == 0)
        << "no spare boot sector at the end of the partition";
  }

  // Each data volume in its partition, in the order of the table, and the Keepvault (when
  // `keepvault`) behind them: sound to every checker, filling its partition, with its files.
  // `unheld`, when given, receives the sectors that no partition holds.
  void ExpectSoundVolumes(bool keepvault, uint64_t* unheld = nullptr) {
    const support::Path& disk = machine_.Image(0);
    EXPECT_THAT(support::OutputOf({"env", "LC_ALL=C", "sfdisk", "-V", disk}),
                testing::HasSubstr("No errors detected"));
    const std::vector<PartitionEntry> table = DiskTable();
    const std::vector<VolumeType> types = {VolumeType::kFat32, VolumeType::kNtfs,
                                           VolumeType::kExt3};
    ASSERT_EQ(table.size(), types.size() + (keepvault ? 1 : 0)) << testing::PrintToString(table);
    size_t data = 0;
    for (const PartitionEntry& entry : table) {
      const support::Path volume = machine_.scratch().path() / "volume.img";
      support::ExtractPartition(disk, entry, volume);
      if (entry.type == kKeepvaultType) {
        EXPECT_TRUE(support::CommandSucceeds({"fsck.fat", "-n", volume.string()}));
        continue;
      }
      const VolumeType type = types.at(data);
      const PartitionContent& content = *std::ranges::find_if(
          Volumes(), [type](const PartitionContent& made) { return made.volume == type; });
      ++data;
      SCOPED_TRACE(testing::PrintToString(entry));
      if (type == VolumeType::kNtfs) {
        const support::CommandResult fixed = support::RunCommand({"ntfsfix", "-n", volume});
        EXPECT_THAT(fixed.out + fixed.err, testing::Not(testing::HasSubstr("BAD")))
            << fixed.out << fixed.err;
      }
      if (type != VolumeType::kExt3) ExpectBootSectorsNamePlace(volume, type, entry);
      const uint64_t sectors = VolumeSectors(volume, type);
      EXPECT_LE(sectors, entry.size);
      EXPECT_LT(entry.size - std::min(sectors, entry.size), kFillSlack)
          << "a volume of " << sectors << " sectors";
      EXPECT_TRUE(support::PartitionHolds(disk, entry, type, content.tree));
    }
    if (unheld) {
      *unheld = kDiskBytes / 512;
      for (const PartitionEntry& entry : table) *unheld -= entry.size;
    }
  }

  // The disk had no room that no partition held but its first MiB and the one before the logical
  // partition. The disk model counts free room only in whole cylinders, so that what lies behind
  // the last of them, which the disk's last partition held, is lost once that partition moves; and
  // the partition not chosen, of `kept` sectors, keeps its size where it moves onto a cylinder, so
  // that the rest of its last one is left: nothing more.
  static void ExpectLittleRoomLostBy(uint64_t unheld, uint64_t kept) {
    constexpr uint64_t kUnheldBefore = 2 * kSectorsPerMiB;
    constexpr uint64_t kDiskSectors = kDiskBytes / 512;
    EXPECT_LE(unheld,
              kUnheldBefore + kDiskSectors % kCylinder + 2 * 63 + kCylinder - kept % kCylinder);
  }

  // The partition of `type`, which was not chosen, has the size it had.
  void ExpectKeepsItsSize(uint8_t type) {
    const std::vector<PartitionEntry> table = DiskTable();
    const auto now = std::ranges::find(table, type, &PartitionEntry::type);
    const auto before = std::ranges::find(
        Volumes(), type, [](const PartitionContent& content) { return content.entry.type; });
    ASSERT_NE(now, table.end());
    EXPECT_EQ(now->size, before->entry.size) << testing::PrintToString(table);
  }

  // The browser's item of the data partition that holds `type`.
  std::unique_ptr<CvBrowserItem> PartitionItem(resizer::FsType type) {
    CvDaBrowser& browser = *wizard_->partitionBrowser();
    std::unique_ptr<CvBrowserItem> found;
    std::function<void(const CvBrowserItem*, int)> walk = [&](const CvBrowserItem* parent,
                                                              int depth) {
      for (auto child = browser.createIterator(parent); child && child->isValid(); child->next()) {
        const auto partition =
            Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*child->current()));
        // The Keepvault, FAT32 too, is not among the rows of the deletion's page.
        if (partition && partition->GetFileSystem() == type && !partition->IsKeepvault()) {
          found = child->current()->clone();
        }
        if (depth < 3 && child->current()->isContainer()) walk(child->current(), depth + 1);
      }
    };
    walk(nullptr, 0);
    return found;
  }
  CvDaPartitionList* Table() { return FindIn<CvDaPartitionList>(wizard_.get()); }
  // Space on the row, which the arrows have reached.
  void TickWithSpace(resizer::FsType type) {
    const auto item = PartitionItem(type);
    ASSERT_TRUE(item);
    CvDaPartitionList* table = Table();
    ASSERT_NE(table, nullptr);
    FocusOn(table);
    wizard_->partitionBrowser()->setCurrentItem(item.get(), true);
    Settle();
    Press(Key::kSpace);
  }
  // A click on the row, with Ctrl held.
  void TickWithControlClick(resizer::FsType type) {
    const auto item = PartitionItem(type);
    ASSERT_TRUE(item);
    CvDaPartitionList* table = Table();
    ASSERT_NE(table, nullptr);
    CvTerminal* row = table->nodeOfItem(item.get());
    ASSERT_NE(row, nullptr);
    ui_->KeyDown(Key::kLeftControl);
    ui_->Click(*table, row->toWindow({row->getWidth() / 2, row->getHeight() / 2}));
    ui_->KeyUp(Key::kLeftControl);
    Settle();
  }
  wizards_test::TraceRecorder traces_;

  // The summary's markup, the quotes of the names from the disk left out.
  std::string SummaryText() {
    std::u16string text(wizard_->summaryText().view());
    std::erase(text, u'\uF800');
    return UiString(text).toUtf8();
  }

  std::vector<resizer::FsType> Ticked() {
    std::vector<resizer::FsType> ticked;
    for (const auto& item :
         wizard_->partitionBrowser()->markSet(CvBrowser::MARK_CHECKED).members()) {
      const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*item));
      if (partition) ticked.push_back(partition->GetFileSystem());
    }
    std::ranges::sort(ticked);
    return ticked;
  }
  std::string Available() {
    auto* page = dynamic_cast<CvManageSelectPage*>(wizard_->currentPage());
    return page ? page->availableLabel()->getText().toUtf8() : "no page";
  }
  // What a ticked partition adds to the room: what lies beyond its used space and a tenth more.
  double Spare(resizer::FsType type) {
    const auto partition =
        Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*PartitionItem(type)));
    const double size = partition->GetSizeBytes();
    const double reserve = (size - partition->GetFreeBytes()) * 1.1;
    return size > reserve ? size - reserve : 0;
  }
  static std::string SizeText(double bytes) {
    return Processor::String(DaProcessor::FormatSize(bytes)).ToUtf8();
  }
  // From the start to the summary of a new Keepvault of `size` that the partitions ticked by
  // `tick` make room for.
  void PlanCreation(const std::function<void()>& tick, const std::u16string& size) {
    Start(std::make_unique<CvManageHiddenWizard>(ui_->shell()));
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
    tick();
    ASSERT_TRUE(EnterThrough({Wizard::kSizePage}));
    TypeSize(size);
    ASSERT_TRUE(EnterThrough({Wizard::kNewPasswordPage, Wizard::kActivationPage}));
    Choose("Не активировать");
    ASSERT_TRUE(EnterThrough({kSummaryPage})) << traces_.text();
  }
  // From the start to the summary of the deletion, its room given to the partition of `type`.
  void PlanDeletion(resizer::FsType type) {
    Start(std::make_unique<CvManageHiddenWizard>(ui_->shell()));
    ASSERT_TRUE(EnterThrough({Wizard::kChangeOrDeletePage}));
    Choose("далить");
    ASSERT_TRUE(EnterThrough({Wizard::kDeletePartitionsPage}));
    TickWithSpace(type);
    Shot("delete_partitions");
    ASSERT_TRUE(EnterThrough({kSummaryPage}));
  }
};

TEST_F(KeepvaultVolumesTest, MadeFromOnePartitionAndDeletedEveryVolumeStaysWholeAndFillsItsPlace) {
  ASSERT_NO_FATAL_FAILURE(PlanCreation([&] { TickWithSpace(resizer::FsType::kNtfs); }, u"40 Mb"));
  Shot("create_one_summary");
  // The summary tells what becomes of each partition: the one chosen gives the room, the one
  // behind it only moves, onto a cylinder, and keeps its size.
  const std::string summary = SummaryText();
  EXPECT_THAT(summary, testing::HasSubstr("Изменения разделов:"));
  EXPECT_THAT(summary, testing::ContainsRegex("NTFS \\(D:\\): уменьшится с 100 Мб до [0-9,]+ Мб"));
  EXPECT_THAT(summary,
              testing::ContainsRegex("Ext3 \\(E:\\): переместится на [0-9,]+ Мб к началу диска<"));
  EXPECT_THAT(summary, testing::ContainsRegex("Keepvault Corvane: новый раздел, [0-9,]+ Мб"));
  EXPECT_THAT(summary, testing::Not(testing::HasSubstr("FAT32")));
  ASSERT_EQ(Proceed(), "Keepvault Corvane успешно создана.");
  uint64_t made = 0;
  ExpectSoundVolumes(true, &made);
  ExpectKeepsItsSize(0x83);
  ExpectLittleRoomLostBy(made, Volumes().at(3).entry.size);
  // The NTFS volume shrinks where it begins, on no cylinder: it does not move to the next one, and
  // the summary tells no move.
  const auto ntfs_start_now = [&] {
    const std::vector<PartitionEntry> table = DiskTable();
    return std::ranges::find(table, uint8_t{0x07}, &PartitionEntry::type)->start;
  };
  const uint64_t ntfs_start = ntfs_start_now();
  EXPECT_EQ(ntfs_start, Volumes().at(1).entry.start);
  EXPECT_THAT(summary, testing::ContainsRegex("NTFS \\(D:\\): уменьшится с 100 Мб до [0-9,]+ Мб<"));

  ASSERT_NO_FATAL_FAILURE(PlanDeletion(resizer::FsType::kNtfs));
  Shot("delete_summary");
  // It takes the room behind it and stays where it begins; the ext3 volume behind it, which moved
  // onto the grid of its blocks, moves again whole, neither larger nor smaller.
  EXPECT_THAT(SummaryText(),
              testing::ContainsRegex("NTFS \\(D:\\): увеличится с [0-9,]+ Мб до [0-9,]+ Мб<"));
  EXPECT_THAT(SummaryText(),
              testing::ContainsRegex("Ext3 \\(E:\\): переместится на [0-9,]+ Мб к концу диска<"));
  EXPECT_THAT(SummaryText(), testing::ContainsRegex("Keepvault Corvane: удаляется, [0-9,]+ Мб"));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно удалена.");
  uint64_t deleted = 0;
  ExpectSoundVolumes(false, &deleted);
  ExpectKeepsItsSize(0x83);
  EXPECT_EQ(ntfs_start_now(), ntfs_start);
  // The Keepvault's whole room went to the partition chosen.
  EXPECT_LE(deleted, made);
}

TEST_F(KeepvaultVolumesTest, MadeFromTwoPartitionsAndDeletedEveryVolumeStaysWholeAndFillsItsPlace) {
  ASSERT_NO_FATAL_FAILURE(PlanCreation(
      [&] {
        using resizer::FsType;
        // Less than a cylinder is free, which the line does not count.
        EXPECT_EQ(Available(), SizeText(0));
        TickWithSpace(FsType::kFat32);
        EXPECT_EQ(Ticked(), std::vector{FsType::kFat32});
        EXPECT_EQ(Available(), SizeText(Spare(FsType::kFat32)));
        TickWithControlClick(FsType::kExt3);
        EXPECT_EQ(Ticked(), (std::vector{FsType::kExt3, FsType::kFat32}));
        EXPECT_EQ(Available(), SizeText(Spare(FsType::kFat32) + Spare(FsType::kExt3)));
        // Space again takes the tick away, and gives it back.
        TickWithSpace(FsType::kExt3);
        EXPECT_EQ(Ticked(), std::vector{FsType::kFat32});
        TickWithSpace(FsType::kExt3);
        EXPECT_EQ(Ticked(), (std::vector{FsType::kExt3, FsType::kFat32}));
        Shot("two_partitions");
      },
      u"60 Mb"));
  Shot("create_two_summary");
  // Both ticked partitions give room; the NTFS one between them only moves, onto a cylinder, and
  // keeps its size.
  const std::string summary = SummaryText();
  EXPECT_THAT(summary, testing::ContainsRegex("FAT32 \\(C:\\): уменьшится с 100 Мб до [0-9,]+ Мб"));
  EXPECT_THAT(summary, testing::ContainsRegex("Ext3 \\(E:\\): уменьшится с 119 Мб до [0-9,]+ Мб"));
  EXPECT_THAT(summary,
              testing::ContainsRegex("NTFS \\(D:\\): переместится на [0-9,]+ Мб к началу диска<"));
  EXPECT_THAT(summary, testing::ContainsRegex("Keepvault Corvane: новый раздел, [0-9,]+ Мб"));
  ASSERT_EQ(Proceed(), "Keepvault Corvane успешно создана.");
  uint64_t made = 0;
  ExpectSoundVolumes(true, &made);
  ExpectKeepsItsSize(0x07);
  ExpectLittleRoomLostBy(made, Volumes().at(1).entry.size);

  ASSERT_NO_FATAL_FAILURE(PlanDeletion(resizer::FsType::kExt3));
  EXPECT_THAT(SummaryText(),
              testing::ContainsRegex("Ext3 \\(E:\\): увеличится с [0-9,]+ Мб до [0-9,]+ Мб"));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно удалена.");
  uint64_t deleted = 0;
  ExpectSoundVolumes(false, &deleted);
  ExpectKeepsItsSize(0x07);
  // The Keepvault's whole room went to the partition chosen.
  EXPECT_LE(deleted, made);
}

// Made from FAT32 and NTFS, the Keepvault gives its room back to both, though NTFS moved onto
// the grid of its clusters and begins a few sectors off where the plan first put it.
TEST_F(KeepvaultVolumesTest, MadeFromTwoPartitionsAndDeletedTheRoomGoesBackToBoth) {
  using resizer::FsType;
  ASSERT_NO_FATAL_FAILURE(PlanCreation(
      [&] {
        TickWithSpace(FsType::kFat32);
        TickWithControlClick(FsType::kNtfs);
      },
      u"60 Mb"));
  ASSERT_EQ(Proceed(), "Keepvault Corvane успешно создана.");
  uint64_t made = 0;
  ExpectSoundVolumes(true, &made);

  Start(std::make_unique<CvManageHiddenWizard>(ui_->shell()));
  ASSERT_TRUE(EnterThrough({Wizard::kChangeOrDeletePage}));
  Choose("далить");
  ASSERT_TRUE(EnterThrough({Wizard::kDeletePartitionsPage}));
  TickWithSpace(FsType::kNtfs);
  TickWithControlClick(FsType::kFat32);
  ASSERT_EQ(Ticked(), (std::vector{FsType::kNtfs, FsType::kFat32}));
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("delete_both_summary");
  EXPECT_THAT(SummaryText(),
              testing::ContainsRegex("FAT32 \\(C:\\): увеличится с [0-9,]+ Мб до [0-9,]+ Мб"));
  EXPECT_THAT(SummaryText(),
              testing::ContainsRegex("NTFS \\(D:\\): увеличится с [0-9,]+ Мб до [0-9,]+ Мб"));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно удалена.");
  uint64_t deleted = 0;
  ExpectSoundVolumes(false, &deleted);
  ExpectKeepsItsSize(0x83);
  EXPECT_LE(deleted, made);
}

// On the full disk nothing is made of the free space alone: Enter with no partition ticked says
// that only ticked ones give room, and the page stays until one is.
TEST_F(KeepvaultVolumesTest, WithNothingTickedOnAFullDiskTheBoxSaysToTickPartitions) {
  Start(std::make_unique<CvManageHiddenWizard>(ui_->shell()));
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
  const std::string said = EnterWithBox("nothing_ticked_box");
  EXPECT_THAT(said, testing::HasSubstr("не может создать Keepvault Corvane на выбранном диске."));
  EXPECT_THAT(said, testing::HasSubstr("Ни один раздел не отмечен. Если свободного места на диске "
                                       "не хватает, отметьте разделы, которые уступят его "
                                       "Keepvault Corvane."));
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
  TickWithSpace(resizer::FsType::kNtfs);
  Shot("nothing_ticked_then_one");
  Next();
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kSizePage);
}

}  // namespace

#include "framework/object/appearance.h"
#include "operations/engine_fixture.h"
#include "operations/model/browser.h"
#include "operations/model/bus.h"
#include "operations/model/object_texts.h"
#include "operations/model/view_numbers.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"

namespace DaProcessor {
namespace {

using Processor::TreeRelation;
using resizer::FsType;
using testing::ElementsAre;
using testing::HasSubstr;
using Items = std::vector<AutoRef<BrowserItem>>;

Items ChildrenOf(const AutoRef<Processor::Interface>& parent) {
  Items items;
  const auto parent_item = Query<Processor::BrowserItem>(parent);
  for (auto it = MakeRef<DaBrowser>()->CreateChildIterator(parent_item.get()); it->IsValid();
       it->Next()) {
    items.push_back(Query<BrowserItem>(it->GetCurrentItem()));
  }
  return items;
}

std::vector<HolderType> TypesOf(const Items& items) {
  std::vector<HolderType> types;
  for (const auto& item : items) types.push_back(item->GetTypeCode());
  return types;
}

class DiskModel : public EngineFixture {
 protected:
  DiskModel() {
    PartitionEntry system = Cylinders(0, 4, 0x06);
    system.active = true;
    machine_.AddDisk(20 * kCylinderBytes, {{system, VolumeType::kFat16, {}, {"-n", "SYSTEM"}},
                                           {Cylinders(4, 8, 0x05)},
                                           {Cylinders(4, 3, 0x83, true), VolumeType::kExt2}});
    machine_.AddDisk(10 * kCylinderBytes,
                     {{Cylinders(0, 4, 0x06), VolumeType::kFat16},
                      {Cylinders(4, 6, 0xBC), VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
    machine_.AddBlankDisk(10 * kCylinderBytes);
    support::OutputOf({"sgdisk", "-n", "1:2048:+8M", machine_.Image(2)});
    OpenEngine();
  }
};

TEST_F(DiskModel, BrowsesDisksAndRegionsWithoutATrace) {
  using enum HolderType;
  const Recording recording;
  da_api_set(DaId::id, IdOf(1, 2));
  const uint32_t history = da_api_get(DaId::history_len);

  const Items disks = ChildrenOf(nullptr);
  ASSERT_THAT(TypesOf(disks), ElementsAre(kDisk, kDisk, kGptDisk));
  const Items regions = ChildrenOf(disks[0]);
  EXPECT_THAT(TypesOf(regions),
              ElementsAre(kMbr, kPrimaryPartition, kTable, kLogicalPartition, kFreeSpace));
  EXPECT_THAT(TypesOf(ChildrenOf(regions.back())), ElementsAre(kFreeSpace));
  EXPECT_EQ(TextOf(ChildrenOf(disks[2]).back(), kColumnName), "Таблица разделов GUID");

  EXPECT_EQ(disks[0]->GetRelation(regions[1].get()), TreeRelation::kContainsOther);
  EXPECT_EQ(disks[1]->GetRelation(regions[1].get()), TreeRelation::kUnrelated);
  for (const auto& one : regions) {
    for (const auto& other : regions) EXPECT_EQ(one->IsSame(other->Clone().get()), one == other);
  }

  EXPECT_EQ(da_api_get(DaId::id), IdOf(1, 2));
  EXPECT_EQ(da_api_get(DaId::sort_disk), 0);
  EXPECT_EQ(da_api_get(DaId::history_len), history);
  EXPECT_EQ(da_api_get(DaId::stack_len), 2);
}

TEST_F(DiskModel, ShowsColumns) {
  const AutoRef<Holder> disk = FindDiskByNumber(1);
  const AutoRef<Holder> system = PartitionAt(0, 1);
  const AutoRef<Holder> logical = PartitionAt(0, 5);
  const AutoRef<Holder> keepvault = PartitionAt(1, 2);
  const struct {
    AutoRef<Holder> object;
    Column column;
    std::string text;
  } cases[] = {
      {CreateComputerObject(), kColumnName, "Мой компьютер"},
      {disk, kColumnName, "Диск 1"},
      {disk, kColumnSize, "156.9 Мб"},
      {disk, kColumnPartitioning, "-"},
      {system, kColumnName, "SYSTEM (C:)"},
      {system, kColumnType, "FAT16"},
      {system, kColumnTypeByte, "6h"},
      {system, kColumnAttributes, "Осн.,Акт."},
      {system, kColumnFreePercent, "99"},
      {system, kColumnUsedPercent, "<1"},
      {system, kColumnFirstSector, "63"},
      {system, kColumnLastSector, "64,259"},
      {system, kColumnFirmwareNameChange, "d(0)p(1)"},
      {logical, kColumnFileSystem, "Ext2"},
      {logical, kColumnNumber, "5"},
      {logical, kColumnAttributes, ""},
      {keepvault, kColumnName, "Keepvault Corvane"},
      {keepvault, kColumnTypeByte, "0BCh"},
      {keepvault, kColumnLetter, "-"},
  };
  for (const auto& [object, column, text] : cases)
    EXPECT_EQ(TextOf(object, column), text) << column;

  EXPECT_EQ(Query<Disk>(disk)->GetSectorCount(), 20 * kCylinder);
  EXPECT_EQ(Query<Processor::IconInterface>(system)->GetIcon(kIconModeUsual), kIconActivePrimary);
  EXPECT_EQ(Query<Processor::IconInterface>(keepvault)->GetIcon(kIconModeUsual), kIconKeepvault);
  EXPECT_EQ(Query<Processor::ColorInterface>(logical)->GetColor(), kColorLogical);
  EXPECT_EQ(ObjectDisplayText(IdOf(1, 2)), u"2-2");
  for (const auto& partition : {system, keepvault}) {
    partition->Select();
    EXPECT_EQ(Query<Partition>(partition)->CanBrowseFiles(), partition == system);
  }
}

TEST_F(DiskModel, FindsObjectsWhateverIsSelected) {
  ChildrenOf(FindDiskByNumber(1)).back()->Select();
  const auto id_of = [](const AutoRef<Holder>& found) { return Query<Partition>(found)->GetId(); };

  EXPECT_EQ(id_of(FindHolderByLetter(u'd')), IdOf(1, 1));
  EXPECT_EQ(id_of(FindPartitionByLabel("CORVANE KV")), IdOf(1, 2));
  EXPECT_EQ(id_of(FindHolderByStrId(PartitionAt(0, 5)->GetStrId())), IdOf(0, 5));
  EXPECT_EQ(Query<Disk>(FindHolderByStrId(DaGetStrId(*FindDiskByNumber(2))))->GetNumber(), 2);

  EXPECT_FALSE(FindHolderByLetter(u'Q'));
  EXPECT_FALSE(FindHolderByLetter(0));
  EXPECT_FALSE(FindPartitionByLabel("CORVANE"));
  EXPECT_FALSE(FindHolderByStrId("\\local\\hd_sign(0BADBEEF)"));
  EXPECT_FALSE(FindDiskByNumber(0));
  EXPECT_FALSE(FindDiskByNumber(4));
}

TEST_F(DiskModel, OnlyACloneSeesAChange) {
  const auto partition = Query<BrowserItem>(PartitionAt(0, 1));
  PlanLabel(IdOf(0, 1), u"NEW");
  const auto clone = partition->Clone();
  EXPECT_EQ(TextOf(partition, kColumnLabel), "SYSTEM");
  EXPECT_EQ(TextOf(clone, kColumnLabel), "NEW");
  EXPECT_FALSE(partition->IsSame(clone.get()));
}

// A FAT of 12 bits is called so wherever its partition's columns name the file system.
class Fat12Disk : public EngineFixture {
 protected:
  Fat12Disk() {
    machine_.AddDisk(4 * kCylinderBytes, {{Cylinders(0, 1, 0x01), VolumeType::kFat12}});
    OpenEngine();
  }
};

TEST_F(Fat12Disk, ItsColumnsSayFat12) {
  const AutoRef<Holder> partition = PartitionAt(0, 1);
  for (const Column column : {kColumnType, kColumnFileSystem}) {
    EXPECT_EQ(TextOf(partition, column), "FAT12") << column;
  }
  EXPECT_THAT(TextOf(partition, kColumnName), testing::Not(HasSubstr("FAT16")));
}

// An ext3 of 256-byte inodes is sound, yet imaged sector by sector as it is; an ext3 whose first
// group puts its block bitmap beyond the end of the volume is damaged, as its check finds.
class Ext3Marks : public EngineFixture {
 protected:
  Ext3Marks() {
    machine_.AddDisk(10 * kCylinderBytes, {{kSound, VolumeType::kExt3, {}, {"-I", "256"}},
                                           {kDamaged, VolumeType::kExt3, {}, {"-b", "1024"}}});
    const support::Path volume = scratch_.path() / "sound.img";
    support::ExtractPartition(machine_.Image(0), kSound, volume);
    EXPECT_TRUE(support::CommandSucceeds({"e2fsck", "-fn", volume}));
    // A volume whose root folder's inode is cleared: damage that no copy of a record mends.
    support::EditExtPartition(machine_.Image(0), kDamaged, "clri <2>\n");
    OpenEngine();
    for (const uint32_t number : {1u, 2u}) {
      da_api_set(DaId::id, IdOf(0, number));
      da_api_set(DaId::check);
    }
  }

  static inline const PartitionEntry kSound = Cylinders(0, 4, 0x83);
  static inline const PartitionEntry kDamaged = Cylinders(4, 4, 0x83);
  support::ScratchDir scratch_;
};

TEST_F(Ext3Marks, OnlyTheDamagedVolumeIsMarked) {
  for (const auto& [number, damaged] : {std::pair{1u, false}, std::pair{2u, true}}) {
    const auto partition = Query<Partition>(PartitionAt(0, number));
    ASSERT_TRUE(partition) << number;
    EXPECT_NE(partition->GetFsError(), 0u) << number;  // both are imaged sector by sector
    EXPECT_EQ(partition->IsDamaged(), damaged) << number;
    const auto icons = Query<Processor::IconInterface>(PartitionAt(0, number));
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->GetIcon(kIconModeState) == kIconError, damaged) << number;
    EXPECT_EQ(icons->GetOverlayIcon() == kOverlayError, damaged) << number;
  }
}

TEST(ObjectTexts, NameFileSystemsWithTheirPartitionTypes) {
  EXPECT_EQ(FileSystemText(0x0C, FsType::kFat32), u"FAT32 (LBA)");
  EXPECT_EQ(FileSystemText(0xBC, FsType::kFat32), u"FAT32");
  EXPECT_THAT(FileSystemText(0x0C, FsType::kNtfs).ToUtf8(),
              HasSubstr("Файл. сист.: NTFS Раздел: 0xC ("));
  EXPECT_THAT(FileSystemText(0x07, FsType::kNone).ToUtf8(), HasSubstr("Файл. сист.: Нет"));
  EXPECT_EQ(FileSystemText(0xA5, FsType::kNone), PartitionTypeText(0xA5));
}

TEST(ObjectTexts, NamePlacesOnABus) {
  EXPECT_EQ((BusAddress{BusType::kIde, 0, 1, 0}.LinuxDeviceName()), u"hdc");
  EXPECT_EQ((BusAddress{BusType::kIde, 1, 0, 0}.LinuxDeviceName()), u"hd?");
  EXPECT_EQ(BusAddress{BusType::kScsi}.LinuxDeviceName(), u"sd?");
  EXPECT_EQ((BusAddress{BusType::kIde, 1, 1, 1}.PositionText()), u"(1) Вторичный Ведомый");
}

}  // namespace
}  // namespace DaProcessor

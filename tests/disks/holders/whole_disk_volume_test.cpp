// Which sector 0 is the boot sector of a volume that fills its disk, and which an MBR: a boot
// sector's bytes where entries lie are often zeros and sometimes look like entries, and an MBR's
// code may begin as a boot sector does.
#include "disks/holders/whole_disk_volume.h"

#include <cstring>

#include "support/command.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace disks {
namespace {

constexpr uint64_t kDiskSectors = 16384;  // 8 MiB

enum class Format { kFat12, kExt2, kBlank };

struct SectorZeroCase {
  const char* name;
  Format format;
  uint64_t volume_sectors;  // As the volume was made; the disk has kDiskSectors.
  // Entries put where a table's lie: none, a sound table, one that runs past the disk, a table
  // whose second entry is unsound (its status byte) beside a first that leads to a volume or to
  // none, or a GPT's protective entry.
  enum class Entries {
    kAsMade,
    kSound,
    kPastTheDisk,
    kOneUnsound,
    kOneUnsoundBesideNoVolume,
    kEveryStatusBad,
    kProtective
  } entries;
  bool holds_volume;
};

void PrintTo(const SectorZeroCase& sector_zero, std::ostream* out) { *out << sector_zero.name; }

Bytes MakeDisk(const SectorZeroCase& sector_zero) {
  const support::ScratchDir folder;
  const support::Path volume = folder / "volume";
  support::MakeSparseFile(volume, sector_zero.volume_sectors * kDefaultSectorSize);
  if (sector_zero.format == Format::kFat12) {
    support::OutputOf({"mkfs.fat", "-F", "12", volume});
  } else if (sector_zero.format == Format::kExt2) {
    support::OutputOf({"mke2fs", "-qF", "-t", "ext2", volume});
  }
  Bytes disk = support::ReadFile(volume);
  disk.resize(kDiskSectors * kDefaultSectorSize);

  TableSector sector;
  std::memcpy(&sector, disk.data(), sizeof(sector));
  using enum SectorZeroCase::Entries;
  if (sector_zero.entries == kSound) {
    sector.entries[0] = {
        .status = PartitionEntry::kActive, .type = 0x06, .first_sector = 63, .sector_count = 8000};
    sector.entries[1] = {.type = 0x83, .first_sector = 8192, .sector_count = 8192};
    sector.magic = TableSector::kMagic;
  } else if (sector_zero.entries == kPastTheDisk) {
    sector.entries[0] = {.status = PartitionEntry::kActive,
                         .type = 0x06,
                         .first_sector = 63,
                         .sector_count = 0x40000000};
  } else if (sector_zero.entries == kOneUnsound ||
             sector_zero.entries == kOneUnsoundBesideNoVolume ||
             sector_zero.entries == kEveryStatusBad) {
    // The first partition is another volume, whose boot sector the volume's own stands for.
    constexpr uint32_t kFirst = 8192;
    if (sector_zero.entries != kOneUnsoundBesideNoVolume) {
      std::memcpy(disk.data() + kFirst * kDefaultSectorSize, disk.data(), kDefaultSectorSize);
    }
    sector.entries[0] = {.status = uint8_t(sector_zero.entries == kEveryStatusBad ? 0xC4 : 0),
                         .type = 0x06,
                         .first_sector = kFirst,
                         .sector_count = 4096};
    sector.entries[1] = {.status = 0x01, .type = 0x06, .first_sector = 12288, .sector_count = 4096};
    sector.magic = TableSector::kMagic;
  } else if (sector_zero.entries == kProtective) {
    sector.entries[0] = {.type = 0xEE, .first_sector = 1, .sector_count = 0xFFFFFFFF};
  }
  std::memcpy(disk.data(), &sector, sizeof(sector));
  return disk;
}

class SectorZero : public testing::TestWithParam<SectorZeroCase> {};

TEST_P(SectorZero, IsAWholeDiskVolumeOnlyWhereItsFieldsSaySo) {
  support::MemoryDisk disk(MakeDisk(GetParam()));
  TableSector sector;
  std::memcpy(&sector, disk.bytes.data(), sizeof(sector));
  EXPECT_EQ(HoldsWholeDiskVolume(disk, sector), GetParam().holds_volume);
}

using enum SectorZeroCase::Entries;
INSTANTIATE_TEST_SUITE_P(
    Cases, SectorZero,
    testing::Values(
        SectorZeroCase{"FatFillingTheDisk", Format::kFat12, kDiskSectors, kAsMade, true},
        SectorZeroCase{"FatSmallerThanTheDisk", Format::kFat12, kDiskSectors / 2, kAsMade, true},
        SectorZeroCase{"FatWithAnEntryPastTheDisk", Format::kFat12, kDiskSectors / 2, kPastTheDisk,
                       true},
        // The code of an MBR that begins as a boot sector does, before a sound table.
        SectorZeroCase{"MbrWithABootSectorsStart", Format::kFat12, kDiskSectors / 2, kSound, false},
        // A table written over a disk formatted whole keeps the old boot sector around it: the
        // table is what the disk holds now, whatever the old fields say.
        SectorZeroCase{"FatFillingTheDiskBeforeSoundEntries", Format::kFat12, kDiskSectors, kSound,
                       false},
        // A volume cut short, as its image written onto a smaller disk, is still the disk's.
        SectorZeroCase{"FatLargerThanTheDisk", Format::kFat12, 2 * kDiskSectors, kAsMade, true},
        // A table written over a disk formatted whole, whose second entry is unsound: the first
        // leads to a volume, and the table stays; where it leads to none, it may be boot code.
        SectorZeroCase{"FatBeforeATableWithOneUnsoundEntry", Format::kFat12, kDiskSectors,
                       kOneUnsound, false},
        SectorZeroCase{"FatBeforeUnsoundEntriesOfNoVolume", Format::kFat12, kDiskSectors,
                       kOneUnsoundBesideNoVolume, true},
        // Every status byte flipped: the table's reader asks none of them, and the entry that
        // leads to a volume still keeps the table.
        SectorZeroCase{"FatBeforeATableWhoseEveryStatusIsBad", Format::kFat12, kDiskSectors,
                       kEveryStatusBad, false},
        // A GPT's protective entry, whatever it counts, leaves no volume in sector 0.
        SectorZeroCase{"FatBeforeAProtectiveEntry", Format::kFat12, kDiskSectors, kProtective,
                       false},
        SectorZeroCase{"Ext2FillingTheDisk", Format::kExt2, kDiskSectors, kAsMade, true},
        SectorZeroCase{"Ext2BehindATable", Format::kExt2, kDiskSectors, kSound, false},
        SectorZeroCase{"Ext2LargerThanTheDisk", Format::kExt2, 2 * kDiskSectors, kAsMade, true},
        SectorZeroCase{"Blank", Format::kBlank, kDiskSectors, kAsMade, false},
        SectorZeroCase{"BlankWithATable", Format::kBlank, kDiskSectors, kSound, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A GPT written over a disk formatted whole, by a tool that put no protective entry in sector 0:
// the old boot sector stays there, and the header in sector 1 tells the table.
TEST(SectorZeroBeforeAGptHeader, IsNoWholeDiskVolume) {
  Bytes bytes = MakeDisk({"FatFillingTheDisk", Format::kFat12, kDiskSectors, kAsMade, true});
  support::MemoryDisk sound(bytes);
  TableSector sector;
  std::memcpy(&sector, bytes.data(), sizeof(sector));
  ASSERT_TRUE(HoldsWholeDiskVolume(sound, sector));
  constexpr std::string_view kHeader = "EFI PART";
  std::copy(kHeader.begin(), kHeader.end(), bytes.begin() + kDefaultSectorSize);
  support::MemoryDisk gpt(std::move(bytes));
  EXPECT_FALSE(HoldsWholeDiskVolume(gpt, sector));
}

// Random bytes, as a disk of garbage holds, are no volume.
TEST(SectorZeroOfRandomBytes, IsNoWholeDiskVolume) {
  uint64_t state = 0x9E3779B97F4A7C15;
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(16 * kDefaultSectorSize);
    for (uint8_t& byte : bytes) {
      state = state * 6364136223846793005 + 1442695040888963407;
      byte = static_cast<uint8_t>(state >> 56);
    }
    support::MemoryDisk disk(std::move(bytes));
    TableSector sector;
    std::memcpy(&sector, disk.bytes.data(), sizeof(sector));
    ASSERT_FALSE(HoldsWholeDiskVolume(disk, sector)) << round;
  }
}

}  // namespace
}  // namespace disks

#include "disks/holders/whole_disk_volume.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "files/ext2_format/records.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/bytes.h"

namespace disks {
namespace {

// The fields of a FAT boot sector that give the volume's size, and NTFS's in their place.
struct FatBootFields {
  static constexpr size_t kOffset = 0x0E;
  le16 reserved_sectors;
  uint8_t fat_count;
  le16 root_entries;
  le16 small_total;
  uint8_t media;
  le16 fat_sectors;
  le16 track_sectors;
  le16 heads;
  le32 hidden_sectors;
  le32 large_total;
};
static_assert(sizeof(FatBootFields) == 22);

struct NtfsBootFields {
  static constexpr size_t kOffset = 0x03;
  static constexpr char kName[8] = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
  char name[8];
  uint8_t unused[0x1D];
  le64 total_sectors;
};
static_assert(sizeof(NtfsBootFields) == 45);

// The ext2 superblock lies 1024 bytes into the volume, in its sectors 2 and 3.
constexpr uint32_t kExt2SuperblockSector = 2;
constexpr uint32_t kExt2LargestBlockShift = 6;  // Blocks of 64 KiB.

bool FillsDisk(uint64_t volume_sectors, uint64_t disk_sectors) {
  // NTFS keeps its boot sector's copy in the sector behind the volume.
  return volume_sectors == disk_sectors || volume_sectors + 1 == disk_sectors;
}

bool HoldsExt2(Fdisk::SimpleDisk& disk) {
  using ext2_format::Superblock;
  constexpr uint64_t kSectors = sizeof(Superblock) / kDefaultSectorSize;
  if (disk.sector_size() != kDefaultSectorSize ||
      disk.sector_count() < kExt2SuperblockSector + kSectors) {
    return false;
  }
  std::vector<uint8_t> bytes(sizeof(Superblock));
  if (disk.Read(kExt2SuperblockSector, bytes)) return false;
  const auto super = LoadRecord<Superblock>(bytes);
  if (super.magic != Superblock::kMagic || super.blocks == 0) return false;
  if (super.log_block_size > kExt2LargestBlockShift) return false;
  const uint32_t block_size = 1024u << super.log_block_size;
  // The superblock lies in block 1 of 1 KiB blocks, and in block 0 of larger ones.
  if (super.first_data_block != (block_size == 1024 ? 1u : 0u)) return false;
  const uint64_t volume_bytes = uint64_t{super.blocks} * block_size;
  return volume_bytes <= disk.sector_count() * kDefaultSectorSize;
}

}  // namespace

uint64_t BootSectorVolumeSize(const TableSector& sector) {
  if (!StartsLikeVolume(sector)) return 0;
  const ConstByteSpan bytes = BytesOf(sector);
  const auto ntfs = LoadRecord<NtfsBootFields>(bytes, NtfsBootFields::kOffset);
  if (std::memcmp(ntfs.name, NtfsBootFields::kName, sizeof(ntfs.name)) == 0) {
    return ntfs.total_sectors;
  }
  const auto fat = LoadRecord<FatBootFields>(bytes, FatBootFields::kOffset);
  if (fat.reserved_sectors == 0 || fat.fat_count == 0) return 0;
  return fat.small_total != 0 ? fat.small_total.value() : fat.large_total.value();
}

bool HasConsistentEntries(const TableSector& sector, uint64_t disk_sectors) {
  std::vector<std::pair<uint64_t, uint64_t>> used;
  for (const PartitionEntry& entry : sector.entries) {
    if (!entry.IsUsed()) continue;
    if ((entry.status & ~PartitionEntry::kActive) != 0) return false;
    if (entry.first_sector == 0 || entry.sector_count == 0) return false;
    if (!RangeFits(entry.first_sector, entry.sector_count, disk_sectors)) return false;
    used.emplace_back(entry.first_sector, uint64_t{entry.first_sector} + entry.sector_count);
  }
  std::ranges::sort(used);
  for (size_t i = 1; i < used.size(); ++i) {
    if (used[i].first < used[i - 1].second) return false;
  }
  return !used.empty();
}

bool HoldsWholeDiskVolume(Fdisk::SimpleDisk& disk, const TableSector& sector_zero) {
  const uint64_t disk_sectors = disk.sector_count();
  if (const uint64_t volume = BootSectorVolumeSize(sector_zero); volume != 0) {
    if (volume > disk_sectors) return false;
    return !HasConsistentEntries(sector_zero, disk_sectors) || FillsDisk(volume, disk_sectors);
  }
  return !HoldsPartitionTable(sector_zero) && HoldsExt2(disk);
}

}  // namespace disks

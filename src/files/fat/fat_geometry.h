// Where things lie on a FAT volume, as its boot sector tells.

#pragma once

#include <cstdint>
#include <optional>

#include "files/fat/fat_format.h"

namespace fat {

enum class FatType { kFat12 = 12, kFat16 = 16, kFat32 = 32 };

struct Geometry {
  FatType type = FatType::kFat12;
  uint32_t sector_size = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t cluster_count = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fs_info_sector = 0;  // 0 when there is none.
  // The copy of the boot sector that the volume was read by, where its own was lost; 0 if none.
  uint32_t boot_copy_sector = 0;
  // The table size that the boot sector gave where the copy was read for it alone; 0 if none.
  uint32_t fat_sectors_given = 0;
  // The count of sectors that the boot sector gave, past its partition, where the copy was read
  // for it alone; 0 if none.
  uint32_t sectors_given = 0;
  // Whether the boot sector that the copy stands in for was read, and describes no volume.
  bool boot_sector_damaged = false;
  // A field of the boot sector that its checker passes over, which the volume was read without:
  // a first byte that is no jump, or on FAT12/16 a 32-bit sector count beside the 16-bit one that
  // it reads.
  bool jump_wrong = false;
  uint32_t large_count_passed_over = 0;
  uint32_t fat_count = 0;
  uint32_t fat_sectors = 0;  // Of one copy.
  uint32_t active_fat = 0;
  // Where the copy of the table that the boot sector makes active begins as no writer writes it,
  // and a mirror of it as one does: the copy passed over, as active_fat names that mirror.
  std::optional<uint32_t> fat_passed_over;
  bool mirror_fats = false;
  uint32_t root_sectors = 0;  // FAT12/16 only.
  Cluster root_cluster = 0;   // FAT32 only.
  uint32_t first_data_sector = 0;
  // The table is too small for the clusters that the volume's sectors hold: those it has no entry
  // for are left unused.
  bool table_cuts_clusters = false;
  uint8_t media = 0;  // The boot sector's media byte, which the table's first entry repeats.
  // What the boot sector says, and what the partition holds. A volume that says more than its
  // partition holds is read only as far as the partition; its clusters past that are never read.
  uint32_t stated_sectors = 0;
  uint64_t partition_sectors = 0;

  uint32_t cluster_size() const { return sectors_per_cluster * sector_size; }
  Cluster end_cluster() const { return kFirstCluster + cluster_count; }
  bool IsCluster(Cluster link) const { return link >= kFirstCluster && link < end_cluster(); }
  uint64_t SectorOf(Cluster cluster) const {
    return first_data_sector + uint64_t{cluster - kFirstCluster} * sectors_per_cluster;
  }
  bool LargerThanPartition() const { return SectorOf(end_cluster()) > partition_sectors; }
  // Whether `count` clusters from `first` on lie inside the partition.
  bool InsidePartition(Cluster first, uint64_t count) const {
    return SectorOf(first) + count * sectors_per_cluster <= partition_sectors;
  }
  uint64_t SectorOfFat(uint32_t copy) const {
    return reserved_sectors + uint64_t{copy} * fat_sectors;
  }

  Cluster FirstClusterOf(const DirEntry& entry) const;
  void SetFirstCluster(DirEntry& entry, Cluster cluster) const;
};

// Throws kDamaged unless the sector describes a FAT volume whose tables and root folder lie within
// `volume_sectors`.
Geometry ReadGeometry(ConstByteSpan boot_sector, uint32_t sector_size, uint64_t volume_sectors);
// Whether a volume's first sector may be a FAT boot sector that was lost, and so be read by its
// copy: it holds nothing but zeros. (One that cannot be read is not passed here.)
bool MayReadBootCopy(ConstByteSpan first_sector);
// Whether `first_sector` holds no boot record of anything, as bytes written over it at random: it
// bears no signature of one, nor opens with the record of a file system that keeps none there. The
// copy stands in for such a sector only where it describes the
// partition, which the caller checks against the volume.
bool BearsNoBootRecord(ConstByteSpan first_sector);
// Whether `copy`, the sector where FAT32 keeps the copy of its boot sector, is that of the volume
// whose own first sector, a boot sector with damaged fields, is `first_sector`: both name one
// serial number and version. A volume made since over an old FAT32, which may leave its copy
// behind, has a serial of its own.
bool IsBootCopyOf(ConstByteSpan first_sector, ConstByteSpan copy);
// Of a FAT32 volume, by its copy of the boot sector; throws kDamaged unless that describes one.
Geometry ReadGeometryOfCopy(ConstByteSpan copy, uint32_t sector_size, uint64_t volume_sectors);

}  // namespace fat

// The sizes and places that the boot sector gives.

#pragma once

#include "runtime/base/bytes.h"

namespace ntfs {

// Sizes are in bytes.
struct VolumeGeometry {
  // kDamaged unless the sector starts an NTFS volume whose MFT begins within `volume_sectors`.
  static VolumeGeometry Read(ConstByteSpan boot_sector, uint32_t sector_size,
                             uint64_t volume_sectors);

  uint64_t BytesIn(uint64_t clusters) const { return clusters * cluster_size; }

  uint32_t sector_size = 0;
  uint32_t total_sectors = 0;
  uint32_t cluster_size = 0;
  uint32_t cluster_count = 0;
  uint32_t record_size = 0;
  uint64_t index_block_size = 0;  // Of new directories; checked when one is made.
  uint32_t mft_cluster = 0;
  uint32_t mirror_cluster = 0;  // of $MFTMirr
  // What the partition holds. A volume that says more is read only as far as that.
  uint64_t partition_sectors = 0;

  bool LargerThanPartition() const {
    return uint64_t{cluster_count} * (cluster_size / sector_size) > partition_sectors;
  }
  // Whether the bytes up to `end`, counted from the volume's start, lie inside the partition.
  bool InsidePartition(uint64_t end) const { return end <= partition_sectors * sector_size; }
  // kDamaged, naming the volume's size and the partition's.
  [[noreturn]] void ThrowPastPartition() const;
};

}  // namespace ntfs

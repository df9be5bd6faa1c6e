// The sizes and places that the boot sector gives.

#pragma once

#include "runtime/base/bytes.h"

namespace ntfs {

// Sizes are in bytes.
struct VolumeGeometry {
  // kDamaged unless the sector starts an NTFS volume that fits into `volume_sectors`.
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
};

}  // namespace ntfs

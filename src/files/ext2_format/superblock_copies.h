// Where a superblock's copies lie when the superblock that would tell is lost: for each block size
// in turn, the groups of that size that mke2fs gives, and of them group 1 and those after it that a
// sparse volume keeps copies in, as far as e2fsck looks.
#pragma once

#include <cstdint>
#include <vector>

#include "files/ext2_format/records.h"

namespace ext2_format {

inline constexpr uint32_t kCopyGroups[] = {1, 3, 5, 7, 9, 25, 27, 49};

struct SuperblockCopyPlace {
  uint32_t block_bytes;
  uint32_t blocks_per_group;
  uint32_t first_data_block;
  uint32_t group;
  uint64_t block;  // in blocks of `block_bytes`

  uint64_t byte_offset() const { return block * block_bytes; }
};

// The places in the order they are tried, each whose record fits within `volume_bytes`; block sizes
// that a sector of `sector_size` bytes does not divide are passed over.
inline std::vector<SuperblockCopyPlace> SuperblockCopyPlaces(uint32_t sector_size,
                                                             uint64_t volume_bytes) {
  std::vector<SuperblockCopyPlace> places;
  for (uint32_t block_bytes = kMinBlockBytes; block_bytes <= kMaxBlockBytes; block_bytes *= 2) {
    if (sector_size == 0 || block_bytes % sector_size != 0) continue;
    const uint32_t per_group = block_bytes * 8;
    const uint32_t first_data_block = block_bytes == kMinBlockBytes ? 1 : 0;
    for (const uint32_t group : kCopyGroups) {
      const uint64_t block = uint64_t{group} * per_group + first_data_block;
      if (block * block_bytes + sizeof(Superblock) > volume_bytes) break;
      places.push_back({block_bytes, per_group, first_data_block, group, block});
    }
  }
  return places;
}

// Whether the volume is to be read through `copy` for a damaged byte of the primary's incompatible
// features: they contradict the primary itself, as multi-mount protection with no block of the
// volume to mark, and the copy is of the same volume by its shape and identifier, its
// incompatible features alone different. mke2fs and tune2fs write every copy alike; e2fsck clears
// such a field of the primary and reads the volume as its copy says. A primary whose features are
// whole is read as it stands, however its copies differ: a driver may have set a feature there
// alone.
inline bool MendsDamagedFeatures(const Superblock& primary, const Superblock& copy) {
  const bool contradicted = (primary.incompatible_features & incompatible::kMultiMount) != 0 &&
                            (primary.multi_mount_block <= primary.first_data_block ||
                             primary.multi_mount_block >= primary.blocks);
  return contradicted && copy.magic == Superblock::kMagic && copy.blocks == primary.blocks &&
         copy.inodes == primary.inodes && copy.log_block_size == primary.log_block_size &&
         copy.blocks_per_group == primary.blocks_per_group &&
         copy.inodes_per_group == primary.inodes_per_group &&
         copy.first_data_block == primary.first_data_block && copy.uuid == primary.uuid &&
         copy.compatible_features == primary.compatible_features &&
         copy.read_only_features == primary.read_only_features &&
         copy.incompatible_features != primary.incompatible_features;
}

}  // namespace ext2_format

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

}  // namespace ext2_format

// Everything on a FAT volume that a copy must carry over, free of cluster numbers: the directories
// themselves, and where the sectors of each file lie.
#pragma once

#include <vector>

#include "imaging/fat/directory_entry.h"
#include "imaging/volume/fs_processor.h"

namespace resizer::fat {

// Sectors counted from the start of `volume`.
struct Extent {
  const FSProcessor* volume;
  uint32_t sector;
  uint32_t count;

  uint64_t DeviceSector() const { return uint64_t{volume->start_sector()} + sector; }
};

inline uint64_t SectorsOf(const std::vector<Extent>& extents) {
  uint64_t sectors = 0;
  for (const Extent& extent : extents) sectors += extent.count;
  return sectors;
}

struct Tree {
  static constexpr uint32_t kRoot = 0;
  static constexpr uint32_t kNoNode = UINT32_MAX;

  struct Entry {
    DirEntry stored;
    uint32_t node = kNoNode;  // what its cluster field leads to
    bool from_fat32 = false;  // its high word is a part of that field
  };

  // A directory, or a file that has data.
  struct Node {
    bool is_directory = false;
    // In order, with neighbours joined. A file's hold just its data; a directory's its whole room.
    std::vector<Extent> extents;
    // The live ones, "." and ".." included. The root's lack the label.
    std::vector<Entry> entries;
  };

  std::vector<Node> nodes{Node{.is_directory = true}};
  std::vector<Extent> bad_sectors;
  // What each volume has before its clusters: boot sector, tables and a fixed root.
  std::vector<Extent> metadata;
};

}  // namespace resizer::fat

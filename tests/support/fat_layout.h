// Where a FAT12, FAT16 or FAT32 volume keeps its tables, its root folder and its clusters, as the
// parameter block of its boot sector tells it, and the clusters of a file as mtools reads its
// chain: what a test needs to damage or fail a sector of the table or of a folder by hand. Every
// place is a sector number counted from the disk image's start, with the volume beginning at
// `start`.
//
//   11-12  bytes of a sector
//   13     sectors of a cluster
//   14-15  reserved sectors, in front of the first table
//   16     copies of the table
//   17-18  entries of the FAT12/16 root
//   19-20  sectors of the volume; 0 where there are more, kept at 32-35
//   22-23  sectors of a table; 0 on FAT32, which keeps them at 36-39
//   44-47  FAT32's root cluster
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/bytes.h"
#include "support/scratch.h"

namespace support {

struct FatLayout {
  uint64_t start = 0;
  uint32_t sector_size = 0;
  uint32_t cluster_sectors = 0;
  uint64_t reserved = 0;
  uint32_t tables = 0;
  uint64_t table_sectors = 0;  // of each copy
  uint32_t root_entries = 0;   // of a FAT12/16 root; 0 on FAT32
  uint32_t root_cluster = 0;   // FAT32's; 0 elsewhere
  uint64_t volume_sectors = 0;

  // The first sector of a copy of the table.
  uint64_t Table(uint32_t copy = 0) const { return start + reserved + copy * table_sectors; }
  // The first sector of the FAT12/16 root, which follows the last copy of the table.
  uint64_t Root() const { return Table(tables); }
  uint64_t RootSectors() const {
    return (uint64_t{root_entries} * 32 + sector_size - 1) / sector_size;
  }
  // The first sector of a cluster; cluster 2 is the first of the data.
  uint64_t Cluster(uint64_t cluster) const {
    return Root() + RootSectors() + (cluster - 2) * cluster_sectors;
  }
  // The clusters of the data, from cluster 2 on.
  uint64_t DataClusters() const { return (start + volume_sectors - Cluster(2)) / cluster_sectors; }
};

// `boot` is the volume's first sector, or at least its first 48 bytes.
FatLayout ParseFatLayout(ConstByteSpan boot, uint64_t start = 0);
// Of the volume that begins at sector `start` of `image`, which has sectors of 512 bytes.
FatLayout ReadFatLayout(const Path& image, uint64_t start = 0);

// The clusters of the file or folder `path` ("DOCS/A.TXT") of that volume in the order of its
// chain, as mshowfat gives them; a path that has none fails the test.
std::vector<uint32_t> ClustersOf(const Path& image, const std::string& path, uint64_t start = 0);

}  // namespace support

// Where the areas of a FAT volume lie, and how they are sized for a new one:
//
//   reserved sectors | allocation tables | root directory (FAT12/16 only) | clusters
//
// Clusters are numbered from 0 in all of this code; tables and directories store that number + 2.
#pragma once

#include <cstdint>

#include "imaging/volume/format_parameters.h"

namespace resizer::fat {

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kEntriesPerSector = 16;
inline constexpr uint32_t kFirstStoredCluster = 2;
inline constexpr uint32_t kMaxFat12Clusters = 4085;
inline constexpr uint32_t kMaxFat32Clusters = 268'435'438;
inline constexpr uint32_t kMaxClusterSectors = 128;
inline constexpr uint32_t kMaxFatCount = 127;
inline constexpr uint32_t kMaxRootSectors = 4095;

struct Layout {
  bool is_fat32 = false;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t fat_sectors = 0;
  uint32_t root_sectors = 0;
  uint32_t cluster_sectors = 1;
  uint32_t clusters = 0;
  uint32_t active_fat = 0;
  bool mirrored = true;       // all tables are meant to be equal
  uint32_t root_cluster = 0;  // FAT32
  uint8_t media = 0;          // as the boot sector gives it; the table's first entry repeats it

  // 12, 16 or 32.
  uint32_t EntryBits() const;
  // The size of a table that just holds the clusters.
  uint32_t GetMinFatSectors() const;
  uint32_t FatSector(uint32_t index) const { return reserved_sectors + index * fat_sectors; }
  uint32_t RootSector() const { return FatSector(fat_count); }
  uint32_t GetFirstDataSector() const { return RootSector() + root_sectors; }
  uint32_t ClusterSector(uint32_t cluster) const {
    return GetFirstDataSector() + cluster * cluster_sectors;
  }
  // Does not overflow, whatever the fields hold.
  uint64_t TotalSectors() const;
};

// Throws unless `sectors` is a power of two from 1 to 128.
void CheckClusterSize(uint32_t sectors);

// The room that the files of a volume take. The default is an empty volume.
struct Needs {
  RequiredClusters clusters{1, 1, 1, 1, 1, 1, 1, 1};  // the root directory included
  uint32_t root_entries = 1;                          // one is kept for the label

  uint32_t GetRequiredClusters(const Layout& layout) const;
  // The root takes `more` entries beyond those that it holds.
  void GrowRoot(uint32_t more);
};

// Sizes a volume of at most `sectors` sectors. `source` is null for a format. Throws
// kFormatImpossible when not even an empty volume fits, kResizeImpossible when the data does not.
Layout CalculateLayout(bool is_fat32, uint32_t sectors, const FormatParameters& parameters,
                       const Layout* source, const Needs& needs);

// Of a FAT32 volume that takes the place of `source`, with clusters of the same size: the layout
// with its first cluster on the sector of the source's, so that no cluster that stays has to move,
// the reserved area taking up the difference. Nothing where the reserved area would have to shrink
// or the data would no longer fit.
std::optional<Layout> KeepDataStart(Layout layout, const Layout& source, uint32_t sectors,
                                    const Needs& needs);

// The layout with its clusters `shift` sectors further on, modulo the cluster size: the root
// directory or the reserved area grows, at the cost of a cluster when `sectors` leaves no slack.
// Nothing when the data would no longer fit.
std::optional<Layout> AbsorbSlack(Layout layout, uint32_t shift, uint32_t sectors,
                                  const Needs& needs);

}  // namespace resizer::fat

// Damage to a FAT volume, as a failing disk or a stray write may leave it: a FAT16 folder whose
// cluster holds garbage, a file whose chain runs into a folder's.
#pragma once

#include <set>
#include <string>

#include "support/scratch.h"

namespace support {

struct GarbledCluster {
  size_t entries = 0;          // The cluster's entries, each of them damage now.
  std::set<std::string> lost;  // The files that they named, as "FOLDER/NAME.EXT".
};

// Fills the second cluster of the root's folder `folder` (a short name of at most 8 characters) of
// the FAT16 volume that begins at sector `start` of the disk image with garbage, each of whose
// entries holds a control character in its name: half of them say they are files, half folders.
// The chains of the files that the cluster named are freed, as no chain is the damage here.
GarbledCluster GarbleFatFolderCluster(const Path& disk, uint64_t start, const std::string& folder);

// Makes the chain of the file `file` of the FAT16 or FAT32 volume that begins at sector `start`
// run into the clusters of the folder `folder` (empty for the FAT32 root): the last
// link of every copy of the table names the folder's cluster `at` steps into its chain. Both are
// paths from the root, such as "E/F", each name a short one found in its folder's first cluster.
// Returns the size of a cluster and how many clusters are the file's own.
struct MergedChain {
  uint32_t cluster_size = 0;
  uint32_t own_clusters = 0;
};
MergedChain RunFatFileIntoFolder(const Path& disk, uint64_t start, const std::string& file,
                                 const std::string& folder, uint32_t at);

}  // namespace support

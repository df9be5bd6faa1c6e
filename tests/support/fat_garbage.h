// A FAT16 folder whose cluster holds garbage, as a failing disk or a stray write may leave it.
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
GarbledCluster GarbleFatFolderCluster(const Path& disk, uint64_t start, const std::string& folder);

}  // namespace support

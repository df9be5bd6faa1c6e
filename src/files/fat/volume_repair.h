// A volume that a run left in use, because it ended before it had written everything, may hold
// what such a cut leaves: copies of the table that differ, chains that no entry names yet, a file
// whose entry has grown before its chain, a stored free count that is behind, the parts of a long
// name whose short entry lies in a sector that was not written. The repair brings
// the volume back to what its directories describe before the first change of a mount.

#pragma once

#include "files/fat/fat_table.h"
#include "files/fat/found_chains.h"

namespace fat {

// Whether any copy of the table that is kept up to date carries the mark of a volume in use.
// Never on FAT12, which has no mark.
bool IsLeftInUse(BlockCache& cache, const Geometry& geometry);

// Changes the cache only, through `table`, and nothing when it throws (a read that fails). Frees
// no cluster of a directory and none that holds a byte of a file, as its size tells, and none at
// all when the directories cannot all be followed: it then returns false, and what they name is a
// checker's to judge. The chains that no entry names stay taken, and go to `kept`, for the caller
// to save as files as the checker does; where more were found than can be named, it frees none of
// the clusters that no entry names, and returns false.
bool RepairVolume(BlockCache& cache, const Geometry& geometry, Table& table, LostChains& kept);

}  // namespace fat

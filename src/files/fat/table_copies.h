// Copies of the table that differ: where, and whether taking the active one would lose what only
// another describes, which a run of ours never leaves behind when it is cut.

#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/driver/block_cache.h"
#include "files/fat/fat_geometry.h"

namespace fat {

// The sectors of the table, counted from its start, at which some copy that is kept up to date
// differs from the active one; a sector that cannot be read in one of them is not compared.
std::vector<uint32_t> DifferingFatSectors(BlockCache& cache, const Geometry& geometry);

// What writing the active copy over the mirror `copy` would lose.
struct MirrorLoss {
  enum class Kind {
    // The active copy marks `cluster` free; the mirror gives it, followed from the root down
    // through its links, to the file or the folder `path`.
    kFreedUnderOwner,
    // The active copy marks `cluster` free where the mirror holds it taken, and the mirror's tree
    // cannot be followed soundly (a folder that does not read, or chains that meet): it may be
    // a file's.
    kFreedUntraced,
    // Through the active copy's links the chain of `path`, within its size, runs into `cluster`
    // of the chain of `other_path`, where the mirror's chains meet nowhere: the mirror alone
    // describes the files soundly. Of the two, `path` is the one whose chain the mirror does not
    // lead there.
    kActiveChainsMeet,
  };
  Kind kind = Kind::kFreedUnderOwner;
  Cluster cluster = 0;
  uint32_t copy = 0;
  // From the root of the volume, as "\d\b"; the root itself is "\". Names are shown as ShownName
  // shows them.
  std::u16string path;
  bool folder = false;        // `path` is a folder's.
  std::u16string other_path;  // Of kActiveChainsMeet.
};

// Of the sectors `differing` of the table at which mirrors differ from the active copy: the first
// loss found, else none. Each mirror is judged in turn, a mirror's tree walked only where the
// active copy frees a cluster that it holds taken, and the active copy's tree once. Always none
// on FAT12.
std::optional<MirrorLoss> FindMirrorLoss(BlockCache& cache, const Geometry& geometry,
                                         std::span<const uint32_t> differing);

}  // namespace fat

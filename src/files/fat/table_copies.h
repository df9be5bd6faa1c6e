// Copies of the table that differ: whether the active one frees what another still gives to a
// file or a folder, which a run of ours never leaves behind when it is cut.

#pragma once

#include <optional>
#include <span>

#include "files/driver/block_cache.h"
#include "files/fat/fat_geometry.h"

namespace fat {

// A cluster that the active copy marks free where the mirror `copy` holds it taken, and that the
// mirror gives to a folder or to a byte of a file.
struct ClusterFreedUnderFile {
  Cluster cluster = 0;
  uint32_t copy = 0;
};

// Of the sectors `differing` of the table, counted from its start, at which mirrors differ from
// the active copy: the first cluster of them that the active copy marks free, where a mirror links
// it and gives it, followed from the root down through that mirror's links, to a folder or to a
// file within its size. Where the mirror's tree cannot be followed soundly (a folder that does not
// read, or chains that meet), each cluster that the active copy frees so counts as given. None
// where taking the active copy frees nothing that a mirror gives; always none on FAT12.
std::optional<ClusterFreedUnderFile> FindClusterFreedUnderFile(BlockCache& cache,
                                                               const Geometry& geometry,
                                                               std::span<const uint32_t> differing);

}  // namespace fat

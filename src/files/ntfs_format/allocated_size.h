// The allocated size of a plain value, in the header of its first extent, against the bytes that
// its runs hold. A size below them that still covers the data is what an append cut short leaves,
// which stores its runs before its sizes. Any other size that disagrees with the runs is damaged:
// one past them, one short of data that they hold, or one that is no whole number of clusters. A
// reader then takes the value by its runs, as the volume's own checker reads it.

#pragma once

#include <algorithm>

#include "files/ntfs_format/records.h"

namespace ntfs {

inline bool IsAllocatedSizeDamaged(const NonResidentHeader& sizes, uint64_t run_bytes,
                                   uint32_t cluster_size) {
  const uint64_t allocated = sizes.allocated_size;
  return allocated > run_bytes || allocated < std::min(sizes.data_size.value(), run_bytes) ||
         allocated % cluster_size != 0;
}

}  // namespace ntfs

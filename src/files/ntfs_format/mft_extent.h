// The first extent of the MFT's own unnamed $DATA, which record 0 holds and by which every other
// record is found. A record 0 whose update sequence checks out may still hold one wrong byte
// there; a reader that took it would lose the whole volume, where the copy in $MFTMirr is sound.

#pragma once

#include <span>

#include "files/ntfs_format/mapping_pairs.h"
#include "files/ntfs_format/records.h"

namespace ntfs {

struct MftPlace {
  uint64_t mft_cluster = 0;  // as the boot sector names it
  uint32_t cluster_size = 0;
  uint32_t record_size = 0;
  uint64_t cluster_count = 0;
};

// Whether the extent can describe the MFT that the boot sector places: a plain value from VCN 0
// on, whose first run starts at the MFT's cluster and holds no hole, initialized as far as its data
// goes, with its sizes in order and in whole records, at least those of the system. `runs` are
// those decoded from the extent, which its reader checked to cover its VCNs exactly; `listed` is
// whether the record holds an attribute list, which may place further extents in other records.
bool DescribesMft(const NonResidentHeader& extent, std::span<const ClusterRun> runs, bool listed,
                  const MftPlace& place);

}  // namespace ntfs

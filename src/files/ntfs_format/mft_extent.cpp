#include "files/ntfs_format/mft_extent.h"

#include <algorithm>

#include "files/ntfs_format/allocated_size.h"

namespace ntfs {

bool DescribesMft(const NonResidentHeader& extent, std::span<const ClusterRun> runs, bool listed,
                  const MftPlace& place) {
  if (extent.common.flags != 0 || extent.lowest_vcn != 0 || runs.empty()) return false;
  if (runs.front().sparse() || runs.front().lcn != place.mft_cluster) return false;
  if (std::ranges::any_of(runs, &ClusterRun::sparse)) return false;
  const uint64_t allocated = extent.allocated_size;
  const uint64_t data = extent.data_size;
  // Every record of the MFT is initialized: those past an initialized part that ends short of the
  // data would be lost. Where the copy says so too, the caller reads the record as it is.
  if (extent.initialized_size != data || data > allocated) return false;
  if (data % place.record_size != 0 || data / place.record_size < kFirstUserRecord) return false;
  if (allocated % place.cluster_size != 0 || allocated / place.cluster_size > place.cluster_count)
    return false;
  uint64_t run_clusters = 0;
  for (const ClusterRun& run : runs) run_clusters += run.length;
  const uint64_t run_bytes = run_clusters * place.cluster_size;
  // Further extents elsewhere hold the clusters that this one does not.
  if (listed) return allocated >= run_bytes;
  return !IsAllocatedSizeDamaged(extent, run_bytes, place.cluster_size);
}

}  // namespace ntfs

#include "files/ntfs/cluster_map.h"

#include "files/ntfs/damage.h"

namespace ntfs {

void ClusterMap::Append(std::span<const ClusterRun> runs) {
  for (const ClusterRun& run : runs) {
    const uint64_t end = cluster_count() + run.length;
    AppendRun(runs_, run);
    ends_.resize(runs_.size());
    ends_.back() = end;
  }
}

ClusterRun ClusterMap::RunFrom(uint64_t vcn) const {
  RequireSound(vcn < cluster_count());
  const size_t index = std::ranges::upper_bound(ends_, vcn) - ends_.begin();
  ClusterRun run = runs_[index];
  const auto left = static_cast<uint32_t>(ends_[index] - vcn);
  if (!run.sparse()) run.lcn += run.length - left;
  run.length = left;
  return run;
}

ClusterRuns ClusterMap::Slice(uint64_t first, uint64_t end) const {
  ClusterRuns slice;
  while (first < end) {
    ClusterRun run = RunFrom(first);
    run.length = std::min<uint64_t>(run.length, end - first);
    slice.push_back(run);
    first += run.length;
  }
  return slice;
}

uint64_t ClustersIn(std::span<const ClusterRun> runs) {
  uint64_t count = 0;
  for (const ClusterRun& run : runs) count += run.length;
  return count;
}

}  // namespace ntfs

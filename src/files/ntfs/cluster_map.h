// Which clusters of the volume (LCN) hold which clusters of an attribute (VCN).

#pragma once

#include "files/ntfs_format/mapping_pairs.h"

namespace ntfs {

using ClusterRuns = std::vector<ClusterRun>;

// The runs of all extents of one attribute.
class ClusterMap {
 public:
  uint64_t cluster_count() const { return ends_.empty() ? 0 : ends_.back(); }

  void Append(std::span<const ClusterRun> runs);
  // What is left of the run that holds the cluster, from that cluster on. kDamaged past the end.
  ClusterRun RunFrom(uint64_t vcn) const;
  // The runs of the clusters [first, end).
  ClusterRuns Slice(uint64_t first, uint64_t end) const;

 private:
  ClusterRuns runs_;
  std::vector<uint64_t> ends_;  // The VCN behind each run.
};

uint64_t ClustersIn(std::span<const ClusterRun> runs);

}  // namespace ntfs

// Which clusters of the volume (LCN) hold which clusters of an attribute (VCN).

#pragma once

#include <array>

#include "files/ntfs_format/mapping_pairs.h"

namespace ntfs {

class AttributeEntry;

using ClusterRuns = std::vector<ClusterRun>;

// The runs of all extents of one attribute. A map of a few runs, as most values have, holds them
// in itself.
class ClusterMap {
 public:
  uint64_t cluster_count() const { return count_ == 0 ? 0 : stretches()[count_ - 1].end; }

  // What becomes of a run of a well-formed list that lies past the end of the volume.
  enum class PastVolume { kRefuse, kAsZeros };
  // Clusters of the attribute whose run lies past the volume, or whose extension record is lost
  // (`record`, 0 for a run past the volume), which read as zeros.
  struct Lost {
    uint64_t vcn;
    uint64_t count;
    uint32_t record = 0;
  };

  void Append(std::span<const ClusterRun> runs);
  // The runs of the extent, which follows those of the map. kDamaged unless they lie within
  // `volume_clusters` and cover the extent exactly; those before the damage stay appended. With
  // kAsZeros a run past the volume stands as a hole instead, and lost() names it.
  void AppendExtent(const AttributeEntry& extent, uint32_t volume_clusters,
                    PastVolume past = PastVolume::kRefuse);
  // Clusters whose runs the lost extension `record` held, which follow those of the map as a hole.
  void AppendLost(uint64_t count, uint32_t record);
  // What is left of the run that holds the cluster, from that cluster on. kDamaged past the end.
  ClusterRun RunFrom(uint64_t vcn) const;
  // The runs of the clusters [first, end).
  ClusterRuns Slice(uint64_t first, uint64_t end) const;
  // Whether a cluster of the volume is in both maps.
  bool SharesClustersWith(const ClusterMap& other) const;
  // In the order of their VCNs. A map with some may be read, never written.
  std::span<const Lost> lost() const { return lost_; }

 private:
  struct Stretch {
    ClusterRun run;
    uint64_t end;  // The VCN behind the run.
  };
  static constexpr size_t kHeldRuns = 2;

  void Add(ClusterRun run);
  std::span<const Stretch> stretches() const {
    return count_ <= kHeldRuns ? std::span<const Stretch>(held_).first(count_)
                               : std::span<const Stretch>(more_);
  }

  std::array<Stretch, kHeldRuns> held_{};
  std::vector<Stretch> more_;  // All of them, once there are more than the map holds.
  size_t count_ = 0;
  std::vector<Lost> lost_;
};

uint64_t ClustersIn(std::span<const ClusterRun> runs);

}  // namespace ntfs

#include "installed/boot/partition_history.h"

#include "installed/boot/offline_views.h"

namespace bwl {

PartitionHistory::PartitionHistory(const computers_workspace& before)
    : snapshot_(GetOfflineWorkspace(before)) {}

PartitionView PartitionHistory::Find(partition_identifier id) const {
  for (const ComputerView& computer : snapshot_) {
    for (const PartitionView& partition : computer->partitions()) {
      if (partition->identifier() == id) return partition;
    }
  }
  return nullptr;
}

// The mark of an earlier commit stays on a partition, but its entries have been repaired since.
partition_identifier PartitionHistory::OriginOf(const partition_info& live) const {
  const std::optional<partition_identifier> source = live.restored_from();
  const PartitionView old_self = Find(live.identifier());
  const bool filled_now = source && !(old_self && old_self->restored_from() == source);
  return filled_now ? *source : live.identifier();
}

PartitionView PartitionHistory::FindOldPartition(const partition_info& live) const {
  return Find(OriginOf(live));
}

PartitionView PartitionHistory::FindLivePartition(partition_identifier old,
                                                  const disk_info& preferred) const {
  // Elsewhere, a partition that is still there comes before its copies.
  PartitionView best;
  int best_rank = 0;
  for (const PartitionView& live : preferred.computer()->partitions()) {
    if (OriginOf(*live) != old) continue;
    const bool on_preferred = live->disk()->identifier() == preferred.identifier();
    const int rank = 1 + (on_preferred ? 2 : 0) + (live->identifier() == old ? 1 : 0);
    if (rank > best_rank) std::tie(best, best_rank) = std::pair(live, rank);
  }
  return best;
}

}  // namespace bwl

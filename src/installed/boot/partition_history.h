// Which partition of today holds the contents of which partition before a commit.
#pragma once

#include "installed/boot/disk_views.h"

namespace bwl {

class PartitionHistory {
 public:
  // Takes a copy of the layout before the commit.
  explicit PartitionHistory(const computers_workspace& before);

  // Null for a partition that is new and was not filled from another.
  PartitionView FindOldPartition(const partition_info& live) const;
  // Where there is a copy beside its source, the one on the disk `preferred` wins.
  PartitionView FindLivePartition(partition_identifier old, const disk_info& preferred) const;

 private:
  PartitionView Find(partition_identifier id) const;
  partition_identifier OriginOf(const partition_info& live) const;

  computers_workspace snapshot_;
};

}  // namespace bwl

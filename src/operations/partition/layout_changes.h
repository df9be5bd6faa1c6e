// What a plan does to the partitions of one disk, told to the user before it runs: each partition
// that shrinks, grows, moves, is made or goes, and by how much, and the room that no partition
// holds afterwards where there is more of it than before.
#pragma once

#include <vector>

#include "operations/model/framework_names.h"
#include "operations/partition/layout_planner.h"

namespace DaProcessor {

struct PartitionState {
  uint32_t id = 0;
  Extent extent;  // Without the track of its table.
  String name;
};

struct DiskState {
  std::vector<PartitionState> partitions;  // In the order of their first sectors.
  uint64_t unallocated = 0;                // Sectors in whole cylinders.
};

// The disk of `planner` as the engine has it now, with what is planned.
DiskState TakeDiskState(const LayoutPlanner& planner);

// Markup under a heading, a line for each change; empty where nothing changes.
String DescribeChanges(const DiskState& before, const DiskState& after, uint32_t sector_size);

}  // namespace DaProcessor

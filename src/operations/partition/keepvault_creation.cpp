/*
 * Finds the service partition once, at construction, and tells it by that id when counting.
 */
#include "operations/partition/keepvault_creation.h"

#include "operations/model/keepvault_label.h"

namespace DaProcessor {

CreateKPVOperation::CreateKPVOperation() : service_partition_id_(FindServicePartition()) {}

// Only the tail is cut off: in 5, 8, 9, with 8 the service partition and 9 a Keepvault, the count
// is 1. A Keepvault before a regular partition is counted.
size_t CreateKPVOperation::CountRegularPartitions(const std::vector<uint32_t>& partitions) {
  for (size_t count = partitions.size(); count > 0; --count) {
    const uint32_t id = partitions[count - 1];
    if (id != service_partition_id_ && !IsKeepvaultPartition(id)) return count;
  }
  return 0;
}

AutoRef<SizeOperation> MakeCreateKPVOperation() { return MakeRef<CreateKPVOperation>(); }

}  // namespace DaProcessor

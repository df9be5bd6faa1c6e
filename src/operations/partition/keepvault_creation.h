// The size operation with which the Keepvault wizard creates the Keepvault: the service partition's
// creation, but planned behind the last partition that is neither a Keepvault nor the maker's
// service partition, which it knows by identity rather than by label.
#pragma once

#include "operations/partition/service_partition.h"

namespace DaProcessor {

class CreateKPVOperation : public CreateServicePartitionImpl {
 public:
  // Finds the maker's service partition now; the engine's selection stays as it was.
  CreateKPVOperation();

  uint32_t GetServicePartitionId() const { return service_partition_id_; }

 protected:
  size_t CountRegularPartitions(const std::vector<uint32_t>& partitions) override;

 private:
  uint32_t service_partition_id_;
};

AutoRef<SizeOperation> MakeCreateKPVOperation();

}  // namespace DaProcessor

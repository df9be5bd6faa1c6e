// Creating the Keepvault: the hidden FAT32 partition at the end of a disk that holds archives.
#pragma once

#include "operations/partition/size_operation_impl.h"

namespace DaProcessor {

// Its target is a disk. The partitions move to the start of that, and if this is not enough the
// sources shrink.
class CreateServicePartitionImpl : public SizeOperationImpl {
 protected:
  // How many of the disk's partitions, given by id in their order, come before the new one. This
  // leaves out a service partition at the end.
  virtual size_t CountRegularPartitions(const std::vector<uint32_t>& partitions);

  SizeRange FindRange(LayoutPlanner& planner) override;
  bool Plan(LayoutPlanner& planner) override;
  std::optional<String> Summary() override;

 private:
  std::optional<Extent> MakeRoom(LayoutPlanner& planner, uint32_t size);
  bool OpenCreateContext(const Extent& region);
};

}  // namespace DaProcessor

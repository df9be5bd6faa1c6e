// Views that ask the disk-administration engine. Each question moves the engine's selection, so use
// them inside an EngineSelectionScope, or where the engine itself restores it.
#pragma once

#include "engine/core/da_api.h"
#include "engine/plan/marks.h"
#include "installed/boot/disk_views.h"

namespace bwl {

// Every computer. An archive appears once for each of its points in time.
computers_workspace CreateComputersWorkspace();

// By the engine's `computer` and `id`. An archive shows its current point in time.
ComputerView ViewOfComputer(uint32_t handle);
PartitionView ViewOfPartition(uint32_t id);

// Keeps the questions out of the engine's history, and puts its selection back.
class EngineSelectionScope {
 public:
  EngineSelectionScope();

 private:
  plan::Trial trial_;
  std::optional<DaScope> selection_;
};

// For traces.
std::string DescribeEngineDisk(const disk_info& disk);
std::string ShortPartitionId(uint32_t id);
std::string DescribeEnginePartition(uint32_t id);

}  // namespace bwl

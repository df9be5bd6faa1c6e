// Rescales a commit's progress into the share that its operation has in the batch.
#pragma once

#include "framework/batch/commit.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

class OperationProgress : public Implements<Processor::ProgressHandler> {
 public:
  // The target, which may be null, gets positions from 0 to `scale`, and neither total nor phase.
  OperationProgress(const AutoRef<Processor::ProgressHandler>& target, uint32_t scale)
      : target_(this, target), scale_(scale) {}

  void Update(const Processor::ProgressState& report) override;

 private:
  MemberRef<Processor::ProgressHandler> target_;
  uint32_t scale_;
  uint32_t total_ = 0;
  uint32_t step_total_ = 0;
};

}  // namespace DaProcessor

// The engine's pending operations as the user reads them. The texts are made when the list is
// built, so that reporting progress only copies them. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/da_id.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

struct PendingStep {
  String description;  // Rich text.
  String title;        // Empty for a command without one.
  DaId op_code = DaId::unknown;
  uint32_t weight = 0;  // Its share of the progress.
};

class PendingStepList {
 public:
  PendingStepList() = default;
  // Scales the weights down until the engine's own steps weigh at most 1000 together.
  explicit PendingStepList(std::vector<PendingStep> steps);

  std::span<const PendingStep> steps() const { return steps_; }
  uint32_t TotalWeight() const { return total_weight_; }

  // A commit moves the cursor as the engine starts each step. It begins before the first step,
  // where there is no current one, and stays on the last.
  void CursorNext();
  const PendingStep* Current() const { return position_ ? &steps_[position_ - 1] : nullptr; }
  uint32_t WeightBefore() const { return weight_before_; }

 private:
  std::vector<PendingStep> steps_;
  uint32_t total_weight_ = 0;
  size_t position_ = 0;  // The number of the current step, from 1.
  uint32_t weight_before_ = 0;
};

// The process-wide list.
PendingStepList& PendingSteps();
// Fills it anew: with the steps of the marked backup, or else with those of the history.
void BuildDaApiBatch(bool backup_mode);
void ClearPendingSteps();

}  // namespace DaProcessor

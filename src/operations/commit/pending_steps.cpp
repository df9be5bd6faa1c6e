#include "operations/commit/pending_steps.h"

#include "framework/text/format_message.h"
#include "operations/commit/step_objects.h"
#include "operations/commit/user_operation.h"
#include "operations/model/selection.h"
#include "runtime/scheduler/once.h"
#include "texts/batch.h"

namespace DaProcessor {
namespace {

constexpr uint64_t kLargestTotalWeight = 1000;

uint32_t CountPendingOperations() {
  uint32_t count = 0;
  for (da_api_set(DaId::op_next, 0); da_api_get(DaId::op_next); da_api_set(DaId::op_next, 1)) {
    ++count;
  }
  return count;
}

String UserStepTitle() {
  da_api_set(DaId::op_part, true);
  UserOperation* operation = UserOperation::FindById(da_api_get(DaId::user_property));
  return operation ? operation->DescribeStep() : String();
}

PendingStep DescribeCurrentOperation(uint32_t number, uint32_t count) {
  PendingStep step{.op_code = da_api_get(DaId::op_code).As<DaId>(),
                   .weight = da_api_get(DaId::op_duration)};
  bool needs_restart = false;
  String details;
  if (step.op_code == DaId::user_property) {
    step.title = UserStepTitle();
  } else {
    needs_restart = da_api_get(DaId::need_reboot_before) != 0;
    const StepObjects objects = ReadStepObjects();
    step.title = StepTitle(objects);
    details = StepDetails(objects);
  }
  step.description =
      Processor::format_message(texts::kStepHeader, number, count, needs_restart, step.title);
  step.description += details;
  return step;
}

std::vector<PendingStep> DescribePendingOperations(bool backup_mode) {
  const Inspection inspection;
  const DaScope settings{DaId::no_relock, DaId::op_part, DaId::op_merge};
  if (!backup_mode) da_api_set(DaId::no_relock, false);

  const DaId view = backup_mode ? DaId::backup_op_mode : DaId::op_mode;
  const DaScope outside_view{view};
  da_api_set(view, true);
  const uint32_t count = CountPendingOperations();
  std::vector<PendingStep> steps;
  da_api_set(DaId::op_next, 0);
  for (uint32_t number = 1; number <= count; ++number) {
    steps.push_back(DescribeCurrentOperation(number, count));
    da_api_set(DaId::op_next, 1);
  }
  return steps;
}

}  // namespace

PendingStepList::PendingStepList(std::vector<PendingStep> steps) : steps_(std::move(steps)) {
  uint64_t duration = 0;
  for (const PendingStep& step : steps_) {
    if (step.op_code != DaId::user_property) duration += step.weight;
  }
  const uint64_t divisor = duration > kLargestTotalWeight ? duration / kLargestTotalWeight + 1 : 1;
  for (PendingStep& step : steps_) {
    step.weight = static_cast<uint32_t>(step.weight / divisor);
    total_weight_ += step.weight;
  }
}

void PendingStepList::CursorNext() {
  if (position_ == steps_.size()) return;
  if (const PendingStep* step = Current()) weight_before_ += step->weight;
  ++position_;
}

PendingStepList& PendingSteps() {
  static constinit Lazy<PendingStepList> list;
  return list.Get();
}

void BuildDaApiBatch(bool backup_mode) {
  ClearPendingSteps();
  if (da_api_is_open()) PendingSteps() = PendingStepList(DescribePendingOperations(backup_mode));
}

void ClearPendingSteps() { PendingSteps() = {}; }

}  // namespace DaProcessor

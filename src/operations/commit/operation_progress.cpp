#include "operations/commit/operation_progress.h"

namespace DaProcessor {

using Processor::ProgressMask;

void OperationProgress::Update(const Processor::ProgressState& report) {
  if (!target_) return;
  Processor::ProgressState scaled;
  if (report.Has(ProgressMask::kTotal)) total_ = report.total;
  if (report.Has(ProgressMask::kPosition) && total_ != 0) {
    scaled.SetPosition(static_cast<uint32_t>(uint64_t{report.position} * scale_ / total_));
  }
  if (report.Has(ProgressMask::kStepTotal)) {
    step_total_ = report.step_total;
    scaled.SetStepTotal(step_total_);
  }
  if (report.Has(ProgressMask::kStepPosition) && (report.step_position == 0 || step_total_ != 0)) {
    scaled.SetStepPosition(report.step_position);
  }
  if (report.Has(ProgressMask::kActionText)) scaled.SetActionText(report.action_text);
  if (report.Has(ProgressMask::kCaptionText)) scaled.SetCaptionText(report.caption_text);
  if (report.Has(ProgressMask::kStepKind)) scaled.SetStepKind(report.step_kind);
  if (scaled.mask != ProgressMask::kNone) target_->Update(scaled);
}

}  // namespace DaProcessor

/*
 * Merges the progress of single commands into one report for the whole batch. BatchProgress holds
 * the totals and the weight completed so far; a StageProgress translates one command's local
 * states with them and passes the result to its parent. Begin() has to come first, since it reads
 * the stage count and total weight that later reports use, and End() last. Interface queries climb
 * from the stage to the batch's progress and on to the context.
 */
#include "framework/batch/batch_progress.h"

#include "framework/batch/batch_texts.h"
#include "framework/batch/commit_impl.h"
#include "framework/text/process_guid.h"
#include "platform/clock.h"

namespace Processor {

// Adds the weight of the finished stages to every position, and the stage's header to every action.
class BatchProgress::StageProgress final : public ProgressCommitImpl {
 public:
  explicit StageProgress(BatchProgress* parent) : parent_(this, parent) {
    SetMessenger(parent->GetMessenger());
  }

  InterfaceRef QueryInterface(InterfaceId id) override {
    // Its own interfaces come first, or a command asking for a commit would reach the parent and
    // report positions that lack the completed weight.
    if (InterfaceRef answer = ProgressCommitImpl::QueryInterface(id)) return answer;
    return parent_->QueryInterface(id);
  }

  using ProgressCommitImpl::Update;

  void Update(const ProgressState& in) override {
    ProgressState out;
    MapStep(in, out);
    MapPosition(in, out);
    MapTexts(in, out);
    if (out.mask != ProgressMask::kNone) parent_->Notify(out);
  }

 private:
  void MapStep(const ProgressState& in, ProgressState& out) {
    if (in.Has(ProgressMask::kStepKind)) {
      step_kind_ = in.step_kind;
      out.SetStepKind(in.step_kind);
    }
    // Looks at the outgoing state, whose step kind was set just above, so a total is held back
    // only when it arrives together with a boundary.
    if (in.Has(ProgressMask::kStepTotal) && out.step_kind != StepKind::kBoundary) {
      out.SetStepTotal(in.step_total);
    }
    if (in.Has(ProgressMask::kStepPosition)) out.SetStepPosition(in.step_position);
  }

  void MapPosition(const ProgressState& in, ProgressState& out) {
    if (in.Has(ProgressMask::kTotal)) out.SetTotal(in.total);
    // Kept even when the step kind stops the report below, since later updates that carry only a
    // step position build on it.
    if (in.Has(ProgressMask::kPosition)) local_position_ = in.position;
    if (step_kind_ != StepKind::kWorking) return;

    // With 30 completed, a local position of 5 is reported as 35, and a later step position of 2
    // alone as 37. Where both come at once, the step position does not enter into the sum.
    const uint32_t position = parent_->completed_weight_ + local_position_;
    if (in.Has(ProgressMask::kPosition)) {
      out.SetPosition(position);
    } else if (in.Has(ProgressMask::kStepPosition)) {
      out.SetPosition(position + in.step_position);
    }
  }

  void MapTexts(const ProgressState& in, ProgressState& out) {
    if (in.Has(ProgressMask::kActionText)) {
      out.SetActionText(parent_->stage_header_ + in.action_text);
    }
    if (in.Has(ProgressMask::kOperationText)) out.SetOperationText(in.operation_text);
    if (in.Has(ProgressMask::kCaptionText)) out.SetCaptionText(in.caption_text);
  }

  MemberRef<BatchProgress> parent_;
  uint32_t local_position_ = 0;
  StepKind step_kind_ = StepKind::kWorking;
};

BatchProgress::BatchProgress(Batch* batch, const AutoRef<ProgressHandler>& target,
                             const AutoRef<Interface>& context)
    : batch_(this, batch), target_(this, target), context_(this, context) {
  if (const auto commit = Query<Commit>(context)) commit->AddListener(this);
}

void BatchProgress::Begin() {
  stage_count_ = batch_->CountStages();
  total_weight_ = batch_->GetWeight();
  Notify(ProgressState()
             .RequestAll()
             .SetRunIdText(GetProcessGuid())
             .SetValue(batch_->GetProgressValue())
             .SetRunning(true)
             .SetPhase(ProgressPhase::kRunning)
             .SetStartTime(static_cast<uint32_t>(platform::UnixTime()))
             .SetPosition(0)
             .SetStepPosition(0)
             .SetTotal(total_weight_));
}

void BatchProgress::BeginStage(const String& name, uint32_t weight) {
  stage_weight_ = weight;
  // The number is raised before use, so the first header says 1.
  stage_header_ = StageHeader(++stage_number_, stage_count_, name);
  Notify(ProgressState()
             .SetStepPosition(0)
             .SetActionText(stage_header_)
             .SetPosition(completed_weight_));
}

void BatchProgress::EndStage() {
  // Counts the full weight, whatever position the stage last reported: after a stage of weight 10,
  // the next one starts at 10.
  completed_weight_ += stage_weight_;
  Notify(ProgressState().RequestAll().SetPosition(completed_weight_));
}

void BatchProgress::End(BatchResult result) {
  ProgressState report;
  report.RequestAll().SetRunning(false).SetPhase(FinalPhase(result));
  // Commands outside a stage add nothing to the completed weight, so success sets the full total
  // here. Any other result leaves the position where it stopped.
  if (result == BatchResult::kSucceeded) report.SetPosition(total_weight_);
  Notify(report);
}

ProgressPhase BatchProgress::FinalPhase(BatchResult result) {
  if (result == BatchResult::kSucceeded) return ProgressPhase::kSucceeded;
  // The order matters: a cancellation that came too late to prevent success is ignored, but one
  // that took effect outranks a requested restart.
  if (batch_->IsCancelled()) return ProgressPhase::kCancelled;
  if (result == BatchResult::kContinuesAfterRestart || restart_requested_) {
    return ProgressPhase::kRunning;
  }
  return ProgressPhase::kFailed;
}

AutoRef<ProgressCommit> BatchProgress::CreateStageProgress() {
  return MakeRef<StageProgress>(this);
}

InterfaceRef BatchProgress::QueryInterface(InterfaceId id) {
  if (InterfaceRef answer = Implements::QueryInterface(id)) return answer;
  return context_ ? context_->QueryInterface(id) : nullptr;
}

void BatchProgress::OnCancel() {
  // The exchange lets only the first call through, so the batch and the target are told once.
  if (cancel_handled_.exchange(true)) return;
  batch_->Cancel();
  target_->OnCancel();
}

MessageFlags BatchProgress::Ask(const MessageRequest& request) {
  const AutoRef<Messenger> messenger = GetMessenger();
  return messenger ? messenger->Ask(request) : MessageFlags::kNone;
}

void BatchProgress::RequestReboot() {
  // Noted even if the context handles no reboots, because FinalPhase() then reports the run as
  // still running instead of failed.
  restart_requested_ = true;
  if (const auto handler = Query<RebootHandler>(context_)) handler->RequestReboot();
}

}  // namespace Processor

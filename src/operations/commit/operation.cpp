#include "operations/commit/operation.h"

#include "disks/holders/failed_sectors.h"
#include "disks/holders/hooks.h"
#include "engine/core/da_api.h"
#include "engine/plan/marks.h"
#include "files/driver/block_cache.h"
#include "operations/commit/operation_progress.h"
#include "operations/commit/pending_steps.h"
#include "runtime/base/scope_exit.h"

namespace DaProcessor {
namespace {

// Speaks for an operation while it opens the computer and loads its plan.
class OperationCallback : public CallbackDelegator {
 public:
  OperationCallback(Operation& operation, Commit& commit)
      : CallbackDelegator(&commit), operation_(&operation) {}

  HookAnswer AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                           const std::u16string& name) override {
    if (operation_->IgnoreVolumeLockFailures()) return HookAnswer::kDefer;
    return CallbackDelegator::AskVolumeLock(holder_id, volume_flags, name);
  }

 private:
  AutoRef<Operation> operation_;
};

}  // namespace

bool OperationImpl::Execute(Processor::Progress* progress) {
  BeginRun(progress);
  // The plan reads the sources as the computer's opening did, each kind in its own way: a sector
  // met failing twice there is not read again.
  const disks::FailedSectors::Run failed_sectors;
  ScopeExit failed([this] { Abandon(); });
  if (!ApplyBatch(*GetCommit())) return false;
  failed.Dismiss();
  return true;
}

void OperationImpl::BeginRun(Processor::Progress* progress) {
  if (running_) Finish();
  description_.remove();
  cancel_requested_ = false;
  da_api_set(DaId::cancel_flag, false);
  // A volume stays mounted from one operation to the next, and a failed read that an earlier one
  // asked about must be offered again: the user may have mended the disk since.
  BlockCache::ForgetFailedReads();

  const auto parent = Query<Processor::ProgressCommit>(progress);
  const AutoRef<Commit> commit = CreateCommit();
  progress_ = MakeRef<OperationProgress>(parent, GetWeight());
  commit->AddListener(progress_);
  commit->SetNext(Query<CallbackHandler>(progress));
  if (parent) commit->SetMessenger(parent->GetMessenger());
  commit->AttachToController();
  commit_ = commit;
  running_ = true;
}

bool OperationImpl::ApplyBatch(Commit& commit) {
  const AttachedCallback attached(MakeRef<OperationCallback>(*this, commit));
  // A load that the user has cancelled is no failure: GetResult answers for it.
  return OpenLocalComputer() && (LoadBatchText() || commit.IsCancelled());
}

bool OperationImpl::OpenLocalComputer() {
  if (!da_api_is_open()) da_api_open(GetOpenMode());
  if (HasFlag(da_api_open_flags(), DaOpen::kNoLocalComputer)) {
    da_api_set(DaId::computer_local);
    if (da_api_get(DaId::computer)) return true;
    da_api_set(DaId::open_local);
  }
  return !IsCancelled();
}

BatchResult OperationImpl::GetResult(Processor::Progress* /*progress*/) {
  const AutoRef<Commit> commit = GetCommit();
  // A run that never began, as a stage behind one that failed, has done nothing.
  if (!commit) return BatchResult::kFailed;
  ScopeExit thrown([this] { Abandon(); });
  BatchResult result = [&] {
    const disks::FailedSectors::Run failed_sectors;
    return RunToEnd(*commit);
  }();
  thrown.Dismiss();

  if (result != BatchResult::kSucceeded && commit->IsCancelled()) result = BatchResult::kCancelled;
  commit->EndCommit();
  if (result == BatchResult::kFailed || result == BatchResult::kCancelled) DiscardPlan();
  return result;
}

BatchResult OperationImpl::RunToEnd(Commit& commit) {
  // Beginning a run makes the commit forget a cancel, so that is looked for before and after.
  if (IsCancelled()) return BatchResult::kCancelled;
  if (const BatchResult result = RunCommit(commit); result != BatchResult::kSucceeded) {
    return result;
  }
  if (IsCancelled()) return BatchResult::kCancelled;
  const bool completed = CompleteRun(commit);
  return completed && commit.GetError() == 0 ? BatchResult::kSucceeded : BatchResult::kFailed;
}

BatchResult OperationImpl::RunCommit(Commit& commit) { return commit.Run(UsesBackupOpMode()); }

bool OperationImpl::CompleteRun(Commit& /*commit*/) {
  return CreateBootRestoreStep() && !IsCancelled();
}

void OperationImpl::Finish() {
  const ScopeExit leave([this] {
    // What the user chose for every failed sector of a disk was for this operation alone. It may
    // have been chosen while the operation was planned, before it began.
    disks::ForgetSkipAllAnswers();
    if (const AutoRef<Commit> commit = GetCommit()) {
      commit->RemoveListener(progress_.Get().get());
      commit->DetachFromController();
    }
    running_ = false;
  });
  OnFinish();
}

void OperationImpl::Abandon() {
  // Asking makes the commit remember a cancel, which the engine is about to forget.
  if (const AutoRef<Commit> commit = GetCommit()) commit->IsCancelled();
  DiscardPlan();
  Finish();
}

void OperationImpl::DiscardPlan() {
  if (da_api_is_open()) da_api_reset();
}

void OperationImpl::Cancel() {
  cancel_requested_ = true;
  CancelEngine();
}

void OperationImpl::CancelEngine() {
  if (running_) GetCommit()->Cancel();
}

bool OperationImpl::IsCancelled() {
  const AutoRef<Commit> commit = GetCommit();
  return cancel_requested_ || (commit && commit->IsCancelled());
}

String OperationImpl::GetDescription() {
  if (HasDescription()) return description_;
  BuildDaApiBatch(UsesBackupOpMode());
  String text;
  for (const PendingStep& step : PendingSteps().steps()) {
    text.append(step.description).append(u'\n');
  }
  return text;
}

bool OperationImpl::SaveState() {
  description_ = GetDescription();
  return CaptureJournal();
}

bool OperationImpl::RestoreState() {
  description_.remove();
  return LoadBatchText();
}

void RefreshEngineUntil(const DaValue& mark) { plan::undoToMark(mark); }

}  // namespace DaProcessor

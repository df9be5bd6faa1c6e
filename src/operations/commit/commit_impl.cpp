#include "operations/commit/commit_impl.h"

#include "disks/holders/lookups.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/stddisk.h"
#include "framework/text/trace.h"
#include "operations/commit/callback_controller.h"
#include "operations/commit/pending_steps.h"
#include "operations/commit/traces.h"
#include "operations/model/object_texts.h"
#include "operations/model/selection.h"
#include "texts/batch.h"
#include "texts/commit.h"

namespace DaProcessor {
namespace {

using Processor::format_message;
using Processor::MessageFlags;
using Processor::ProgressPhase;
using Processor::ProgressState;
using Processor::StepKind;
using Processor::trace_format;

constexpr uint32_t kCommitMessageCode = make_error_code(1, 500);
constexpr MessageFlags kTracedError = MessageFlags::kIconError | MessageFlags::kTrace;

struct TitleAndText {
  TextId title;
  TextId text;
};

// By the value of `computer_error`.
constexpr std::pair<uint32_t, TitleAndText> kComputerErrors[] = {
    {1, {texts::kModulesMissingTitle, texts::kModulesMissing}},
    {2, {texts::kModulesFailedTitle, texts::kModulesFailed}},
    {3, {texts::kDisksInUseTitle, texts::kDisksInUse}},
    {4, {texts::kNoRightsTitle, texts::kNoRights}},
    {6, {texts::kNetworkErrorTitle, texts::kNetworkError}},
    {7, {texts::kAgentBusyTitle, texts::kAgentBusy}},
    {8, {texts::kRestartRequiredTitle, texts::kRestartRequired}},
};

TitleAndText DiskErrorTexts(Fdisk::IoCode code) {
  switch (code) {
    case Fdisk::IoCode::kRead:
      return {texts::kSectorReadErrorTitle, texts::kSectorReadError};
    case Fdisk::IoCode::kWrite:
      return {texts::kSectorWriteErrorTitle, texts::kSectorWriteError};
    default:
      return {texts::kDiskSyncErrorTitle, texts::kDiskSyncError};
  }
}

bool HasSupportedDisk() {
  const DaOpen flags = da_api_open_flags();
  // A volume that fills its disk without a table is an easy volume of its own, which is read and
  // backed up as a partition is.
  const bool whole_disk_supported = HasFlag(flags, DaOpen::kEasyVolumes);
  const bool dynamic_supported =
      whole_disk_supported && !HasFlag(flags, DaOpen::kWholeDiskVolumesOnly);
  const Inspection inspection;
  da_api_set(DaId::cur_disk, 0);
  for (da_api_set(DaId::disk_next); da_api_get(DaId::cur_disk); da_api_set(DaId::disk_next)) {
    const uint32_t unsupported = da_api_get(DaId::disk_unsup);
    if (unsupported == 0) return true;
    if (unsupported == disks::partition_type::kDynamicDisk && dynamic_supported) return true;
    if (unsupported == disks::partition_type::kWholeDiskVolume && whole_disk_supported) return true;
  }
  return false;
}

String PartitionName(uint32_t id) { return id ? ObjectDisplayText(id) : String(); }

// The report on one of a series of partitions that are locked or checked; it is also traced.
ProgressState SeriesReport(TextId pattern, int trace_code, uint32_t holder_id, uint32_t done,
                           uint32_t total) {
  const String caption = format_message(pattern, PartitionName(holder_id));
  trace_format(Processor::kTraceInfo, kTraceCommit, trace_code, caption);
  return ProgressState()
      .SetStepKind(StepKind::kBoundary)
      .SetStepTotal(total)
      .SetStepPosition(done)
      .SetCaptionText(caption);
}

ProgressState NewStepReport() {
  return ProgressState().SetCaptionText(texts::kCurrentOperation).SetStepPosition(0);
}

}  // namespace

AutoRef<Commit> CreateCommit() { return MakeRef<CommitImpl>(); }

BatchResult CommitImpl::Run(bool backup_mode) {
  if (const auto outer = Query<DaProcessor::Commit>(GetNext())) return outer->Run(backup_mode);

  const MutexGuard guard(*this);
  BuildDaApiBatch(backup_mode);
  if (CallbackController::IsEmpty()) {
    AttachToController();
    attached_by_run_ = true;
  }
  return CommitBatch() ? BatchResult::kSucceeded : BatchResult::kFailed;
}

bool CommitImpl::CommitBatch() {
  if (!CanCommit()) return false;
  cancelled_ = false;
  error_ = 0;
  return true;
}

void CommitImpl::EndCommit() {
  const MutexGuard guard(*this);
  Discard();
  ClearPendingSteps();
  LeaveController();
}

// Without the object's lock: a listener that holds it may be waiting for the cancelling thread.
void CommitImpl::Cancel() {
  cancelled_ = true;
  da_api_set(DaId::cancel_flag, true);
  Processor::CommitImpl::Cancel();
  LeaveController();
}

bool CommitImpl::IsCancelled() {
  if (da_api_get(DaId::cancel_flag)) cancelled_ = true;
  return cancelled_;
}

// A cancel that came between two engine commands was forgotten when the second began.
void CommitImpl::RepeatCancel() {
  if (cancelled_) da_api_set(DaId::cancel_flag, true);
}

void CommitImpl::LeaveController() {
  if (attached_by_run_.exchange(false)) DetachFromController();
}

ProgressPhase CommitImpl::GetResult() {
  if (IsCancelled()) return ProgressPhase::kCancelled;
  return GetError() == 0 ? ProgressPhase::kSucceeded : ProgressPhase::kFailed;
}

bool CommitImpl::CheckComputer(uint32_t code, bool close_on_failure) {
  if (!da_api_get(DaId::computer)) return false;
  if (code == 0) code = da_api_get(DaId::computer_error);

  ComputerErrorText reason;
  if (code != 0) {
    reason = GetComputerErrorText(code);
  } else if (!da_api_get(DaId::disks)) {
    reason.title = texts::kNoDisksFound;
  } else if (!HasSupportedDisk()) {
    reason.title = texts::kNoSupportedDisk;
  } else {
    return true;
  }

  if (close_on_failure) da_api_set(DaId::close_computer);
  // The box is the user's whole answer to why nothing can be done, so it says it in words: the
  // code that names the question goes to the trace alone.
  trace_format(Processor::kTraceError, error_facility(kCommitMessageCode),
               error_number(kCommitMessageCode),
               reason.text.isEmpty() ? reason.title : reason.title + u" " + reason.text);
  Ask({.message = reason.title,
       .details = reason.text,
       .flags = MessageFlags::kIconError | MessageFlags::kOk});
  return false;
}

ComputerErrorText CommitImpl::GetComputerErrorText(uint32_t code) {
  if (code == 0) return {};
  for (const auto& [known_code, reason] : kComputerErrors) {
    if (code == known_code) return {reason.title, reason.text};
  }
  return {texts::kNoDiskAccessTitle, texts::kNoDiskAccess, false};
}

namespace {

HookAnswer HookAnswerOf(MessageFlags answer) {
  switch (answer) {
    case MessageFlags::kRetry:
      return HookAnswer::kRetry;
    case MessageFlags::kSkip:
      return HookAnswer::kSkip;
    case MessageFlags::kSkipAll:
      return HookAnswer::kSkipAll;
    default:
      return HookAnswer::kAbort;
  }
}

}  // namespace

// Sectors side by side that fail in one read are one question, which names them all; the others
// of the run take its answer unasked.
HookAnswer CommitImpl::AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                    uint32_t /*holder_id*/) {
  disks::FailedRun* run = disks::CurrentFailedRun();
  if (run && run->answer) return *run->answer;
  const disks::stddisk* failed = disks::FindDiskByHandle(disk);
  const uint32_t disk_number = failed ? failed->GetDiskNum() : 0;
  const auto [title, pattern] = DiskErrorTexts(code);
  const uint32_t last = run && run->count > 1 ? run->first_sector + run->count - 1 : sector;
  const String details = last > sector
                             ? format_message(texts::kSectorsReadError, sector, last, disk_number)
                             : format_message(pattern, sector, disk_number);
  const HookAnswer answer =
      HookAnswerOf(Ask({.code = kCommitMessageCode,
                        .message = title,
                        .details = details,
                        .flags = kTracedError | MessageFlags::kRetry | MessageFlags::kSkip |
                                 MessageFlags::kSkipAll | MessageFlags::kCancel}));
  if (run && answer != HookAnswer::kRetry) run->answer = answer;
  return answer;
}

void CommitImpl::OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total,
                                bool /*begins*/) {
  if (IsCancelled()) return RepeatCancel();
  Notify(done == total
             ? NewStepReport()
             : SeriesReport(texts::kLockingPartition, kTraceLocking, holder_id, done, total));
}

void CommitImpl::OnCheckProgress(uint32_t holder_id, bool /*flag*/, uint32_t done, uint32_t total) {
  if (IsCancelled()) return RepeatCancel();
  ProgressState report = done == total ? NewStepReport().SetStepKind(StepKind::kWorking)
                                       : SeriesReport(texts::kCheckingPartition, kTraceChecking,
                                                      holder_id, done, total);
  Notify(report.RequestAll());
}

void CommitImpl::OnCommand(DaId command) {
  RepeatCancel();
  PendingStepList& steps = PendingSteps();
  ProgressState report = NewStepReport();
  report.SetPhase(ProgressPhase::kRunning).SetTotal(steps.TotalWeight());
  if (command == DaId::commit) {
    Notify(report.SetStepKind(StepKind::kWorking)
               .SetActionText(texts::kSynchronizing)
               .SetPosition(steps.TotalWeight())
               .SetStepTotal(1));
    return;
  }

  steps.CursorNext();
  const PendingStep step = steps.Current() ? *steps.Current() : PendingStep{};
  Notify(report.SetStepKind(StepKind::kBoundary)
             .SetActionText(step.description)
             .SetPosition(steps.WeightBefore()));
  trace_format(Processor::kTraceInfo, kTraceCommit, kTraceStepStarted, texts::kStepStarted,
               step.op_code, step.title);
}

void CommitImpl::OnStepProgress(uint32_t done, uint32_t total) {
  RepeatCancel();
  const PendingStepList& steps = PendingSteps();
  const uint64_t weight = steps.Current() ? steps.Current()->weight : 0;
  const auto share = static_cast<uint32_t>(total ? done * weight / total : 0);
  Notify(ProgressState()
             .SetStepKind(StepKind::kWorking)
             .SetStepTotal(total)
             .SetStepPosition(done)
             .SetPosition(steps.WeightBefore() + share));
}

String StepFailureText(const ErrorReport& report) {
  // A step on a whole disk, or on none, names no partition.
  const disks::stddisk* disk = disks::FindDiskByHandle(report.disk);
  const bool on_partition = report.partition != 0 || report.goes_on;
  const TextId pattern = on_partition ? texts::kStepFailed
                         : disk       ? texts::kDiskStepFailed
                                      : texts::kUnplacedStepFailed;
  const String name = on_partition ? PartitionName(report.partition)
                      : disk       ? format_message("{0}", disk->GetDiskNum())
                                   : String();
  return format_message(pattern, report.disk, name, report.error, ErrorText(report.error),
                        report.goes_on, report.command == DaId::check);
}

void CommitImpl::ReportError(const ErrorReport& report) {
  if (!report.told) {
    trace_format(Processor::kTraceError, kTraceCommit, kTraceStepFailed, "{0}",
                 StepFailureText(report));
  }
  if (!report.goes_on) error_ = report.error.Code();
  RepeatCancel();
  // The error goes on up the chain, to the caller that words it for the user and keeps it.
  CallbackDelegator::ReportError(report);
}

CommitDelegator::CommitDelegator(const AutoRef<DaProcessor::Commit>& target)
    : Implements(AutoRef<Processor::Commit>(target)), target_(this, target) {
  SetNext(target);
}

BatchResult CommitDelegator::Run(bool backup_mode) {
  return target_ ? target_->Run(backup_mode) : BatchResult::kFailed;
}

void CommitDelegator::EndCommit() {
  if (target_) target_->EndCommit();
}

uint32_t CommitDelegator::GetError() { return target_ ? target_->GetError() : 0; }

void CommitDelegator::SetError(uint32_t code) {
  if (target_) target_->SetError(code);
}

bool CommitDelegator::CheckComputer(uint32_t code, bool close_on_failure) {
  return target_ && target_->CheckComputer(code, close_on_failure);
}

ComputerErrorText CommitDelegator::GetComputerErrorText(uint32_t code) {
  return target_ ? target_->GetComputerErrorText(code) : ComputerErrorText{.known = false};
}

}  // namespace DaProcessor

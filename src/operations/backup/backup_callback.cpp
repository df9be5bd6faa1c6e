#include "operations/backup/backup_callback.h"

#include <algorithm>
#include <utility>

#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "imaging/media/multi_file_writer.h"
#include "imaging/volume/errors.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_stream.h"
#include "operations/commit/traces.h"
#include "operations/model/object_texts.h"
#include "operations/model/selection.h"
#include "texts/backup.h"

namespace Stelvarin {
namespace {

using DaProcessor::ErrorReport;
using Processor::format_message;
using resizer::ErrorCode;
using enum MessageFlags;

// The first of the error and its causes that says that the archive's own bytes are damaged.
ErrorRef DamageIn(const ErrorRef& error) {
  for (ErrorRef reason = error; reason; reason = reason.Cause()) {
    if (DaProcessor::IsDamage(reason) && !DaProcessor::IsDamage(reason.Cause())) return reason;
  }
  return {};
}

// The engine's errors have their catalogue's words; any other, as a file error, its own text, or
// that of its code.
String ReasonText(const ErrorRef& error) {
  if (resizer::CatalogueTextOf(error)) return DaProcessor::ErrorText(error);
  const String own = Processor::ErrorDisplayText(error);
  return own.isEmpty() ? DaProcessor::ErrorText(error) : own;
}

// Damage of a partition's file system, which the reading of its volume finds: the older codes in
// one row, and those of damage that it learned to name since.
bool IsFileSystemError(const ErrorRef& error) {
  if (error.Code() >= ToNumber(ErrorCode::kInvalidFormat) &&
      error.Code() <= ToNumber(ErrorCode::kUnfinishedTransactions)) {
    return true;
  }
  constexpr ErrorCode kLater[] = {ErrorCode::kIndexCorrupted, ErrorCode::kRunPastVolume,
                                  ErrorCode::kReadThroughCopy, ErrorCode::kSharedBlocks};
  return std::ranges::any_of(kLater, [&](ErrorCode code) { return error.Is(code); });
}

}  // namespace

BackupCallback::BackupCallback(DaProcessor::Commit& commit, ArchiveOperation& operation,
                               const AutoRef<DaProcessor::CallbackHandler>& next)
    : CallbackDelegator(next),
      commit_(&commit),
      operation_(&operation),
      quiet_(operation.IsQuiet()) {}

void BackupCallback::ReportError(const ErrorReport& report) {
  ErrorReport told = report;
  told.told = true;
  if (report.command == DaId::archive_check && DaProcessor::IsDamage(report.error) &&
      operation_->TellsArchiveDamage()) {
    return CallbackDelegator::ReportError(told);
  }
  if (report.error.Is(ErrorCode::kCanceled) || (!commit_->IsCancelled() && !Present(report))) {
    commit_->Cancel();
  }
  // The commit would name the partition by letters that the archive saw, which no attached disk
  // may have: the step is told here, by the partition's place in its point.
  const String step = report.error.Is(ErrorCode::kCanceled) ? String() : ArchiveStepFailure(report);
  if (!step.isEmpty()) {
    Processor::trace_format(Processor::kTraceError, DaProcessor::kTraceCommit,
                            DaProcessor::kTraceStepFailed, texts::kArchiveStepFailedDetails, step,
                            report.error);
  }
  // The refusal of a volume size says all there is to say of the run.
  const bool said = !step.isEmpty() || backupmedia::VolumeSizeTooSmall(report.error);
  CallbackDelegator::ReportError(said ? told : report);
}

String BackupCallback::ArchiveStepFailure(const ErrorReport& report) const {
  if (report.partition == 0 || report.goes_on) return {};
  uint32_t disk = 0;
  int32_t point_item = 0;
  std::vector<uint32_t> disks;
  {
    const DaProcessor::Inspection inspection;
    da_api_set(DaId::id, report.partition);
    if (da_api_error() != DaError::kNone || da_api_get(DaId::archive_index).Number() == 0) {
      return {};
    }
    disk = da_api_get(DaId::cur_disk);
    point_item = da_api_get(DaId::disk_archive_pit).As<int32_t>();
    da_api_set(DaId::computer, operation_->GetComputer());
    da_api_set(DaId::archive_pit_cur, point_item);
    disks = plan::DisksOfSelectedComputer();
  }
  // Numbered as `list` and --from number them.
  const auto disk_at = std::ranges::find(disks, disk);
  const std::vector<plan::Extent> partitions = plan::PartitionsOf(disk);
  const auto partition = std::ranges::find(
      partitions, report.partition, [](const plan::Extent& extent) { return extent.name.id; });
  uint32_t point = 0;
  bool found = false;
  for (const auto walk = operation_->CreatePitsIterator(); walk->IsValid() && !found;
       walk->Next()) {
    ++point;
    const auto pit = Processor::Query<DaProcessor::ArchivePit>(walk->GetCurrentItem());
    found = pit && pit->GetNumber() == point_item;
  }
  if (!found || disk_at == disks.end() || partition == partitions.end()) return {};
  return format_message(
      texts::kArchivePartitionStepFailed, static_cast<uint32_t>(partition - partitions.begin() + 1),
      static_cast<uint32_t>(disk_at - disks.begin() + 1), point, operation_->GetLocationText());
}

DaProcessor::HookAnswer BackupCallback::AskDiskError(uint32_t disk, Fdisk::IoCode code,
                                                     uint32_t sector, uint32_t holder_id) {
  const DaProcessor::HookAnswer answer =
      CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
  if (code == Fdisk::IoCode::kWrite && answer == DaProcessor::HookAnswer::kAbort) {
    operation_->NoteDeclinedWrite();
  }
  return answer;
}

MessageRequest BackupCallback::Describe(const ErrorReport& report) const {
  const ErrorRef& error = report.error;
  MessageRequest request;
  request.code =
      make_error_code(error_facility(resizer::kInternalErrorCode), error_number(error.Code()));
  request.details = ReasonText(error);
  if (error.Is(ErrorCode::kSnapshotFailed) && report.partition != 0) {
    request.message = texts::kVolumeUnavailable;
    request.details = format_message(texts::kVolumeUnavailableAdvice,
                                     DaProcessor::ObjectDisplayText(report.partition));
  } else if (const ErrorRef damage = operation_->WritesArchive() ? ErrorRef() : DamageIn(error)) {
    // A read of the archive that found it damaged is no bad sector of a disk.
    request.message = format_message(texts::kArchiveDamaged, operation_->GetLocationText(),
                                     DaProcessor::ErrorReason(damage));
    request.details = String();
  } else if (error.Is(ErrorCode::kRead)) {
    request.message = texts::kDiskReadFailed;
    request.details = texts::kDiskReadFailedCause;
  } else if (error.Is(ErrorCode::kDiskFull) && operation_->IsHidden()) {
    request.message = texts::kKeepvaultFull;
    request.details = texts::kKeepvaultFullAdvice;
  } else if (const ErrorRef left = backupmedia::NewArchiveLeftBeside(error)) {
    // Every byte reached the archive: the run failed in replacing the old one, as the text says.
    request.message = left.GetText();
    request.details = Processor::ErrorDisplayText(left.Cause());
  } else if (const ErrorRef too_small = backupmedia::VolumeSizeTooSmall(error)) {
    request.message = too_small.GetText();
    request.details = String();
  } else if (error.Is(ErrorCode::kWrite) && operation_->WritesArchive()) {
    request.message = texts::kArchiveWriteFailed;
    request.details = texts::kArchiveWriteFailedCause;
  } else if (error.Is(ErrorCode::kWrite)) {
    request.message = texts::kTargetWriteFailed;
    request.details = texts::kTargetWriteFailedCause;
  } else if (IsFileSystemError(error) && report.goes_on) {
    // The check that found the damage names the partition and the damage as the script's lines do.
    request.message = Processor::WithoutErrorTags(DaProcessor::StepFailureText(report));
    request.details = String();
  } else if (IsFileSystemError(error)) {
    request.message = texts::kPartitionError;
    request.details = format_message(texts::kPartitionErrorDetails, request.details);
  }
  return request;
}

bool BackupCallback::Present(const ErrorReport& report) {
  MessageRequest request = Describe(report);
  if (quiet_ || (!report.goes_on && operation_->CallerTellsFailures())) {
    DaProcessor::TraceFailure(request.code, "{0}{1}", request.message, request.details);
    return !report.goes_on;
  }
  if (!report.goes_on) {
    request.flags = kIconError | kTrace;
    Ask(Shown(request, report.error.Code()));
    return true;
  }
  // A caller that tells failures asks about the damage itself, in the words of its work, and
  // cancels the work when it is not to go on: one question, not two.
  if (operation_->CallerTellsFailures()) {
    DaProcessor::TraceFailure(request.code, "{0}{1}", request.message, request.details);
    return true;
  }
  // The question's own number names it in the traces; its face gives the error's code.
  MessageRequest question = Shown(request, report.error.Code());
  question.code = ToNumber(ArchiveMessage::kSectorBySector);
  question.details.append(String(texts::kSectorBySectorQuestion));
  question.flags = kIconWarning | kTrace | kOk | kCancel;
  return Ask(question) == kOk;
}

// The error's text with the error's own code after it, as the error dialog and the script's lines
// give it, unless it ends with the code already; an error told only by its details has those as its
// text.
MessageRequest BackupCallback::Shown(MessageRequest request, uint32_t error_code) {
  if (request.message.isEmpty()) request.message = std::exchange(request.details, String());
  const String code = Processor::WithErrorCode(String(), error_code).trim();
  if (!request.message.View().ends_with(code.View())) {
    request.message = Processor::WithErrorCode(request.message, error_code);
  }
  return request;
}

// A commit has a messenger only when the operation runs under a progress that has one.
MessageFlags BackupCallback::Ask(const MessageRequest& request) {
  return commit_->GetMessenger() ? commit_->Ask(request) : operation_->AskUser(request);
}

}  // namespace Stelvarin

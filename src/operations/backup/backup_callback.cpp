#include "operations/backup/backup_callback.h"

#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "imaging/media/multi_file_writer.h"
#include "imaging/volume/errors.h"
#include "operations/backup/archive_trace.h"
#include "operations/model/object_texts.h"
#include "texts/backup.h"

namespace Stelvarin {
namespace {

using DaProcessor::ErrorReport;
using Processor::format_message;
using resizer::ErrorCode;
using enum MessageFlags;

bool IsFileSystemError(const ErrorRef& error) {
  return error.Code() >= ToNumber(ErrorCode::kInvalidFormat) &&
         error.Code() <= ToNumber(ErrorCode::kUnfinishedTransactions);
}

}  // namespace

BackupCallback::BackupCallback(DaProcessor::Commit& commit, ArchiveOperation& operation,
                               const AutoRef<DaProcessor::CallbackHandler>& next)
    : CallbackDelegator(next),
      commit_(&commit),
      operation_(&operation),
      quiet_(operation.IsQuiet()) {}

void BackupCallback::ReportError(const ErrorReport& report) {
  if (report.error.Is(ErrorCode::kCanceled) || (!commit_->IsCancelled() && !Present(report))) {
    commit_->Cancel();
  }
  CallbackDelegator::ReportError(report);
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
  request.details = DaProcessor::ErrorText(error);
  if (error.Is(ErrorCode::kSnapshotFailed) && report.partition != 0) {
    request.message = texts::kVolumeUnavailable;
    request.details = format_message(texts::kVolumeUnavailableAdvice,
                                     DaProcessor::ObjectDisplayText(report.partition));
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
  } else if (error.Is(ErrorCode::kWrite) && operation_->WritesArchive()) {
    request.message = texts::kArchiveWriteFailed;
    request.details = texts::kArchiveWriteFailedCause;
  } else if (error.Is(ErrorCode::kWrite)) {
    request.message = texts::kTargetWriteFailed;
    request.details = texts::kTargetWriteFailedCause;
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
    Ask(request);
    return true;
  }
  // A caller that tells failures asks about the damage itself, in the words of its work, and
  // cancels the work when it is not to go on: one question, not two.
  if (operation_->CallerTellsFailures()) {
    DaProcessor::TraceFailure(request.code, "{0}{1}", request.message, request.details);
    return true;
  }
  request.code = ToNumber(ArchiveMessage::kSectorBySector);
  request.details.append(String(texts::kSectorBySectorQuestion));
  request.flags = kIconWarning | kTrace | kOk | kCancel;
  return Ask(request) == kOk;
}

// A commit has a messenger only when the operation runs under a progress that has one.
MessageFlags BackupCallback::Ask(const MessageRequest& request) {
  return commit_->GetMessenger() ? commit_->Ask(request) : operation_->AskUser(request);
}

}  // namespace Stelvarin

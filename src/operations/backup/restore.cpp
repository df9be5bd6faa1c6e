#include "operations/backup/restore.h"

#include "engine/core/da_api.h"
#include "framework/text/format_message.h"
#include "operations/backup/archive_trace.h"
#include "operations/commit/pending_steps.h"
#include "texts/backup.h"

namespace DaProcessor {

BackupImageReader* Restore::GetImageReader() const {
  return GetStream() ? GetStream()->GetImageReader() : nullptr;
}

String Restore::GetTitle() { return texts::kRestoreTitle; }

String Restore::GetDescription() {
  if (!IsArchiveOpen()) return {};
  return IsFileArchive() ? GetSummary() : ArchiveOperationImpl::GetDescription();
}

String Restore::GetSummary() {
  if (GetState() == OpenResult::kClosed) OpenForRead();
  // An image shows neither.
  const uint32_t point_count = 0;
  const String date;
  return Processor::format_message(texts::kRestoreSummary, GetLocationText(), String(),
                                   file_options_.comment, IsFileLocation(),
                                   GetKind() == ArchiveKind::kFiles, IsFileArchive(),
                                   file_options_.destination, point_count, date);
}

bool Restore::IsFileArchive() {
  return ArchiveOperationImpl::IsFileArchive() || !file_options_.include.empty();
}

bool Restore::ApplyBatch(Commit& commit) {
  if (GetKind() != ArchiveKind::kFiles && !OpenLocalComputer()) return false;
  if (OpenForRead() != OpenResult::kDone) return false;
  if (!(IsFileArchive() ? StartFileRestore() : LoadImageRestore(commit))) return false;
  TraceSummary(ArchiveTrace::kRestoreSummary, GetDescription());
  return true;
}

bool Restore::LoadImageRestore(Commit& commit) {
  if (!ArchiveOperationImpl::ApplyBatch(commit)) return false;
  BuildDaApiBatch(false);
  if (!PendingSteps().steps().empty() || commit.IsCancelled()) return true;
  TraceFailure(FileError::kNotFound, texts::kNothingToRestore);
  return false;
}

bool Restore::StartFileRestore() {
  trace_error_with_context(make_error(FileError::kNotSupported), texts::kUnknownRestoreError);
  return false;
}

}  // namespace DaProcessor

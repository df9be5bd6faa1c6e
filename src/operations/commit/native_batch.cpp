#include "operations/commit/native_batch.h"

#include "engine/core/da_api.h"
#include "framework/text/trace.h"
#include "operations/commit/traces.h"
#include "texts/commit.h"

namespace DaProcessor {
namespace {

std::optional<std::string> TakeEngineJournal() {
  std::string text;
  if (da_api_write_state(text, /*keep_plan=*/false) != DaJournalResult::kDone) return std::nullopt;
  return text;
}

String JournalResultText(DaJournalResult result) {
  switch (result) {
    case DaJournalResult::kNoComputer:
      return texts::kJournalNoComputer;
    case DaJournalResult::kSeveralComputers:
      return texts::kJournalSeveralComputers;
    case DaJournalResult::kInconsistent:
      return texts::kJournalInconsistent;
    case DaJournalResult::kNoText:
      return texts::kJournalNoText;
    case DaJournalResult::kWrongVersion:
      return texts::kJournalWrongVersion;
    case DaJournalResult::kDiskNotFound:
      return texts::kJournalDiskNotFound;
    case DaJournalResult::kPartitionNotFound:
      return texts::kJournalPartitionNotFound;
    case DaJournalResult::kEndedEarly:
      return texts::kJournalEndedEarly;
    case DaJournalResult::kFileSystemError:
      return texts::kJournalFileSystemError;
    case DaJournalResult::kDamaged:
      return texts::kJournalDamaged;
    case DaJournalResult::kCannotLock:
      return texts::kJournalCannotLock;
    default:
      return {};
  }
}

}  // namespace

bool DaNativeBatchImpl::CaptureJournal() {
  const std::optional<std::string> journal = TakeEngineJournal();
  text_ = journal.value_or("");
  return journal.has_value();
}

std::optional<std::string> DaNativeBatchImpl::GetBatchText() {
  return HasBatchText() ? text_ : TakeEngineJournal();
}

bool DaNativeBatchImpl::LoadBatchText() {
  if (!HasBatchText()) return true;
  ErrorRef error;
  const DaJournalResult result = da_api_read_state(text_.c_str(), error);
  if (result == DaJournalResult::kDone) return !da_api_get(DaId::cancel_flag);
  // A plan that names what is no longer there says so in a sentence of its own: the result's
  // number and generic text would only stand in front of it.
  if (const String own = error ? error.GetText() : String(); !own.isEmpty()) {
    Processor::trace_format(Processor::kTraceError, kTraceBatch, kTraceJournalNotLoaded, u"{0}",
                            own);
    return false;
  }
  Processor::trace_format(Processor::kTraceError, kTraceBatch, kTraceJournalNotLoaded,
                          texts::kJournalNotLoaded, result, JournalResultText(result),
                          static_cast<bool>(error), error.Code(), ErrorText(error));
  return false;
}

bool DaNativeBatchImpl::CreateBootRestoreStep() {
  da_api_boot_restore_create();
  const DaError error = da_api_error();
  // Only this error has been through the error hook, which traces its reason.
  if (error != DaError::kNone && error != DaError::kOperationFailed) {
    Processor::trace_format(Processor::kTraceError, kTraceBatch, kTraceStepsNotCarriedOut,
                            texts::kStepsNotCarriedOut, error);
  }
  return error == DaError::kNone && !da_api_get(DaId::cancel_flag);
}

}  // namespace DaProcessor

/*
 * Chooses the words for a run that was stopped. The kind of run is found by asking the operation
 * for its interfaces, and what a restore of files left behind is read from the record that the
 * operation keeps of it.
 */
#include "operations/backup/interruption_text.h"

#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "operations/backup/check_archive.h"
#include "operations/backup/product.h"
#include "operations/backup/restore.h"
#include "texts/launcher.h"

namespace DaProcessor {

String InterruptionText(ArchiveOperation& operation, const String& signal, RestoreAgain again) {
  const String archive = operation.GetLocationText();
  if (Query<Backup>(&operation)) {
    return Processor::format_message(texts::kBackupInterrupted, signal, archive);
  }
  if (Query<CheckArchive>(&operation)) {
    return Processor::format_message(texts::kCheckInterrupted, signal, archive);
  }
  if (Query<Restore>(&operation)) {
    // Work on files has no steps of the engine.
    if (!Query<Processor::BatchDummyInterface>(&operation)) {
      return Processor::format_message(texts::kFileRestoreInterrupted, signal, archive);
    }
    // `again` matters only here; the other kinds of run have one wording each.
    return Processor::format_message(again == RestoreAgain::kByNewPlan
                                         ? texts::kRestoreInterrupted
                                         : texts::kWindowRestoreInterrupted,
                                     signal, archive);
  }
  return Processor::format_message(texts::kRunInterrupted, signal);
}

String StoppedRestoreText(const ArchiveOperation& operation, bool markup) {
  const auto* run = dynamic_cast<const ArchiveOperationImpl*>(&operation);
  // An operation of another implementation, or one with no stopped restore on record, gives the
  // empty text.
  if (!run || !run->GetStoppedRestore()) return {};
  const ArchiveOperationImpl::StoppedRestore& stopped = *run->GetStoppedRestore();
  String text;
  // The two sentences are independent. A path with 3 kept files gives both, joined by a space; no
  // path and 0 files gives only the sentence that none was kept.
  if (!stopped.at.isEmpty()) {
    text = Processor::format_message(texts::kFileRestoreStoppedAt,
                                     markup ? Processor::MarkupLiteral(stopped.at) : stopped.at);
    text += String(u" ");
  }
  if (stopped.kept.files == 0) {
    return text + Processor::format_message(texts::kFileRestoreStoppedNone);
  }
  return text + Processor::format_message(texts::kFileRestoreStoppedKept, stopped.kept.files);
}

}  // namespace DaProcessor

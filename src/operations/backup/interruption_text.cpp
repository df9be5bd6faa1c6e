#include "operations/backup/interruption_text.h"

#include "framework/text/format_message.h"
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
    return Processor::format_message(again == RestoreAgain::kByNewPlan
                                         ? texts::kRestoreInterrupted
                                         : texts::kWindowRestoreInterrupted,
                                     signal, archive);
  }
  return Processor::format_message(texts::kRunInterrupted, signal);
}

}  // namespace DaProcessor

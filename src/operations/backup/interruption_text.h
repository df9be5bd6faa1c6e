// What a run that a signal stopped at its next safe point has left, as its operation tells it: the
// script and the window say it in the same words.
#pragma once

#include "operations/backup/archive_operation.h"

namespace DaProcessor {

// How a restore of disks or partitions is asked for again: a script makes its plan anew, the window
// goes through its wizard.
enum class RestoreAgain { kByNewPlan, kByWizard };

// The line for a backup, a check, a restore of disks or partitions or one of files, with the
// signal's name, as "SIGTERM"; the plain line for any other run.
String InterruptionText(ArchiveOperation& operation, const String& signal, RestoreAgain again);

// What a restore of files that was stopped has left on its target: the file that the stop cut
// short, which is not there, and how many stand whole. Empty unless the last run was a restore of
// files that was stopped. With `markup`, the path is shown as it stands in rich text.
String StoppedRestoreText(const ArchiveOperation& operation, bool markup);

}  // namespace DaProcessor

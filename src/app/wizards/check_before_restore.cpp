#include "app/wizards/check_before_restore.h"

#include "app/wizards/declined_read_stop.h"
#include "framework/text/format_message.h"
#include "operations/backup/summary_literal.h"
#include "runtime/base/scope_exit.h"
#include "texts/restore_wizard.h"

namespace {

// As the check's own summary numbers the kinds of archive.
enum class SummaryKind : int32_t { kNone = 0, kFiles = 1, kImage = 2 };

}  // namespace

Processor::String CvCheckBeforeRestore::GetDescription() {
  // The Keepvault is no one archive before a point of it is chosen: the check's own summary tells
  // it by its name alone.
  if (IsHidden()) return CheckArchive::GetDescription();
  if (GetState() == DaProcessor::OpenResult::kClosed) OpenForRead();
  uint32_t points = 0;
  for (const auto walk = CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
    if (walk->GetCurrentItem()) ++points;
  }
  const SummaryKind kind = GetKind() == DaProcessor::ArchiveKind::kFiles   ? SummaryKind::kFiles
                           : GetKind() == DaProcessor::ArchiveKind::kImage ? SummaryKind::kImage
                                                                           : SummaryKind::kNone;
  // The archive's name is shown as it stands, never read as markup.
  return Processor::format_message(texts::kCheckBeforeRestoreSummary,
                                   DaProcessor::SummaryLiteral(GetLocationText()), IsFileLocation(),
                                   static_cast<int32_t>(kind), points);
}

Processor::BatchResult CvCheckBeforeRestore::GetResult(Processor::Progress* progress) {
  failed_ = false;
  running_ = true;
  const ScopeExit done([this] { running_ = false; });
  const CvRunQuestions questions(GetCommit(), noting_);
  const Processor::BatchResult result = CheckArchive::GetResult(progress);
  failed_ = result == Processor::BatchResult::kFailed;
  return result;
}

bool CvCheckBeforeRestore::ApplyBatch(DaProcessor::Commit& commit) {
  const CvRunQuestions questions(Processor::AutoRef<DaProcessor::Commit>(&commit), noting_);
  return CheckArchive::ApplyBatch(commit);
}

#include "operations/backup/archive_operation.h"

#include "runtime/base/scope_exit.h"

namespace DaProcessor {

Processor::InterfaceRef ArchiveOperationImpl::QueryInterface(Processor::InterfaceId id) {
  if (id == Processor::BatchDummyInterface::Id && IsFileArchive()) return nullptr;
  return Implements::QueryInterface(id);
}

BatchResult ArchiveOperationImpl::GetResult(Processor::Progress* progress) {
  if (!IsFileArchive()) return OperationImpl::GetResult(progress);
  const ScopeExit end([this] { EndFileOperation(); });
  return RunFileOperation(Query<Processor::ProgressCommit>(progress).get());
}

bool ArchiveOperationImpl::GetText(int kind, String& text, uint32_t /*flags*/) {
  if (kind != kTextSummary) return false;
  const String summary = GetSummary();
  text.append(summary);
  return !summary.isEmpty();
}

bool ArchiveOperationImpl::ApplyBatch(Commit& commit) {
  const bool applied = OperationImpl::ApplyBatch(commit);
  ReselectComputer();
  return applied;
}

void ArchiveOperationImpl::OnFinish() {
  if (!KeepsOpen()) Close();
}

}  // namespace DaProcessor

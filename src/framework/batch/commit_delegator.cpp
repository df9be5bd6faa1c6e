#include "framework/batch/commit_delegator.h"

#include <utility>

namespace Processor {

ProgressCommitDelegator::ProgressCommitDelegator(const AutoRef<ProgressCommit>& target)
    : target_(this, target) {}

InterfaceRef ProgressCommitDelegator::QueryInterface(InterfaceId id) {
  if (id == Messenger::Id) return GetMessenger();
  return Implements::QueryInterface(id);
}

void ProgressCommitDelegator::Update(const ProgressState& report) {
  if (const auto target = target_.Get()) target->Update(report);
}

bool ProgressCommitDelegator::UpdateProgress(ProgressState& request) {
  const auto target = target_.Get();
  return target && target->UpdateProgress(request);
}

void ProgressCommitDelegator::Notify(const ProgressState& report) {
  if (const auto target = target_.Get()) target->Notify(report);
}

uint32_t ProgressCommitDelegator::GetRevision() {
  const auto target = target_.Get();
  return target ? target->GetRevision() : 0;
}

AutoRef<Messenger> ProgressCommitDelegator::GetMessenger() {
  const auto target = target_.Get();
  return target ? target->GetMessenger() : nullptr;
}

void ProgressCommitDelegator::SetMessenger(AutoRef<Messenger> messenger) {
  if (const auto target = target_.Get()) target->SetMessenger(std::move(messenger));
}

MessageFlags ProgressCommitDelegator::Ask(const MessageRequest& request) {
  const auto target = target_.Get();
  return target ? target->Ask(request) : MessageFlags::kNone;
}

CommitDelegator::CommitDelegator(const AutoRef<Commit>& target)
    : Implements(target), target_(this, target) {}

bool CommitDelegator::CanCommit() {
  const auto target = target_.Get();
  return target && target->CanCommit();
}

void CommitDelegator::Discard() {
  if (const auto target = target_.Get()) target->Discard();
}

void CommitDelegator::Cancel() {
  if (const auto target = target_.Get()) target->Cancel();
}

bool CommitDelegator::IsCancelled() {
  const auto target = target_.Get();
  return target && target->IsCancelled();
}

void CommitDelegator::AddListener(AutoRef<ProgressHandler> handler) {
  if (const auto target = target_.Get()) target->AddListener(std::move(handler));
}

void CommitDelegator::RemoveListener(ProgressHandler* handler) {
  if (const auto target = target_.Get()) target->RemoveListener(handler);
}

}  // namespace Processor

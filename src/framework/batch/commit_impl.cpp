#include "framework/batch/commit_impl.h"

#include <algorithm>

#include "platform/clock.h"
#include "runtime/base/scope_exit.h"

namespace Processor {
namespace {

// Calls `visit(bit, member)` for each field that a commit stores.
template <class Visitor>
void ForEachStoredField(Visitor visit) {
  visit(ProgressMask::kTotal, &ProgressState::total);
  visit(ProgressMask::kPosition, &ProgressState::position);
  visit(ProgressMask::kStepTotal, &ProgressState::step_total);
  visit(ProgressMask::kStepPosition, &ProgressState::step_position);
  visit(ProgressMask::kActionText, &ProgressState::action_text);
  visit(ProgressMask::kCaptionText, &ProgressState::caption_text);
  visit(ProgressMask::kRunning, &ProgressState::running);
  visit(ProgressMask::kPhase, &ProgressState::phase);
  visit(ProgressMask::kStepKind, &ProgressState::step_kind);
  visit(ProgressMask::kRunIdText, &ProgressState::run_id_text);
  visit(ProgressMask::kValue, &ProgressState::value);
  visit(ProgressMask::kStartTime, &ProgressState::start_time);
  visit(ProgressMask::kOperationText, &ProgressState::operation_text);
}

bool EndsRun(ProgressPhase phase) {
  return phase == ProgressPhase::kCancelled || phase == ProgressPhase::kSucceeded ||
         phase == ProgressPhase::kFailed;
}

}  // namespace

InterfaceRef ProgressCommitImpl::QueryInterface(InterfaceId id) {
  if (id == Messenger::Id) return GetMessenger();
  return Implements::QueryInterface(id);
}

bool ProgressCommitImpl::UpdateProgress(ProgressState& request) {
  const MutexGuard guard(*this);
  const bool only_changed =
      request.Has(ProgressMask::kRequestChanged) && !request.Has(ProgressMask::kRequestAll);
  uint32_t newest = 0;
  ForEachStoredField([&](ProgressMask bit, auto member) {
    if (!request.Has(bit)) return;
    const uint32_t revision = field_revisions_[bit];
    if (only_changed && revision <= request.revision) {
      request.mask &= ~bit;
      return;
    }
    request.*member = state_.*member;
    newest = std::max(newest, revision);
  });

  if (!request.Has(ProgressMask::kPosition) || state_.start_time == 0) {
    request.mask &= ~ProgressMask::kElapsed;
  }
  if (request.Has(ProgressMask::kElapsed)) {
    request.elapsed = static_cast<uint32_t>(platform::UnixTime()) - state_.start_time;
  }

  if (newest != 0) request.revision = newest;
  return newest != 0;
}

void ProgressCommitImpl::Notify(const ProgressState& report) {
  const MutexGuard guard(*this);
  if (notifying_) return;
  notifying_ = true;
  const ScopeExit done([this] { notifying_ = false; });
  SetProgress(report, true);
}

void ProgressCommitImpl::SetProgress(const ProgressState& report, bool notify) {
  // The first report of a run counts as a change, so that listeners learn of every run.
  bool changed = next_revision_ <= kFirstRevision;
  ForEachStoredField([&](ProgressMask bit, auto member) {
    if (!report.Has(bit) || report.*member == state_.*member) return;
    state_.*member = report.*member;
    field_revisions_[bit] = next_revision_;
    changed = true;
  });
  if (changed) {
    ++next_revision_;
    if (notify) Update(report);
  }
  if (EndsRun(report.phase)) next_revision_ = kFirstRevision;
}

bool ProgressCommitImpl::Update(const ProgressReport& report) {
  constexpr uint32_t kWhole = 100;
  ProgressState state;
  if (report.text) state.SetStepKind(StepKind::kWorking).SetCaptionText(*report.text);
  if (report.percentage) state.SetStepTotal(kWhole).SetStepPosition(*report.percentage);
  Notify(state);
  return true;
}

MessageFlags ProgressCommitImpl::Ask(const MessageRequest& request) {
  const AutoRef<Messenger> messenger = GetMessenger();
  return messenger ? messenger->Ask(request) : MessageFlags::kNone;
}

void CommitImpl::Update(const ProgressState& report) {
  for (const AutoRef<ProgressHandler>& listener : CopyListeners()) listener->Update(report);
}

void CommitImpl::Cancel() {
  cancelled_ = true;
  for (const AutoRef<ProgressHandler>& listener : CopyListeners()) listener->OnCancel();
}

void CommitImpl::AddListener(AutoRef<ProgressHandler> handler) {
  const MutexGuard guard(*this);
  const MutexGuard listener_guard(listener_lock_);
  if (std::find(listeners_.begin(), listeners_.end(), handler.get()) == listeners_.end()) {
    listeners_.emplace_back(this, handler);
  }
}

void CommitImpl::RemoveListener(ProgressHandler* handler) {
  // A destructor that the removal runs may come back here, so it waits until the list is whole.
  const std::vector<AutoRef<ProgressHandler>> kept_alive = CopyListeners();
  const MutexGuard guard(*this);
  const MutexGuard listener_guard(listener_lock_);
  std::erase(listeners_, handler);
}

std::vector<AutoRef<ProgressHandler>> CommitImpl::CopyListeners() {
  const MutexGuard guard(listener_lock_);
  std::vector<AutoRef<ProgressHandler>> copy;
  for (const MemberRefPtr<ProgressHandler>& entry : listeners_) {
    if (AutoRef<ProgressHandler> listener = entry.Get()) copy.push_back(std::move(listener));
  }
  return copy;
}

}  // namespace Processor

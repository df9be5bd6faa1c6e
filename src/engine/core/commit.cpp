// The commit: a rehearsal of the history, then the same on the disks, within the boot repair.
#include "disks/holders/holder_ids.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/model_change.h"
#include "disks/holders/refresh.h"
#include "engine/core/archive_computer.h"
#include "engine/core/boot_restore.h"
#include "engine/core/commands.h"
#include "engine/core/notices.h"
#include "engine/core/replay.h"
#include "runtime/base/scope_exit.h"

using namespace engine;

namespace {

DaBootRepairFactory boot_repair_factory;

class da_api_boot_restore_impl : public da_api_boot_restore {
 public:
  explicit da_api_boot_restore_impl(std::unique_ptr<DaBootRepair> repair)
      : repair_(std::move(repair)) {}

  void Begin() override { Call(&DaBootRepair::Remember); }
  void End() override { Call(&DaBootRepair::Repair); }

 private:
  // Selection, sort and `tmp` are put back even if the step throws. With `tmp` set, the repair's
  // commands stay out of the history.
  void Call(void (DaBootRepair::*step)()) {
    Engine& state = State();
    const ScopeExit restore([&, selection = state.selection, sort = state.sort, tmp = state.tmp] {
      state.selection = selection;
      state.sort = sort;
      state.tmp = tmp;
    });
    state.tmp = true;
    (repair_.get()->*step)();
  }

  std::unique_ptr<DaBootRepair> repair_;
};

class Commit {
 public:
  explicit Commit(da_api_boot_restore* notifier) : notifier_(notifier) {}

  // A failed or cancelled rehearsal leaves the disks untouched, but the steps from Clear onwards
  // still run: the history ends up empty and the model is reset in every case.
  DaError Run() {
    state_.failure = {};
    state_.deactivated_partition = 0;
    state_.ran_to_end = false;
    state_.history.DropUndone();

    // A step that is known to fail must not be reached after others have been carried out.
    Try([&] { Keep(Replay(Mode::kRehearse)); });
    Try([] {
      ResetModel();
      disks::UnlockAllHolders(disks::LockBits::kAll);
    });
    // Begin comes after the reset, so the repair sees the disks without the rehearsed plan, and
    // after the unlocking.
    if (MayGoOn() && notifier_) Try([&] { notifier_->Begin(); });
    if (MayGoOn()) Execute();

    state_.history.Clear();
    NotifyCommand(DaId::commit);
    Try(DismountArchives);
    Try(ResetModel);
    state_.tmp = !HasFlag(state_.open_flags, DaOpen::kRecordCommands);
    if (first_error_ != DaError::kNone) state_.ran_to_end = false;
    return first_error_;
  }

 private:
  bool MayGoOn() const { return first_error_ == DaError::kNone && !state_.cancel; }

  // The first error wins, together with its failure details; later ones are dropped.
  void Keep(DaError error) {
    if (first_error_ != DaError::kNone || error == DaError::kNone) return;
    first_error_ = error;
    first_failure_ = state_.failure;
  }

  // An action that fails does not end the commit. Later steps may overwrite `failure`, so the
  // first one is put back each time.
  void Try(const std::function<void()>& action) {
    Keep(Attempt(DaId::commit, action).value_or(DaError::kNone));
    if (first_error_ != DaError::kNone) state_.failure = first_failure_;
  }

  // End runs even when the replay failed part way, as some steps may already be on the disks. What
  // the repair writes needs a second sync.
  void Execute() {
    state_.found_written.clear();
    Try([&] { Keep(Replay(Mode::kExecute)); });
    Try([&] { TakeNewBaseline(); });
    if (!notifier_) return;
    Try([&] { notifier_->End(); });
    Try(SyncDisks);
  }

  // The trees are accepted as the new baseline first, and reread only after an error or a cancel.
  // The sync has its own Try, so that its failure does not skip the reset below.
  void TakeNewBaseline() {
    state_.context.reset();
    state_.before_context.Restore();
    state_.replaced_geometries.clear();
    disks::SaveOperationIdCounter();
    disks::AcceptAllTrees();
    // Only the disks know how far a step got that was cut short.
    if (!MayGoOn()) disks::RereadAllPartitions();
    Try(SyncDisks);
    state_.analyses.Clear();
    ResetModel();
  }

  static void DismountArchives() {
    for (const da_computer* computer : disks::Computers()) {
      // Nothing was written to them, so there is nothing to lose.
      if (AsArchive(computer)) std::ignore = AsArchive(computer)->Reader().Dismount();
    }
  }

  Engine& state_ = State();
  da_api_boot_restore* notifier_;
  DaError first_error_ = DaError::kNone;
  ErrorRef first_failure_;
};

}  // namespace

void da_api_set_boot_repair(DaBootRepairFactory factory) {
  boot_repair_factory = std::move(factory);
}

// Only possible while planning: during a rehearsal or an execution it sets kInconsistent and
// touches nothing else.
void da_api_commit(da_api_boot_restore* notifier) {
  Engine& state = State();
  if (state.mode != Mode::kPlan) {
    state.error = DaError::kInconsistent;
    return;
  }
  const EntryScope scope;
  const disks::UpdateScope hold;
  state.error = Commit(notifier).Run();
}

// No factory, or one that returns null, gives a plain commit. `step` may live on the stack because
// the commit is finished when the call returns.
void da_api_boot_restore_create() {
  std::unique_ptr<DaBootRepair> repair = boot_repair_factory ? boot_repair_factory() : nullptr;
  if (!repair) return da_api_commit();
  da_api_boot_restore_impl step(std::move(repair));
  da_api_commit(&step);
}

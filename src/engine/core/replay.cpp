/*
 * Takes planned changes out of the model and runs the active history over it again, to plan, to
 * record pending operations or to carry them out. Replay is the centre: it resets through
 * ResetModel, runs the entries one by one and closes with EndReplay. Rebuild replays to record,
 * while a rescan and an undo replay to plan. They share the one engine state, so the mode, the
 * open context and the operation list pass from step to step through it. The entry points that
 * change the model go through RunEntryPoint, which turns a refusal into the error word.
 */
#include "engine/core/replay.h"

#include "disks/bios/local_computer.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/model_change.h"
#include "disks/holders/refresh.h"
#include "engine/core/commands.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "imaging/volume/errors.h"
#include "runtime/base/scope_exit.h"

namespace engine {
namespace {

using disks::SystemRestore;

// The system volume goes first: the others follow its state.
std::vector<holder*> SystemRestoreChanges() {
  std::vector<holder*> items = disks::AllHolders();
  // The tests run from left to right, so a holder without a volume is dropped before its volume
  // would be asked for the pending state.
  std::erase_if(items, [](const holder* item) {
    return !item->IsPartition() || !item->Volume() ||
           item->Volume()->GetPendingSystemRestore() == SystemRestore::kUnchanged;
  });
  // The sort has to be stable to keep the order within both groups: from A, B and the system
  // volume S it makes S, A, B.
  std::ranges::stable_partition(items, [](const holder* item) {
    return HasFlag(item->Volume()->GetVolumeFlags(), disks::VolumeFlags::kSystem);
  });
  return items;
}

// In a mode that neither records nor executes this changes nothing, and the pending switch just
// stays on the volume.
void PassSystemRestore() {
  for (const holder* item : SystemRestoreChanges()) {
    const bool on = item->Volume()->GetPendingSystemRestore() == SystemRestore::kOn;
    if (State().Records()) {
      AddOperation({DaId::vol_system_restore, Region::Of(*item), Region::Of(*item), {}, 0, on});
    } else if (State().Executes()) {
      NotifyCommand(DaId::vol_system_restore);
      NotifyStep(0, 1);
      // A refused switch throws out of the loop, so the volumes behind this one are not switched.
      Require(item->Volume()->SwitchSystemRestore(on), DaError::kNoSystemRestore);
      NotifyStep(1, 1);
    }
  }
}

// The context is settled before system restore. If ApplyContext refuses, the exception leaves here
// at once and no volume is switched.
void EndReplay() {
  Engine& state = State();
  if (state.IsStrict()) {
    ApplyContext();
  } else if (state.context) {
    state.context->rebuilt = true;
    if (state.Records() && state.context->IsFilled()) RecordContext(*state.context);
  }
  PassSystemRestore();
}

// A mark that got lost would leave a partition out of a backup in silence.
void RestoreTreesWithMarks() {
  // Kept by id and not by pointer, because restoring the trees may replace the holder objects.
  std::map<uint32_t, uint32_t> marks;
  for (const holder* item : disks::AllHolders()) {
    if (item->IsPartition()) marks[item->Id()] = item->backup_part;
  }
  disks::RestoreAllTrees();
  // An id that was not noted gets 0, since the map adds a missing key with a zero value.
  for (holder* item : disks::AllHolders()) item->backup_part = marks[item->Id()];
}

// The levels that the history has not selected keep what the caller had.
void AdoptRecordedSelection() {
  Selection& selection = State().selection;
  const Selection& recorded = State().recorded_selection;
  // The fields are set directly, since SelectHolder would move the disk and the computer along
  // with the item.
  if (recorded.item) selection.item = recorded.item;
  if (recorded.disk != 0) selection.disk = recorded.disk;
  // A point belongs to its computer, so it is taken over only together with a different one. With
  // the same computer the caller's point stays.
  if (recorded.computer != 0 && recorded.computer != selection.computer) {
    selection.computer = recorded.computer;
    selection.point = recorded.point;
  }
}

// The entry points that are not commands leave their failure in the error word too.
void RunEntryPoint(const std::function<void()>& action) {
  const EntryScope scope;
  // An empty answer from Attempt becomes kNone, so a call that goes well also wipes the error of
  // an earlier one.
  State().error = Attempt(DaId::unknown, action).value_or(DaError::kNone);
}

}  // namespace

void OpenLocalComputer(Selection& selection) {
  const auto flags = static_cast<disks::ComputerFlags>(State().open_flags);
  selection.SelectComputer(&disks::OpenLocalComputer(flags));
  RefreshFileSystems();
}

void DropPlannedState() {
  Engine& state = State();
  state.context.reset();
  state.trial.reset();
  DropRecordedMoves();
  state.before_context.Restore();
  state.replacements.clear();
  state.operations.clear();
  state.operations_up_to_date = false;
  // Emptied so that AdoptRecordedSelection finds only what the next replay selects. With no active
  // entries the caller's selection stays.
  state.recorded_selection = {};

  // The exchange empties the list as it is taken, so a second drop finds nothing to put back. A
  // disk that is gone is passed over.
  for (const auto& [handle, geometry] : std::exchange(state.replaced_geometries, {})) {
    stddisk* disk = disks::FindDiskByHandle(handle);
    if (disk) disk->SetGeometry(geometry.sector, geometry.head);
  }
  RestoreTreesWithMarks();
  disks::RestoreComputerLetters();
  disks::RestoreOperationIdCounter();
  for (da_computer* computer : disks::Computers()) {
    disks::SetSystemRestoreOfAll(*computer, SystemRestore::kUnchanged);
  }
}

void ResetModel() {
  DropPlannedState();
  for (holder* item : disks::AllHolders()) {
    if (item->IsEasyVolume()) AttachAnalysis(*item);
  }
  RefreshFileSystems();
}

void ResetEngine() {
  Engine& state = State();
  const disks::UpdateScope hold;
  state.history.Clear();
  state.stack.clear();
  state.consistency = false;
  DropAllMoves();
  state.tmp = !HasFlag(state.open_flags, DaOpen::kRecordCommands);
  ResetModel();
  // The history is empty by now, so unlike in Replay, which gives up only write locks, no lock has
  // to outlive this.
  disks::UnlockAllHolders(disks::LockBits::kAll);
}

DaRescanResult RescanDisks() {
  Engine& state = State();
  const bool has_plan = !state.history.Active().empty();
  // The plan leaves the model before the refresh and is replayed after it, so the disks are read
  // into a model without planned changes.
  if (has_plan) DropPlannedState();
  for (const da_computer* computer : disks::Computers()) {
    for (const disks::ChangedRange& range : computer->registrations.Records()) {
      const stddisk* disk = disks::FindDiskByBriskNumber(*computer, range.disk_number);
      if (!disk) continue;
      // A changed range costs the whole disk its analysis and all its holders their user data,
      // however small the range is.
      state.analyses.Forget(disk->GetOrdinal());
      for (holder* item : disk->Holders()) item->SetUserData(nullptr);
    }
  }
  const disks::RefreshResult result = disks::RefreshAllComputers();
  RefreshFileSystems();
  if (has_plan) Replay(Mode::kPlan);
  // With a plan the objects were dropped even when the disks turn out unchanged: a result of kNone
  // then gives model_changed false and objects_dropped true.
  return {.model_changed = result != disks::RefreshResult::kNone,
          .objects_dropped = has_plan || HasFlag(result, disks::RefreshResult::kChanged)};
}

DaError Replay(Mode mode, const ReplayObserver& observer) {
  Engine& state = State();
  const disks::UpdateScope hold;
  // What was undone may be redone, so its locks stay.
  if (!state.no_relock && !state.history.HasUndone()) {
    disks::UnlockAllHolders(disks::LockBits::kWrite);
  }
  ResetModel();
  state.mode = mode;
  // Covers the early returns and exceptions too. Rebuild and da_api_undo_redo do nothing in
  // another mode, so a mode left behind would block them.
  const ScopeExit back_to_planning([&] { state.mode = Mode::kPlan; });

  const std::span<const HistoryEntry> active = state.history.Active();
  // Copied because the span would dangle if the history's storage changed while the entries run.
  const std::vector<HistoryEntry> entries(active.begin(), active.end());
  for (size_t position = 0; position < entries.size(); ++position) {
    // Comes before the look at the cancel, so a cancel raised inside the observer still stops this
    // entry.
    if (observer) observer(position);
    if (state.IsStrict() && state.cancel) return DaError::kNone;
    const Outcome outcome = RunEntry(entries[position]);
    if (state.IsStrict() && outcome.stops_commit) return outcome.error;
  }
  // With three entries the observer has heard 0, 1 and 2, and hears 3 here, before EndReplay
  // applies an open context.
  if (observer) observer(entries.size());
  // A cancel that comes after the last step has nothing left to stop.
  if (state.IsStrict() && state.cancel && state.context) return DaError::kNone;
  const DaError error = Attempt(DaId::flush, EndReplay).value_or(DaError::kNone);
  state.operations_up_to_date = state.Records();
  // A step that a cancel cut short has failed, or the loop has stopped before the next: a cancel
  // that came after the last look at it has stopped nothing.
  if (state.Executes() && error == DaError::kNone) state.ran_to_end = true;
  return error;
}

void Rebuild() {
  Engine& state = State();
  if (state.operations_up_to_date || state.mode != Mode::kPlan) return;
  if (state.history.Active().empty()) {
    // The list is not marked current here, so the next call takes this branch again, which costs
    // no replay.
    state.operations.clear();
    return;
  }
  // The replay drops this context and the entries may open a new one, so the mark is carried over
  // by hand.
  const bool flushed = state.context && state.context->flushed;
  Replay(Mode::kRecord);
  if (state.context) state.context->flushed = flushed;
}

void SyncDisks() {
  disks::AcceptAllTrees();
  disks::UnlockAllHolders(disks::LockBits::kAll);
  // The error is held back until the model is refreshed and the letters are saved, so that happens
  // even after a failed flush.
  const ErrorRef error = disks::FlushAllDisks();
  disks::RefreshAllComputers();
  disks::SaveComputerLetters();
  RefreshFileSystems();
  if (!error) return;
  // After a step that failed, what it left unwritten fails to reach the disks too: the step has
  // already reported that failure, and it stays the commit's.
  if (State().failure) throw Refusal{DaError::kOperationFailed};
  FailOn(resizer::MakeError(resizer::ErrorCode::kWrite).CausedBy(error), DaId::sync_disks);
}

}  // namespace engine

using namespace engine;

void da_api_reset() { RunEntryPoint(ResetEngine); }

DaRescanResult da_api_rescan() {
  // The model of a running command must not change under it.
  if (State().depth > 0) return {};
  DaRescanResult result;
  if (disks::TakeRegistrationsChanged() || disks::AnyComputerChanged()) {
    // Entered only after a change, so a call that finds none leaves the error word as it was. If
    // the rescan throws, the result keeps its defaults.
    RunEntryPoint([&] { result = RescanDisks(); });
  }
  return result;
}

void da_api_undo_redo(bool redo, bool all, uint32_t count) {
  Engine& state = State();
  if (state.mode != Mode::kPlan) return;
  // Only an outermost call clears an old cancel. One made inside a running command must leave that
  // command's cancel standing.
  if (state.depth == 0) state.cancel = false;
  if (all) {
    redo ? state.history.RedoAll() : state.history.UndoAll();
  } else {
    redo ? state.history.Redo(count) : state.history.Undo(count);
  }
  RunEntryPoint([] {
    Replay(Mode::kPlan);
    AdoptRecordedSelection();
  });
}

DaValue da_api_mark_value(bool redo_side, uint32_t count) {
  return State().history.MarkValue(redo_side, count);
}

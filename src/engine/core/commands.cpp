/*
 * Looks up a command by its id and runs it in one of two ways. Trials and kSwitch commands work on
 * the caller's selection and enter no history. The others go through RunRecorded, which flushes an
 * open context that no longer fits, brings the recorded selection in line with the caller's, and
 * then appends the command and runs it on the recorded selection. Refusals come back as an
 * Outcome, whose `stops_commit` tells a replay whether to go on.
 */
#include "engine/core/commands.h"

#include <unordered_map>

#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "imaging/volume/errors.h"

namespace engine {
namespace {

bool IsSelection(Role role) {
  return role == Role::kSelectsComputer || role == Role::kSelectsDisk ||
         role == Role::kSelectsHolder;
}

// The call is a copy but its selection is a reference, so a command moves the caller's or the
// recorded selection itself. On a refusal, result and notice are dropped.
Outcome Run(const Command& command, Call call) {
  const std::optional<DaError> refused = Attempt(call.id, [&] {
    command.run(call);
    if (command.role == Role::kSelectsHolder && !call.trial) LeaveContext(call.selection);
  });
  if (!refused) return {.result = call.result, .error = call.notice};
  return {.error = *refused, .stops_commit = command.role != Role::kMark};
}

// Within a user step the history is being consumed, and a command is carried out at once. The
// engine's own commands are part of the entry that gives them.
Outcome Record(DaId id, DaValue value) {
  Engine& state = State();
  if (state.Executes() || state.own_commands) return RunEntry({id, std::move(value)});

  state.operations.clear();
  state.operations_up_to_date = false;
  const HistoryEntry entry = state.history.Append(id, std::move(value));
  Outcome outcome = RunEntry(entry);
  // These three answer whether they were accepted.
  const bool opens = id == DaId::create || id == DaId::copy || id == DaId::copy_create;
  // Other commands answer with the serial of their entry, even when they fail, in place of their
  // own result. A refused create or copy leaves the result empty.
  if (!opens || outcome.error == DaError::kNone) outcome.result = entry.serial;
  return outcome;
}

// No selection and a planned holder are both recorded as id 0.
Outcome RecordHolder(const std::optional<DaHolder>& name) {
  if (!name || name->kind == DaHolder::Kind::kPlanned) return Record(DaId::id, 0);
  if (name->kind == DaHolder::Kind::kPartition) return Record(DaId::id, name->id);
  return Record(DaId::holder, *name);
}

Outcome RecordSelection(Role level) {
  const Selection selection = State().selection;
  if (level == Role::kSelectsHolder) return RecordHolder(selection.item);
  if (level == Role::kSelectsDisk) return Record(DaId::cur_disk, selection.disk);
  return Record(DaId::computer, selection.computer);
}

// The caller may have selected under `tmp`; the history must not act on something else.
Outcome CatchUpSelection() {
  const Selection& wanted = State().selection;
  const Selection& recorded = State().recorded_selection;
  // `recorded` is a reference, so each comparison sees what the entry before it changed, and
  // nothing is recorded twice. Only a holder that cannot be selected stops the command.
  if (recorded.item != wanted.item) {
    if (Outcome outcome = RecordSelection(Role::kSelectsHolder); outcome.stops_commit) {
      return outcome;
    }
  }
  if (recorded.disk != wanted.disk) RecordSelection(Role::kSelectsDisk);
  if (recorded.computer != wanted.computer) RecordSelection(Role::kSelectsComputer);
  return {};
}

Outcome RunRecorded(const Command& command, DaValue value) {
  Engine& state = State();
  const bool for_context = command.role == Role::kContext;
  // A flush is exempt, or it would be recorded twice. When executing, a failed flush stops the
  // command; in planning the command goes on.
  if (state.context && command.id != DaId::flush &&
      (state.context->flushed || (for_context && !state.context->Takes(state.selection)))) {
    const Outcome flushed = Record(DaId::flush, 0);
    if (state.Executes() && flushed.stops_commit) return flushed;
  }

  if (IsSelection(command.role)) {
    // The trial run moves the caller's selection, and RecordSelection then records where it ended
    // up. That happens even if the search failed, but the caller gets the error of the search.
    const Outcome found = Run(command, {command.id, std::move(value), state.selection, true});
    Outcome outcome = RecordSelection(command.role);
    if (found.error != DaError::kNone) outcome.error = found.error;
    return outcome;
  }
  if (command.id == DaId::op_mark) return Record(command.id, std::move(value));

  state.trial.reset();
  // Evaluated after the possible flush, as that can change whether a context is open. A command
  // that goes to an open context acts on what the context holds, so it needs no selection.
  const bool needs_selection = command.id != DaId::flush && command.id != DaId::user_property &&
                               !(for_context && state.context);
  if (needs_selection) {
    if (Outcome caught_up = CatchUpSelection(); caught_up.stops_commit) return caught_up;
  }
  const Outcome outcome = Record(command.id, std::move(value));
  if (needs_selection || for_context) state.selection = state.recorded_selection;
  return outcome;
}

}  // namespace

// The index is built on the first call. If two tables listed the same id, the earlier table would
// win.
const Command* FindCommand(DaId id) {
  static const auto index = [] {
    std::unordered_map<DaId, const Command*> commands;
    for (const auto table :
         {SelectionCommands, SwitchCommands, StateCommands, ContextCommands, EditCommands,
          DiskCommands, BackupCommands, FileCommands, MergeCommands}) {
      for (const Command& command : table()) commands.emplace(command.id, &command);
    }
    return commands;
  }();
  const auto found = index.find(id);
  return found == index.end() ? nullptr : found->second;
}

std::optional<DaError> Attempt(DaId command, const std::function<void()>& action) {
  try {
    FailOn(resizer::CatchErrors(action), command);
    return std::nullopt;
  } catch (const Refusal& refusal) {
    return refusal.error;
  }
}

// The id must be in the tables, as the lookup is not checked. The value is copied, so the entry
// can be replayed.
Outcome RunEntry(const HistoryEntry& entry) {
  return Run(*FindCommand(entry.id),
             {entry.id, entry.value, State().recorded_selection, false, entry.serial});
}

Outcome RunCommand(DaId id, DaValue value, bool trial) {
  const Command* command = FindCommand(id);
  if (!command) return {.error = DaError::kUnknownId};
  if (!trial && command->role != Role::kSwitch) return RunRecorded(*command, std::move(value));
  return Run(*command, {id, std::move(value), State().selection, trial});
}

// The engine's own commands are tested first: they count as no trial even under `tmp` or inside a
// hook. A hook's commands are trials unless a user step is running.
bool IsTrial() {
  const Engine& state = State();
  if (state.own_commands) return false;
  const bool from_hook = state.depth > 0 && !state.in_user_step;
  return state.tmp || from_hook || state.view.on || state.backup.lists_operations;
}

}  // namespace engine

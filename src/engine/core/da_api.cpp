// The frame around every command and property, and the engine's start and end.
#include "engine/core/da_api.h"

#include <atomic>

#include "disks/bios/local_computer.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/model_change.h"
#include "engine/core/archive_computer.h"
#include "engine/core/commands.h"
#include "engine/core/da_hooks.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/properties.h"
#include "engine/core/replay.h"

using namespace engine;

namespace {

// What each parameter makes void among those that store_resizes has kept.
std::vector<DaId> OverriddenBy(DaId id) {
  switch (id) {
    case DaId::disk:
      return {DaId::primary, DaId::begin, DaId::index};
    case DaId::target:
      return {DaId::disk, DaId::begin, DaId::size, DaId::primary, DaId::index};
    case DaId::primary:
      return {DaId::index};
    default:
      return {};
  }
}

// Outdated entries go before the new one is stored. After begin 63 and then disk 2, only the disk
// remains; in the opposite order both do.
void StoreParameter(DaId id, const DaValue& value) {
  Engine& state = State();
  if (!state.stores_parameters || id < DaId::index || id > DaId::last_parameter) return;
  for (const DaId overridden : OverriddenBy(id)) state.stored_parameters.erase(overridden);
  state.stored_parameters[id] = value;
}

// The engine's own state is never destroyed, as the computers are not.
Engine*& Instance() {
  // Made at the first call. The pointer is returned by reference so that da_api_init can put
  // another engine in its place.
  static Engine* instance = new Engine;
  return instance;
}

void AdoptOpenFlags(DaOpen flags) {
  const auto adopts = [&](da_computer* computer) {
    return computer->AdoptFlags(static_cast<disks::ComputerFlags>(flags));
  };
  // The flags are recorded only when all computers have adopted them; the first that declines ends
  // the loop, and open_flags keeps its old value.
  if (flags != State().open_flags && std::ranges::all_of(disks::Computers(), adopts)) {
    State().open_flags = flags;
  }
}

std::atomic<DaEntryHook> entry_hook{nullptr};

void Entering() {
  // Loaded once, so the pointer that is tested is the one that is called, even if another thread
  // changes the hook in between.
  if (const DaEntryHook hook = entry_hook.load(std::memory_order_relaxed)) hook();
}

}  // namespace

Engine& engine::State() { return *Instance(); }

void da_api_set_entry_hook(DaEntryHook hook) { entry_hook.store(hook); }

DaValue da_api_set(DaId id, DaValue value) {
  Engine& state = State();
  // Handled before the entry hook and the error are touched, so a cancel from another thread
  // disturbs nothing that is running.
  if (id == DaId::cancel_flag) {
    state.cancel = value.Number() != 0;
    return {};
  }
  Entering();
  // Only an outermost command clears the flag. A set made by a hook during a command must leave a
  // pending cancel for that command to see.
  if (state.depth == 0) state.cancel = false;
  // Under `consistency` a set changes nothing and only compares the property with the value.
  // `consistency` itself is exempt, or the mode could never be left.
  if (state.consistency && id != DaId::consistency) {
    const bool holds = da_api_get(id) == value;
    state.error = holds ? DaError::kNone : DaError::kInconsistent;
    return {};
  }

  const bool trial = IsTrial();
  // Has to come before the value is moved into RunCommand. It stores the parameter whether or not
  // the command is then refused, and leaves out sets made from within a command.
  if (state.depth == 0) StoreParameter(id, value);
  const EntryScope scope;
  Outcome outcome = RunCommand(id, std::move(value), trial);
  state.error = outcome.error;
  return std::move(outcome.result);
}

DaValue da_api_get(DaId id) {
  Engine& state = State();
  // Returned before the assignment below, so reading the error does not clear it.
  if (id == DaId::error) return state.error;
  if (id == DaId::cancel_flag) return state.cancel.load();
  Entering();

  const EntryScope scope;
  // This start value is also the answer when the read fails, so a failed `archive_pit_cur` says
  // that no point is selected.
  DaValue value = id == DaId::archive_pit_cur ? DaValue(kDaNoPoint) : DaValue();
  state.error = Attempt(id, [&] { value = ReadProperty(id); }).value_or(DaError::kNone);
  return value;
}

// Without information the answer is an empty value and no error.
DaValue da_api_get_object_property(DaId id, const resizer::PartitionParameters* information) {
  Entering();
  DaValue value;
  const auto read = [&] {
    if (information) value = ReadFsProperty(id, *information);
  };
  State().error = Attempt(id, read).value_or(DaError::kNone);
  return value;
}

ErrorRef da_api_last_failure() { return State().failure; }

bool da_api_commit_ran_to_end() { return State().ran_to_end; }
disks::holder* da_api_current_holder() {
  Entering();
  return State().selection.FindItem();
}
disks::stddisk* da_api_current_disk() {
  Entering();
  return State().selection.FindDisk();
}

BackupImageReader* da_api_current_reader() {
  Entering();
  const archive_computer* archive = AsArchive(State().selection.FindComputer());
  return archive ? &archive->Reader() : nullptr;
}

// Uses RunCommand and drops its outcome, since da_api_set would overwrite the error and the cancel
// flag. The mark goes below the ids, so the destructor can pop without knowing how many were
// pushed.
DaScope::DaScope(std::initializer_list<DaId> ids) {
  const EntryScope scope;
  RunCommand(DaId::push, DaId::stack_mark, true);
  for (const DaId id : ids) RunCommand(DaId::push, id, true);
}

DaScope::~DaScope() {
  const EntryScope scope;
  RunCommand(DaId::pop, DaId::stack_mark, true);
}

void da_api_init() {
  da_api_close();
  // The new engine is in place before the old one is deleted, so State() is valid throughout, but
  // references obtained earlier are not. The entry hook lives outside the engine and survives.
  delete std::exchange(Instance(), new Engine);
}

void da_api_open(DaOpen flags) {
  Engine& state = State();
  const EntryScope scope;
  if (state.open) {
    AdoptOpenFlags(flags);
  } else {
    state.open_flags = flags;
    state.sort = {};
    state.show_easy_volumes = HasFlag(flags, DaOpen::kShowEasyVolumes);
    disks::SaveOperationIdCounter();
    // Set before the attempt below, so the engine counts as open even if opening the computer
    // fails, and da_api_close still cleans up.
    state.open = true;
  }
  const auto open = [&] {
    if (!HasFlag(flags, DaOpen::kNoLocalComputer)) OpenLocalComputer(state.selection);
    ResetEngine();
    if (disks::AnyComputerChanged()) RescanDisks();
  };
  state.error = Attempt(DaId::open_local, open).value_or(DaError::kNone);
}

void da_api_close() {
  Engine& state = State();
  // A second close, or the one in da_api_init with nothing open, ends here.
  if (!std::exchange(state.open, false)) return;
  const EntryScope scope;
  disks::DisableNotifications();
  state.backup = {};
  state.stack.clear();
  // Selection, history and plans are let go before the archive computers they may refer to are
  // destroyed.
  state.selection = {};
  state.history.Clear();
  DropPlannedState();
  DropAllMoves();
  disks::UnlockAllHolders(disks::LockBits::kAll);
  disks::DestroyComputers([](const da_computer& computer) { return AsArchive(&computer); });
  state.analyses.Clear();
}

bool da_api_is_open() { return State().open; }
DaOpen da_api_open_flags() { return State().open_flags; }

// The type is needed to decode the bytes. Each get sets the error anew, so the one left behind
// belongs to `label`.
std::u16string da_get_volume_label() {
  const auto type = da_api_get(DaId::fs).As<resizer::FsType>();
  return da_decode_label(da_api_get(DaId::label).Array<resizer::LabelBytes>(), type);
}

void da_set_volume_label(std::u16string_view text) {
  const auto type = da_api_get(DaId::fs).As<resizer::FsType>();
  if (da_fs_label_max_length(type) != 0) da_api_set(DaId::label, da_encode_label(text, type));
}

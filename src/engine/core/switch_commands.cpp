// The engine's own flags, the sort order, the property stack and the walk over pending operations.
#include "disks/holders/model_change.h"
#include "engine/core/commands.h"
#include "engine/core/planner.h"
#include "engine/core/properties.h"
#include "engine/core/replay.h"

namespace engine {
namespace {

using disks::SortCriteria;
using enum Role;

template <typename Owner, typename Field>
void Assign(Owner& owner, Field Owner::*member, const Call& call) {
  owner.*member = call.value.As<Field>();
}

template <auto kMember>
void SetState(Call& call) {
  Assign(State(), kMember, call);
}

template <auto kMember>
void SetSort(Call& call) {
  Assign(State().sort, kMember, call);
}

template <auto kMember>
void SetView(Call& call) {
  Assign(State().view, kMember, call);
}

void Push(DaId id) {
  DaValue value = id == DaId::archive_pit_cur ? DaValue(kDaNoPoint) : DaValue();
  // What cannot be read is saved as it reads: a pop must always find its push.
  if (id != DaId::stack_mark) Attempt(id, [&] { value = ReadProperty(id); });
  State().stack.push_back({id, std::move(value)});
}

void PushSort(Call&) {
  for (const DaId id : {DaId::stack_mark, DaId::sort_advanced, DaId::sort_descending,
                        DaId::sort_disk, DaId::sort_letters, DaId::sort_method, DaId::sort_number,
                        DaId::sort_numbers, DaId::sort_skipfree}) {
    Push(id);
  }
}

// Gives the newest value to `id`, or to its own property. Answers that property.
DaId PopOne(DaId id) {
  std::vector<SavedProperty>& stack = State().stack;
  Require(!stack.empty(), DaError::kStackEmpty);
  SavedProperty saved = std::move(stack.back());
  stack.pop_back();
  if (saved.id == DaId::stack_mark) return saved.id;

  if (id == DaId::unknown) id = saved.id;
  // Coming back to the computer that is selected anyway must not lose its point.
  if (id == DaId::computer && saved.value == State().selection.computer) return saved.id;
  RunCommand(id, std::move(saved.value), true);
  return saved.id;
}

void Pop(Call& call) {
  const auto id = call.value.As<DaId>();
  if (id != DaId::stack_mark) {
    PopOne(id);
    return;
  }
  while (PopOne(DaId::unknown) != DaId::stack_mark) {
  }
}

void StoreParameters(Call& call) {
  State().stored_parameters.clear();
  State().stores_parameters = call.flag();
}

void ReplayParameters(Call& call) {
  State().stores_parameters = false;
  for (auto& [id, value] : std::exchange(State().stored_parameters, {})) {
    call.notice = RunCommand(id, std::move(value), call.trial).error;
  }
}

void DiscardRedo(Call& call) {
  Engine& state = State();
  if (state.mode != Mode::kPlan || (!state.history.HasUndone() && !call.flag())) return;
  state.history.DropUndone();
  Replay(Mode::kRecord);
}

void ViewOperations(Call& call) {
  if (call.flag()) Rebuild();
  State().view.on = call.flag();
}

void NextOperation(Call& call) {
  std::optional<size_t>& position = State().view.position;
  if (!call.flag()) {
    position = 0;
  } else if (position) {
    ++*position;
  }
}

void PreventRefresh(Call& call) { call.flag() ? disks::BeginUpdate() : disks::EndUpdate(); }

void SyncDuringCommit(Call& call) {
  if (!call.trial && State().Executes()) {
    ApplyContext();
    SyncDisks();
  }
}

constexpr Command kCommands[] = {
    {DaId::tmp, kSwitch, SetState<&Engine::tmp>, Operand::kRefused},
    {DaId::error, kSwitch, [](Call& call) { call.notice = call.value.As<DaError>(); }},
    {DaId::cancel_flag, kSwitch, [](Call& call) { State().cancel = call.flag(); },
     Operand::kRefused},
    {DaId::consistency, kSwitch, [](Call& call) { State().consistency = call.value == 1; }},
    {DaId::no_relock, kSwitch, SetState<&Engine::no_relock>},
    {DaId::easy_vol_show, kSwitch, SetState<&Engine::show_easy_volumes>},
    {DaId::trace_disk, kSwitch, SetState<&Engine::trace_disk>},
    {DaId::trace_sector, kSwitch, SetState<&Engine::trace_sector>},
    {DaId::progress_check, kSwitch, [](Call& call) { CountChecks(call.number()); }},
    {DaId::refresh_allow, kSwitch, [](Call& call) { disks::EnableNotifications(call.flag()); }},
    {DaId::refresh_prevent, kSwitch, PreventRefresh},
    // Nothing else runs on this machine, so no replacement has to wait for a restart.
    {DaId::lock_force_reboot, kSwitch, [](Call&) {}},
    {DaId::sync_disks, kChange, SyncDuringCommit},

    {DaId::sort_advanced, kSwitch, SetSort<&SortCriteria::all>},
    {DaId::sort_computer, kSwitch, SetSort<&SortCriteria::computer>},
    {DaId::sort_descending, kSwitch, SetSort<&SortCriteria::descending>},
    {DaId::sort_disk, kSwitch, SetSort<&SortCriteria::disk>},
    {DaId::sort_letters, kSwitch, SetSort<&SortCriteria::letter_scheme>},
    {DaId::sort_method, kSwitch, SetSort<&SortCriteria::key>},
    {DaId::sort_number, kSwitch, SetSort<&SortCriteria::by_number>},
    {DaId::sort_numbers, kSwitch, SetSort<&SortCriteria::number_scheme>},
    {DaId::sort_skipfree, kSwitch, SetSort<&SortCriteria::skip_free>},

    // An undo between the two would leave a recorded push without its pop.
    {DaId::push, kSwitch, [](Call& call) { Push(call.value.As<DaId>()); }, Operand::kId},
    {DaId::pop, kSwitch, Pop, Operand::kId},
    {DaId::push_sort, kSwitch, PushSort},
    {DaId::store_resizes, kSwitch, StoreParameters},
    {DaId::flush_resizes, kSwitch, ReplayParameters},

    {DaId::op_mark, kMark, [](Call&) {}},
    {DaId::discard_redo, kSwitch, DiscardRedo},
    {DaId::op_mode, kSwitch, ViewOperations, Operand::kRefused},
    {DaId::op_next, kSwitch, NextOperation},
    {DaId::op_part, kSwitch, SetView<&OperationView::after>},
    {DaId::op_merge, kSwitch, SetView<&OperationView::partner>},
    {DaId::original, kSwitch, SetState<&Engine::show_original>},
};

}  // namespace

std::span<const Command> SwitchCommands() { return kCommands; }

}  // namespace engine

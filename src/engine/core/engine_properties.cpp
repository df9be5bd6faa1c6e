// The properties that need no selection: the engine's own, and those of the operation context.
#include "disks/holders/id_strings.h"
#include "disks/holders/locks.h"
#include "disks/holders/model_change.h"
#include "engine/core/backup.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/planner.h"
#include "engine/core/properties.h"
#include "framework/text/error_format.h"

namespace engine {
namespace {

using disks::SortCriteria;
using resizer::FormatParameters;
using Self = const Engine&;
using Context = const OpContext&;

// Covers the members that lie directly in Engine; Sort and Backup do the same one level down, for
// the members of sort and backup. The pointer is applied with .* and so has to name a data member.
template <auto kMember>
DaValue Own(Self state) {
  return state.*kMember;
}

template <auto kMember>
DaValue Sort(Self state) {
  return state.sort.*kMember;
}

template <auto kMember>
DaValue Backup(Self state) {
  return state.backup.*kMember;
}

// Without a viewed operation the value is empty, and no error is raised. The state argument is
// ignored because ViewedOperation finds the operation through State() itself.
template <auto kMember>
DaValue Viewed(Self) {
  return ViewedOperation() ? DaValue(ViewedOperation()->*kMember) : DaValue();
}

// An item counts as existing if the model holds it, or if the shown context is the one that is
// selected. The second case covers a selection that FindItem does not find. Only when one of them
// holds is selection.item dereferenced.
DaValue SelectedHolder(Self state) {
  const Selection& selection = state.selection;
  const bool exists =
      selection.FindItem() || (ShownContext() && ShownContext()->IsSelected(selection));
  return exists ? DaValue(*selection.item) : DaValue();
}

// Goes from the narrowest selection to the widest. An item that is not a partition, such as free
// space, does not get an id of its own but that of its disk, and without a disk the computer's id
// is given.
DaValue IdString(Self state) {
  if (const holder* item = state.selection.FindItem(); item && item->IsPartition()) {
    return disks::PartitionIdString(*item);
  }
  if (stddisk* disk = state.selection.FindDisk()) return disks::DiskIdString(*disk);
  // ComputerIdString takes no argument, so the result is not used; the call only makes this path
  // ask for the selected computer, as the computer's own properties do.
  state.selection.Computer();
  return disks::ComputerIdString();
}

// A null pointer becomes an empty value, so callers need not tell a value that holds null from one
// that holds parameters.
DaValue BackupParameters(Self state) {
  return state.backup.parameters ? DaValue(state.backup.parameters) : DaValue();
}

// ReadProperty searches this table first, so these ids can be read with nothing selected, though
// strid, holder and is_context look at the selection. sort_size builds the whole holder list at
// every read just to count it. refresh_allow and refresh_prevent show one counter in two ways: a
// depth of -1 reads false and -1, a depth of 0 reads true and 0.
constexpr Property<Self> kEngineProperties[] = {
    {DaId::computer, [](Self state) -> DaValue { return state.selection.computer; }},
    {DaId::cur_disk, [](Self state) -> DaValue { return state.selection.disk; }},
    {DaId::holder, SelectedHolder},
    {DaId::strid, IdString},
    {DaId::easy_vol_show, Own<&Engine::show_easy_volumes>},
    {DaId::error, Own<&Engine::error>},
    {DaId::cancel_flag, [](Self state) -> DaValue { return state.cancel.load(); }},
    {DaId::consistency, Own<&Engine::consistency>},
    {DaId::no_relock, Own<&Engine::no_relock>},
    {DaId::tmp, Own<&Engine::tmp>},
    {DaId::deact_part, Own<&Engine::deactivated_partition>},
    {DaId::trace_disk, Own<&Engine::trace_disk>},
    {DaId::trace_sector, Own<&Engine::trace_sector>},
    {DaId::original, Own<&Engine::show_original>},

    {DaId::sort_advanced, Sort<&SortCriteria::all>},
    {DaId::sort_computer, Sort<&SortCriteria::computer>},
    {DaId::sort_descending, Sort<&SortCriteria::descending>},
    {DaId::sort_disk, Sort<&SortCriteria::disk>},
    {DaId::sort_letters, Sort<&SortCriteria::letter_scheme>},
    {DaId::sort_method, Sort<&SortCriteria::key>},
    {DaId::sort_number, Sort<&SortCriteria::by_number>},
    {DaId::sort_numbers, Sort<&SortCriteria::number_scheme>},
    {DaId::sort_skipfree, Sort<&SortCriteria::skip_free>},
    {DaId::sort_size,
     [](Self state) -> DaValue { return disks::BuildHolderList(state.sort).size(); }},

    {DaId::refresh_allow, [](Self) -> DaValue { return disks::UpdateDepth() >= 0; }},
    {DaId::refresh_prevent, [](Self) -> DaValue { return disks::UpdateDepth(); }},
    {DaId::history_len, [](Self state) -> DaValue { return state.history.size(); }},
    {DaId::op_len, [](Self state) -> DaValue { return state.operations.size(); }},
    {DaId::stack_len, [](Self state) -> DaValue { return state.stack.size(); }},
    {DaId::fs_len, [](Self state) -> DaValue { return state.analyses.size(); }},

    {DaId::op_mode, [](Self state) -> DaValue { return state.view.on; }},
    {DaId::op_part, [](Self state) -> DaValue { return state.view.after; }},
    {DaId::op_merge, [](Self state) -> DaValue { return state.view.partner; }},
    {DaId::op_next, [](Self) -> DaValue { return ViewedOperation() != nullptr; }},
    {DaId::op_code, Viewed<&PendingOperation::kind>},
    {DaId::op_duration, Viewed<&PendingOperation::duration>},

    {DaId::resizer_error, [](Self state) -> DaValue { return state.failure.Code(); }},
    {DaId::resizer_error_text, [](Self state) -> DaValue { return ErrorText(state.failure); }},

    {DaId::backup_commit, [](Self) -> DaValue { return IsAnythingMarked(); }},
    {DaId::backup_op_mode, Backup<&BackupState::lists_operations>},
    {DaId::backup_params, BackupParameters},
    {DaId::backup_speed, Backup<&BackupState::speed>},
    {DaId::backup_vss, Backup<&BackupState::snapshots>},

    {DaId::can_create,
     [](Self) -> DaValue {
       // One computer on which something can be created is enough, whichever computer is selected.
       return std::ranges::any_of(disks::Computers(), &da_computer::any_creatable);
     }},
    {DaId::merge_params, [](Self) { return ReadMoveParameters(MoveKind::kMerge); }},
    {DaId::split_params, [](Self) { return ReadMoveParameters(MoveKind::kSplit); }},
    {DaId::is_context,
     [](Self state) -> DaValue {
       // A context may be shown while something else is selected, so both have to hold. The first
       // test also keeps the second from following a null pointer.
       return ShownContext() && ShownContext()->IsSelected(state.selection);
     }},
};

// The view of pending operations has its own meaning for these.
constexpr Property<Self> kPlanProperties[] = {
    {DaId::user_property, Own<&Engine::last_user_step>},
    {DaId::need_reboot_before,
     [](Self) -> DaValue {
       // Packs two facts into one number. Bit 0 says that volumes wait for their locks, and the
       // write requests stand above it: with 2 requests, 2 << 1 | 1 gives 5. Without waiting
       // volumes the result is 0, whatever the requests are.
       const disks::DeferredLocks& locks = disks::GetDeferredLocks();
       return locks.volumes == 0 ? 0 : locks.write_requests << 1 | 1;
     }},
};

template <auto kMember>
DaValue Desired(Context context) {
  return context.format.*kMember;
}

// Turns two bit fields into one of three answers. The mask says whether the option was given at
// all, and is asked first, so a bit in FSOptions means nothing without its bit in the mask. For a
// bit of 4: mask 0 gives kNotGiven, mask 4 with options 0 gives kOff, and mask 4 with options 4
// gives kOn.
template <DaId kId>
DaValue DesiredOption(Context context) {
  const uint32_t bit = da_option_bit(kId);
  if ((context.format.FSOptionsMask & bit) == 0) return DaOption::kNotGiven;
  return (context.format.FSOptions & bit) != 0 ? DaOption::kOn : DaOption::kOff;
}

// Without a context these read 0, and that is no error.
constexpr Property<Context> kWishes[] = {
    {DaId::clone, [](Context context) -> DaValue { return context.clone; }},
    {DaId::desired_begin, [](Context context) -> DaValue { return context.wishes.begin; }},
    {DaId::desired_size, [](Context context) -> DaValue { return context.wishes.size; }},
    {DaId::desired_block, Desired<&FormatParameters::BlockSize>},
    {DaId::desired_fats, Desired<&FormatParameters::FATCount>},
    {DaId::desired_fs, Desired<&FormatParameters::FS>},
    {DaId::desired_inode, Desired<&FormatParameters::BytesPerInode>},
    {DaId::desired_root,
     [](Context context) -> DaValue { return context.format.RootSize * kEntriesPerRootSector; }},
    {DaId::desired_opt_fat12, DesiredOption<DaId::opt_fat12>},
    {DaId::desired_opt_ext2_sparse_super, DesiredOption<DaId::opt_ext2_sparse_super>},
    {DaId::desired_opt_ext2_filetype, DesiredOption<DaId::opt_ext2_filetype>},
    {DaId::desired_opt_ext2_dir_prealloc, DesiredOption<DaId::opt_ext2_dir_prealloc>},
    {DaId::desired_opt_ext2_dir_index, DesiredOption<DaId::opt_ext2_dir_index>},
    {DaId::desired_opt_reiserfs_3_5, DesiredOption<DaId::opt_reiserfs_3_5>},
    {DaId::desired_opt_xfs_4, DesiredOption<DaId::opt_xfs_4>},
};

// The stages of the layout are optionals, filled as far as the computation got. Reading from one
// that is empty is the error kNotComputed, which callers can tell from the kNoContext that
// ReadProperty raises when there is no context at all.
template <auto kStage, auto kMember>
DaValue Computed(Context context) {
  const auto& stage = context.layout.*kStage;
  Require(stage.has_value(), DaError::kNotComputed);
  return std::invoke(kMember, *stage);
}

// The first two rows describe the context itself and work before anything is computed. The others
// name a stage and a member of it, so the limits can be read even when the placement is missing.
constexpr Property<Context> kResults[] = {
    {DaId::context_op, [](Context context) -> DaValue { return context.OperationKind(); }},
    {DaId::is_context_filled, [](Context context) -> DaValue { return context.IsFilled(); }},
    {DaId::free_begin, Computed<&Layout::free, &FreeRegion::begin>},
    {DaId::free_size, Computed<&Layout::free, &FreeRegion::size>},
    {DaId::is_primary_locked, Computed<&Layout::free, &FreeRegion::LeavesNoChoice>},
    {DaId::minimum, Computed<&Layout::limits, &SizeLimits::minimum>},
    {DaId::maximum, Computed<&Layout::limits, &SizeLimits::maximum>},
    {DaId::full_begin, Computed<&Layout::placement, &Placement::full_begin>},
    {DaId::full_size, Computed<&Layout::placement, &Placement::full_size>},
};

}  // namespace

// Tries the tables in a fixed order, and the first that knows the id answers. The order matters
// towards the end, where the view of operations takes precedence over the plan and the selected
// holder.
DaValue ReadProperty(DaId id) {
  const Engine& state = State();
  if (const auto* property = FindProperty(kEngineProperties, id)) return property->read(state);
  if (const auto* property = FindProperty(kWishes, id)) {
    // A wish without a context gives an empty value, whereas a result without one is an error just
    // below.
    return ShownContext() ? property->read(*ShownContext()) : DaValue();
  }
  if (const auto* property = FindProperty(kResults, id)) {
    return property->read(Required(ShownContext(), DaError::kNoContext));
  }
  // What is tested is whether the id was known, not whether the value is filled. A known property
  // with an empty value is returned as it is and does not fall through to the next table.
  if (std::optional<DaValue> value = ReadComputerProperty(id, state.selection)) return *value;
  if (std::optional<DaValue> value = ReadDiskProperty(id, state.selection)) return *value;
  // From here on, all ids that are left belong to the pending operation while the view is on or
  // the backup lists its operations. user_property, for one, then no longer reads last_user_step.
  if (state.view.on || state.backup.lists_operations) return ReadOperationProperty(id);
  if (const auto* property = FindProperty(kPlanProperties, id)) return property->read(state);
  // The last resort, so an id that no table above knows ends up here too.
  return ReadHolderProperty(id, state.selection);
}

// Null without a position, and also when the position lies past the end: with three operations, 2
// gives the last one and 3 gives null. The pointer leads into the vector of operations, so it must
// not be kept across a change of that list. Whether the view is on is not asked here.
const PendingOperation* ViewedOperation() {
  const Engine& state = State();
  const std::optional<size_t> position = state.view.position;
  return position && *position < state.operations.size() ? &state.operations[*position] : nullptr;
}

// An empty reference stands for success and gets a fixed text, so callers always have something to
// show. The formatted chain is a temporary, and its view is therefore copied into the returned
// string.
std::u16string ErrorText(const ErrorRef& error) {
  return error ? std::u16string(Processor::FormatErrorChain(error).View()) : u"No error";
}

}  // namespace engine

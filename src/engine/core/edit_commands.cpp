// The simple changes to one partition. While a context is open, most of them become its wishes.
#include "disks/holders/boot_record.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/table_edits.h"
#include "engine/core/disk_changes.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "engine/core/replay.h"
#include "imaging/volume/errors.h"
#include "runtime/base/scope_exit.h"

namespace engine {
namespace {

using disks::EntryHiding;
using resizer::LabelBytes;
using enum Role;

// The two ways to carry out one command. RunEdit calls wish when there is a context to take the
// change, and apply when the partition itself is to change. With changes_entry false, the edit is
// also allowed on easy volumes of a disk that refuses changes, and no table is written after it.
struct Edit {
  void (*wish)(OpContext& context, const Call& call);
  void (*apply)(holder& partition, const Call& call);
  bool changes_entry = true;
};

void RunEdit(Call& call, const Edit& edit) {
  // With a context the command ends here: the wish is noted and the layout computed again. The
  // checks of the disk and of the label below do not run on this path.
  if (OpContext* context = ContextFor(call)) {
    edit.wish(*context, call);
    return Recompute(call, *context);
  }
  holder& partition = call.selection.Partition();
  stddisk& disk = *partition.OwnerDisk();
  // An easy volume on a disk that allows no changes can thus get a letter or a label, but not a
  // new type, since the type is part of the table entry.
  Require(AllowsChanges(disk) || (partition.IsEasyVolume() && !edit.changes_entry),
          DaError::kDiskUnchangeable);
  // This stands before the return for trials, so a trial also learns that the file system takes no
  // label.
  if (call.id == DaId::label) {
    const resizer::FsType type = Region::Of(partition).Information().type;
    Require(da_fs_label_max_length(type) != 0, DaError::kNoLabel);
  }
  // A trial has passed the same checks as the real command by now, and leaves before anything is
  // announced, listed or changed.
  if (call.trial) return;

  // Taken before apply, which changes the partition in place; afterwards the old state could no
  // longer be listed.
  const Region before = Region::Of(partition);
  Announce(call.id);
  edit.apply(partition, call);
  ListOperation({call.id, before, Region::Of(partition)});
  if (!edit.changes_entry) return;
  // The entry lies in the parent table, which has to be marked as changed before the tables are
  // written.
  partition.Parent()->SetDirty(true);
  WriteTables(disk, call.id);
}

// The loop only notes which other partition was active, for callers to read as deact_part. It has
// to run before SetActive, while Active() still tells the old state. A partition that is not
// primary displaces none, so nothing is noted for it.
void SetActive(Call& call) {
  RunEdit(call, {[](OpContext& context, const Call&) { context.wishes.active = true; },
                 [](holder& partition, const Call&) {
                   for (const holder* other : partition.OwnerDisk()->Holders()) {
                     if (other->Active() && other != &partition && partition.IsPrimary()) {
                       State().deactivated_partition = other->Id();
                     }
                   }
                   partition.SetActive(false);
                 }});
}

// Values above kBlanked count as kBlanked, so the result stays within the enumeration at its upper
// end.
EntryHiding HidingOf(const Call& call) {
  return std::min(EntryHiding{call.value.As<uint8_t>()}, EntryHiding::kBlanked);
}

// The old letter returns to the free ones before a new one is sought, so that a partition can keep
// its own: one at D that asks for D finds D free, takes it, and D leaves the set again. Anything
// that is no drive letter takes the letter away.
void AssignLetter(holder& partition, char letter) {
  da_computer& computer = *partition.Computer();
  computer.free_letters.Add(partition.AssignedLetter());
  partition.ChangeLetter(disks::IsDriveLetter(letter) ? FreeLetter(computer, letter) : 0,
                         State().Executes());
  // Asks the partition again instead of using the letter that was requested, since the one it now
  // has may differ.
  computer.free_letters.Remove(partition.AssignedLetter());
}

void SetHidden(Call& call) {
  RunEdit(call,
          {[](OpContext& context, const Call& edit) { context.wishes.hiding = HidingOf(edit); },
           [](holder& partition, const Call& edit) {
             disks::SetEntryHidden(partition, HidingOf(edit), false);
             // 0 is no drive letter, so hiding a partition also takes its letter and puts that
             // back among the free ones.
             if (edit.flag()) AssignLetter(partition, 0);
           }});
}

void SetType(Call& call) {
  // Checked ahead of RunEdit, so a refused type neither becomes a wish of the context nor passes a
  // trial.
  const auto type = call.value.As<uint8_t>();
  // Such an entry would make the table say something else than that there is a partition.
  Require(type != disks::partition_type::kUnused && !disks::IsExtendedType(type) &&
              !disks::IsUnsupportedPartitioningType(type),
          DaError::kTypeRefused);
  RunEdit(call, {[](OpContext& context, const Call& edit) { context.wishes.type = edit.number(); },
                 [](holder& partition, const Call& edit) {
                   disks::SetEntryType(partition, edit.value.As<uint8_t>(), false);
                 }});
}

// An index beyond the table stands for "any".
void SetIndex(Call& call) {
  // The earlier wish is cleared first. An index of kTableEntries or more therefore does not leave
  // the old wish standing but removes it.
  RunEdit(call, {[](OpContext& context, const Call& edit) {
                   context.wishes.index = {};
                   if (edit.number() < disks::kTableEntries) context.wishes.index = edit.number();
                 },
                 [](holder& partition, const Call& edit) {
                   disks::MoveEntry(partition, edit.value.As<uint8_t>(), false);
                 }});
}

void SetLetter(Call& call) {
  RunEdit(
      call,
      {[](OpContext& context, const Call& edit) { context.wishes.letter = edit.number(); },
       [](holder& partition, const Call& edit) { AssignLetter(partition, edit.number()); }, false});
}

// The lock is taken in every mode. Short of execution the label is only kept with the file system
// in the model; in execution it is written, and the partition is analysed anew after that.
void ApplyLabel(holder& partition, const Call& call) {
  const auto label = call.value.Array<LabelBytes>();
  LockForChange(partition);
  if (!State().Executes()) {
    FsOf(partition)->planned_label = label;
    return;
  }
  FailOn(WriteLabel(partition, label), call.id, 0, partition.Id());
  AttachAnalysis(partition);
}

void SetLabel(Call& call) {
  Require(call.value.Find<Bytes>() != nullptr, DaError::kNoLabel);
  RunEdit(call, {[](OpContext& context, const Call& edit) {
                   context.format.SetVolumeLabel = true;
                   context.format.VolumeLabel = edit.value.Array<LabelBytes>();
                 },
                 ApplyLabel, false});
}

// Refuses trials outright, settles the open context, and only then looks up the partition, because
// settling may change the model.
void Delete(Call& call) {
  Engine& state = State();
  Require(!call.trial, DaError::kDeleteUnderTmp);
  // There is no point in moving what is about to go.
  const OpContext* context = RecordedContext();
  // The context is dropped only if this partition is all that it vacates. With id 7, a list of {7}
  // drops it, while {7, 8} has it applied, as another partition is affected too.
  if (context && context->IsSelected(call.selection) &&
      context->VacatedIds() == std::vector{context->id}) {
    state.context.reset();
    // A filled context already shows in the model, so resetting it is not enough; its effects have
    // to be taken back as well.
    state.before_context.Restore();
  }
  ApplyContext();

  holder& partition = call.selection.Partition();
  stddisk& disk = *partition.OwnerDisk();
  Require(AllowsChanges(disk), DaError::kDiskUnchangeable);
  LockForChange(partition);
  Announce(call.id);
  ListOperation({call.id, Region::Of(partition)});
  // Both steps need the holder and touch real contents, so they run before the partition is
  // removed and only in execution.
  if (state.Executes()) {
    ReleaseContents(partition);
    if (ErrorRef error = disks::DropLoaderLocation(partition, false)) {
      FailOn(resizer::MakeError(resizer::ErrorCode::kWrite).CausedBy(error), call.id,
             disk.GetOrdinal());
    }
  }
  // The model loses the partition in every mode. It is not used after this line, which is why the
  // disk was fetched earlier.
  RemovePartition(partition);
  WriteTables(disk, call.id);
}

// Works on any item that is not a table, free space included. A trial leaves the context as it is
// and stops after the checks.
void WipeHolder(Call& call) {
  if (!call.trial) ApplyContext();
  holder& item = call.selection.Item();
  Require(!item.IsTable(), DaError::kNoPartition);
  auto& device =
      Required(dynamic_cast<disks::smart_op_disk*>(item.Disk()), DaError::kUnsuitableDisk);
  Require(item.IsEasyVolume() || AllowsChanges(*item.OwnerDisk()), DaError::kDiskUnchangeable);
  if (call.trial) return;

  LockForChange(item);
  Announce(call.id);
  ListOperation({.kind = call.id, .before = Region::Of(item), .parameter = call.number()});
  // With a false flag the operation is still locked for, announced and listed, but nothing is
  // wiped.
  if (!call.flag()) return;
  // Short of execution a fresh virt_fs replaces what the item held, so that later steps plan on
  // wiped space.
  if (!State().Executes()) return item.SetUserData(std::make_unique<virt_fs>());
  ReleaseContents(item);
  Wipe(device, item.Begin(), item.Size(), call.number());
  if (item.IsPartition()) AttachAnalysis(item);
}

void UserStep(Call& call) {
  Engine& state = State();
  if (call.trial) return;
  ApplyContext();
  state.last_user_step = call.number();
  if (state.Records()) {
    const DaUserStep step = PlanUserStep(call.number());
    AddOperation({.kind = call.id,
                  .duration = step.weight,
                  .values = {step.first_value, step.second_value}});
  }
  // Planning, recording and rehearsing end here: they note the number of the step but do not run
  // it.
  if (!state.Executes()) return;

  // The step is to find the volumes as the earlier steps have left them.
  SyncDisks();
  NotifyCommand(call.id);
  // The step may call back into the engine and change the selection or tmp. The exchanges set tmp
  // to false and in_user_step to true as the guard is made, and its exit puts the old values back,
  // also when the step fails. A nested step finds true and leaves true.
  const ScopeExit resume([&, selection = call.selection, tmp = std::exchange(state.tmp, false),
                          was_inside = std::exchange(state.in_user_step, true)] {
    call.selection = selection;
    state.tmp = tmp;
    state.in_user_step = was_inside;
  });
  Require(RunUserStep(call.serial, call.number()), DaError::kUserStepFailed);
  // Applies a context that the step left open. The guard has not run yet, so this still happens
  // with tmp as the step left it and in_user_step set.
  ApplyContext();
}

constexpr Command kCommands[] = {
    {DaId::active, kContext, SetActive},      {DaId::hidden, kContext, SetHidden},
    {DaId::type, kContext, SetType},          {DaId::index, kContext, SetIndex},
    {DaId::letter, kContext, SetLetter},      {DaId::label, kContext, SetLabel, Operand::kLabel},
    {DaId::delete_, kChange, Delete},         {DaId::wipe, kChange, WipeHolder},
    {DaId::user_property, kChange, UserStep},
};

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const Command> EditCommands() { return kCommands; }

}  // namespace engine

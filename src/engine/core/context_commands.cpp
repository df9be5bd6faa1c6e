// The commands that open and close the operation context, and its parameters.
#include "disks/holders/holder_ids.h"
#include "disks/holders/lookups.h"
#include "engine/core/archive_computer.h"
#include "engine/core/disk_changes.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/planner.h"
#include "runtime/base/arithmetic.h"

namespace engine {
namespace {

using resizer::FormatParameters;
using resizer::FsType;
using enum Role;

// At 512 bytes a sector, 128 sectors make one 64 KB cluster, so a source with this block size
// keeps large clusters enabled.
constexpr uint32_t kLargeClusterSectors = 128;

// An easy volume that has its Volume() passes whatever its disk says; for any other partition the
// disk decides.
void RequireChangeable(const holder& partition) {
  const bool is_volume = partition.IsEasyVolume() && partition.Volume();
  Require(is_volume || AllowsChanges(*partition.OwnerDisk()), DaError::kDiskUnchangeable);
}

// Copies the place only: hiding, type and letter stay as wished. A logical partition passes on no
// index, so an earlier one is cleared.
void WishPlaceOf(const Region& region, Wishes& wishes) {
  wishes.disk = region.disk;
  wishes.begin = region.begin;
  wishes.size = region.size;
  wishes.primary = region.primary;
  wishes.active = region.active;
  wishes.index = region.primary ? std::optional(region.index) : std::nullopt;
}

// Builds the context without installing it, so a refusal here leaves State().context and
// State().trial as they were.
OpContext ContextOn(const holder& partition, DaId kind) {
  OpContext context{.kind = kind, .source = Region::Of(partition)};
  const Region& source = *context.source;
  Require(!source.fs.moving_files, DaError::kUnfinishedMerge);
  // This must precede Information(), or the parameters could come from an analysis of contents
  // that have since changed.
  if (source.fs.analysis) ForgetIfChanged(*source.fs.analysis);
  const resizer::PartitionParameters fs = source.Information();
  context.wishes = {.primary = source.primary, .hiding = source.hiding};
  context.big_end = source.fs.big_end;
  // Only a plain `copy` falls back to kNone after a read error; `copy_create` and a resize keep
  // the type that was found.
  context.format = {
      .FS = kind == DaId::copy && fs.read_error ? FsType::kNone : fs.type,
      .Enable64KClusters = source.fs.large_clusters || fs.block_size == kLargeClusterSectors,
      .DisableFitting = source.fs.no_fit};
  return context;
}

// The context that was open is applied, never dropped: the model has shown its result.
void ClosePrevious(const Call& call) {
  if (!call.trial) ApplyContext();
}

// Trial and recorded contexts live in separate slots, so a trial never replaces the recorded one.
// A resize arrives with its partition's id and keeps it; other recorded contexts draw a new id,
// and a trial draws none. The reference ends with the next emplace or reset of that slot.
OpContext& Install(const Call& call, OpContext context) {
  context.serial = call.serial;
  if (context.id == 0 && !call.trial) context.id = disks::NewOperationId();
  return (call.trial ? State().trial : State().context).emplace(std::move(context));
}

OpContext& BeginResize(Call& call) {
  // Applying the previous context can change the model, so the selected partition is looked up
  // only afterwards.
  ClosePrevious(call);
  const holder& partition = call.selection.Partition();
  RequireChangeable(partition);
  OpContext context = ContextOn(partition, DaId::context);
  context.id = partition.Id();
  WishPlaceOf(*context.source, context.wishes);
  return Install(call, std::move(context));
}

// Lets a parameter come without an opening command: with no context open, it starts a resize of
// the selected partition.
OpContext& ContextOrResize(Call& call) {
  OpContext* open = ContextFor(call);
  return open ? *open : BeginResize(call);
}

// An open context is continued only while it is itself selected; otherwise it is applied and a
// resize of the selection begins.
void OpenResize(Call& call) {
  OpContext* open = ContextFor(call);
  OpContext& context = open && open->IsSelected(call.selection) ? *open : BeginResize(call);
  if (call.id == DaId::context_none) context.format.FS = FsType::kNone;
  Recompute(call, context);
}

// That there is no target yet is no error.
void OpenNew(Call& call, OpContext context) {
  // Computing comes first because the lines below overwrite the notice it may leave and make the
  // call succeed.
  Recompute(call, Install(call, std::move(context)));
  call.notice = DaError::kNone;
  call.result = true;
}

// The source does not go through RequireChangeable, so a partition on an unchangeable disk can be
// copied, but an empty one cannot.
void OpenCopy(Call& call) {
  ClosePrevious(call);
  const holder& source = call.selection.Partition();
  Require(source.Size() != 0, DaError::kNoPartition);
  OpenNew(call, ContextOn(source, call.id));
}

void OpenCreate(Call& call) {
  ClosePrevious(call);
  OpContext context{.kind = DaId::create, .format = {.FS = FsType::kFat16}};
  // Selected free space gives the wished disk and begin, while the size stays at its default. With
  // anything else selected, the context opens without a place.
  if (const holder* space = call.selection.FindItem(); space && space->IsFree()) {
    context.wishes = {.disk = space->OwnerDisk()->GetOrdinal(), .begin = space->Begin()};
  }
  OpenNew(call, std::move(context));
}

void Flush(Call& call) {
  Engine& state = State();
  if (!call.trial) {
    // The error is taken over before ApplyContext, while the context is still there to be read.
    if (state.context) call.notice = state.context->error;
    return ApplyContext();
  }
  // A selection that names the trial's planned partition would lead nowhere once the trial is
  // gone. It moves to the source, or to nothing if there is none, and must do so before the reset
  // because it reads the trial.
  if (state.trial && state.trial->IsSelected(call.selection) && !call.selection.FindItem()) {
    call.selection.SelectHolder(state.trial->source ? FindPartition(state.trial->source->id)
                                                    : nullptr);
  }
  state.trial.reset();
  if (state.context) state.context->flushed = true;
}

// A parameter that is refused leaves the context unfilled: it would not do what was asked for.
template <void (*kStore)(OpContext&, const Call&)>
void Parameter(Call& call) {
  OpContext& context = ContextOrResize(call);
  // Brings back the model from before this context, so that kStore looks up partitions there and
  // not in the context's own earlier result.
  if (!call.trial) State().before_context.Restore();
  context.layout = {};
  try {
    kStore(context, call);
  } catch (const Refusal& refusal) {
    // Kept in the context as well as thrown, so that a later Flush reports it again.
    context.error = refusal.error;
    throw;
  }
  Recompute(call, context);
}

// The field's own type decides how the value is converted, so one template serves numbers, flags
// and enumerations.
template <auto kMember>
void StoreFormat(OpContext& context, const Call& call) {
  auto& field = context.format.*kMember;
  field = call.value.As<std::remove_reference_t<decltype(field)>>();
}

template <auto kMember>
constexpr auto kFormatParameter = Parameter<StoreFormat<kMember>>;

template <bool OpContext::*kFlag>
void StoreFlag(OpContext& context, const Call& call) {
  context.*kFlag = call.flag();
}

void StoreBegin(OpContext& context, const Call& call) { context.wishes.begin = call.number(); }
void StoreSize(OpContext& context, const Call& call) { context.wishes.size = call.number(); }

// An index holds only among partitions of its kind. With primary set and index 2, setting primary
// again keeps the 2, while clearing it drops the index.
void StorePrimary(OpContext& context, const Call& call) {
  if (std::exchange(context.wishes.primary, call.flag()) != call.flag()) context.wishes.index = {};
}

// Goes back to the wishes from before the target, so a begin or size set since then is lost.
// Hiding, type and letter do not come from a target and keep their latest values.
void DropTarget(OpContext& context) {
  if (!std::exchange(context.target, std::nullopt)) return;
  Wishes restored = context.wishes_before_target;
  restored.hiding = context.wishes.hiding;
  restored.type = context.wishes.type;
  restored.letter = context.wishes.letter;
  context.wishes = restored;
}

void StoreDisk(OpContext& context, const Call& call) {
  // The target goes first, since restoring the old wishes afterwards would overwrite the new disk.
  // Begin and index belonged to the old disk and are cleared, but the size is kept.
  DropTarget(context);
  context.wishes.disk = call.number();
  context.wishes.begin = 0;
  context.wishes.index = {};
}

// Refuses a partition that already plays a part in the context. Callers clear the role they are
// about to fill beforehand, so naming the same target or partner again is accepted.
const holder& OtherPartition(const OpContext& context, uint32_t id) {
  const holder& partition = Required(FindPartition(id), DaError::kNoPartition);
  const auto is_it = [&](const std::optional<Region>& region) {
    return region && region->id == id;
  };
  Require(id != context.id && !is_it(context.source) && !is_it(context.target) &&
              !is_it(context.partner),
          DaError::kNoPartition);
  return partition;
}

void StoreTarget(OpContext& context, const Call& call) {
  DropTarget(context);
  if (!call.flag()) return;
  const holder& target = OtherPartition(context, call.number());
  RequireChangeable(target);
  // Saved before WishPlaceOf overwrites them. If the wish was begin 0 and size 500, and the target
  // has begin 63 and size 1000, the context takes 63 and 1000, and a later target of 0 brings back
  // 0 and 500.
  context.wishes_before_target = context.wishes;
  context.target = Region::Of(target);
  WishPlaceOf(*context.target, context.wishes);
}

void StorePartner(OpContext& context, const Call& call) {
  context.partner.reset();
  if (!call.flag()) return;
  const holder& partner = OtherPartition(context, call.number());
  Require(context.source && !context.source->fs.InArchive() && !AsArchive(&partner),
          DaError::kNoPartition);
  context.partner_stays = call.id == DaId::merge_copy;
  // `merge_copy` leaves the partner as it is, so its disk need not allow changes; `merge` demands
  // that it does.
  Require(context.partner_stays || AllowsChanges(*partner.OwnerDisk()), DaError::kDiskUnchangeable);
  context.partner = Region::Of(partner);
  if (context.InPlace()) context.wishes.begin = context.wishes.size = 0;
}

void StoreMergeFolder(OpContext& context, const Call& call) {
  context.format.MergeDirName = call.value.Text();
}

// Without a source the flag stays off. Switching it off clears the letter, but active, primary and
// hiding keep the values taken from the source.
void StoreClone(OpContext& context, const Call& call) {
  context.clone = call.flag() && context.source;
  context.wishes.letter = {};
  if (!context.clone) return;
  context.wishes.active = context.source->active;
  context.wishes.primary = context.source->primary;
  context.wishes.hiding = context.source->hiding;
  context.wishes.letter = context.source->assigned_letter;
}

void StoreNewFileSystem(OpContext& context, const Call& call) {
  context.kind = context.InPlace() ? DaId::format : DaId::create;
  // Replaces the whole format, so block size, options and merge folder given earlier are lost and
  // have to be set after this.
  context.format = {.FS = call.value.As<FsType>()};
}

void StoreRootEntries(OpContext& context, const Call& call) {
  // Entries become whole sectors: at 16 entries a sector, 500 entries need 32 sectors.
  context.format.RootSize = DivideRoundingUp(call.number(), kEntriesPerRootSector);
}

// The mask tells whether the option was given, FSOptions whether it is on. kNotGiven clears the
// bit in both, kOff sets it in the mask only, and kOn sets it in both. With mask 0x1 and bit 0x4,
// kOff gives mask 0x5; the other options are untouched.
void StoreOption(OpContext& context, const Call& call) {
  const uint32_t bit = da_option_bit(call.id);
  FormatParameters& format = context.format;
  format.FSOptionsMask = (format.FSOptionsMask & ~bit) | (call.flag() ? bit : 0);
  format.FSOptions = (format.FSOptions & ~bit) | (call.value == DaOption::kOn ? bit : 0);
}

// The kChange rows open or close a context themselves, while the kContext rows all go through
// Parameter and so restore, store and recompute alike. Where ids with different effects share a
// handler, it tells them apart by call.id.
constexpr Command kCommands[] = {
    {DaId::context, kChange, OpenResize},
    {DaId::context_none, kChange, OpenResize},
    {DaId::copy, kChange, OpenCopy},
    {DaId::copy_create, kChange, OpenCopy},
    {DaId::create, kChange, OpenCreate},
    {DaId::flush, kChange, Flush},

    {DaId::clone, kContext, Parameter<StoreClone>},
    {DaId::format, kContext, Parameter<StoreNewFileSystem>, Operand::kFsType},
    {DaId::disk, kContext, Parameter<StoreDisk>, Operand::kDisk},
    {DaId::target, kContext, Parameter<StoreTarget>, Operand::kPartition},
    {DaId::begin, kContext, Parameter<StoreBegin>},
    {DaId::size, kContext, Parameter<StoreSize>},
    {DaId::primary, kContext, Parameter<StorePrimary>},
    {DaId::bigend, kContext, Parameter<StoreFlag<&OpContext::big_end>>},
    {DaId::undelete, kContext, Parameter<StoreFlag<&OpContext::undelete>>},
    {DaId::merge, kContext, Parameter<StorePartner>, Operand::kPartition},
    {DaId::merge_copy, kContext, Parameter<StorePartner>, Operand::kPartition},
    {DaId::merge_dir, kContext, Parameter<StoreMergeFolder>, Operand::kText},

    {DaId::fs, kContext, kFormatParameter<&FormatParameters::FS>, Operand::kFsType},
    {DaId::block, kContext, kFormatParameter<&FormatParameters::BlockSize>},
    {DaId::block128, kContext, kFormatParameter<&FormatParameters::Enable64KClusters>},
    {DaId::boot, kContext, kFormatParameter<&FormatParameters::ReservedSectors>},
    {DaId::fats, kContext, kFormatParameter<&FormatParameters::FATCount>},
    {DaId::inode_bytes, kContext, kFormatParameter<&FormatParameters::BytesPerInode>},
    {DaId::nofit, kContext, kFormatParameter<&FormatParameters::DisableFitting>},
    {DaId::root_entries, kContext, Parameter<StoreRootEntries>},
    {DaId::opt_fat12, kContext, Parameter<StoreOption>},
    {DaId::opt_ext2_sparse_super, kContext, Parameter<StoreOption>},
    {DaId::opt_ext2_filetype, kContext, Parameter<StoreOption>},
    {DaId::opt_ext2_dir_prealloc, kContext, Parameter<StoreOption>},
    {DaId::opt_ext2_dir_index, kContext, Parameter<StoreOption>},
    {DaId::opt_reiserfs_3_5, kContext, Parameter<StoreOption>},
    {DaId::opt_xfs_4, kContext, Parameter<StoreOption>},
};

}  // namespace

std::span<const Command> ContextCommands() { return kCommands; }

}  // namespace engine

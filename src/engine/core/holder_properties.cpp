// The properties of the selected holder, of the partition that a context is planning, and of the
// partitions of a pending operation. The last two are no holders, but each is a Region.
#include "disks/holders/id_strings.h"
#include "disks/holders/lookups.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/recalculation.h"
#include "engine/core/archive_computer.h"
#include "engine/core/planner.h"
#include "engine/core/properties.h"

namespace engine {
namespace {

using Facts = const HolderFacts&;
using Holder = const holder&;
using Context = const OpContext&;

template <auto kMember>
DaValue Fact(Facts facts) {
  return facts.*kMember;
}

uint32_t LetterScheme() { return std::min(State().sort.letter_scheme, disks::kShownLetterScheme); }

// What the last commit wrote at the place of the holder of `facts`, if it held found chains.
const FoundWritten* FoundWrittenAt(Facts facts) {
  for (const FoundWritten& written : State().found_written) {
    if (written.disk == facts.disk && written.begin == facts.begin) return &written;
  }
  return nullptr;
}

template <auto kMember>
DaValue Found(Facts facts) {
  const FoundWritten* written = FoundWrittenAt(facts);
  return written ? DaValue(written->*kMember) : DaValue();
}

DaValue Number(Facts facts) {
  const uint32_t scheme = State().sort.number_scheme;
  return scheme < facts.numbers.size() ? facts.numbers[scheme] : disks::kNoNumber;
}

// With `original` these tell the place before the plan.
constexpr Property<Facts> kPlace[] = {
    {DaId::disk, Fact<&HolderFacts::disk>},
    {DaId::begin, Fact<&HolderFacts::begin>},
    {DaId::size, Fact<&HolderFacts::size>},
    {DaId::letter, [](Facts facts) -> DaValue { return facts.letters[LetterScheme()]; }},
    {DaId::letter_flags, [](Facts facts) -> DaValue { return facts.letter_flags[LetterScheme()]; }},
    {DaId::number, Number},
};

constexpr Property<Facts> kEntry[] = {
    {DaId::id, Fact<&HolderFacts::id>},
    {DaId::active, Fact<&HolderFacts::active>},
    {DaId::hidden, Fact<&HolderFacts::hiding>},
    {DaId::type, Fact<&HolderFacts::type>},
    {DaId::is_type_present, Fact<&HolderFacts::type_present>},
    {DaId::index, Fact<&HolderFacts::index>},
    {DaId::current, [](Facts facts) -> DaValue { return facts.numbers[0]; }},
    {DaId::primary,
     [](Facts facts) -> DaValue {
       return facts.primary || facts.numbers[0] < disks::kFirstLogicalNumber;
     }},
    {DaId::found_written, Found<&FoundWritten::chains>},
    {DaId::found_written_beyond, Found<&FoundWritten::beyond>},
    {DaId::found_written_folder, Found<&FoundWritten::folder>},
    {DaId::found_carried, Found<&FoundWritten::carried>},
    {DaId::damage_carried, Found<&FoundWritten::damage>},
    {DaId::fat_boot_copy_carried, Found<&FoundWritten::fat_boot_copy>},
    {DaId::damage_in_files, Found<&FoundWritten::in_files>},
    {DaId::vol_location_cnt, [](Facts facts) -> DaValue { return facts.locations.size(); }},
    {DaId::vol_locations, [](Facts facts) { return UnlessEmpty(facts.locations); }},
};

template <auto kMember>
DaValue OfHolder(Holder item) {
  return std::invoke(kMember, item);
}

template <auto kMember>
DaValue OfData(Holder item) {
  return Required(FsOf(item), DaError::kNoPartition).*kMember;
}

template <auto kText>
DaValue VolumeText(Holder item) {
  return item.Volume() ? UnlessEmpty(std::invoke(kText, *item.Volume())) : DaValue();
}

uint64_t WriteCounter(Holder item) {
  return item.Volume() ? item.Volume()->GetWriteCounter().value_or(0) : 0;
}

bool IsCreatable(Holder item) {
  return disks::IsCreatablePrimary(item) || disks::IsCreatableLogical(item);
}

DaValue VolumeKind(Holder item) {
  enum class Kind { kNone, kUnbound, kPlain, kSpecialFlag, kSpecial };
  const disks::vol_handler* volume = item.Volume().get();
  if (!volume) return Kind::kNone;
  if (volume->IsSpecialVolume()) return Kind::kSpecial;
  if (volume->GetLockTarget() == 0) return Kind::kUnbound;
  return HasFlag(volume->GetVolumeFlags(), disks::VolumeFlags::kSpecial) ? Kind::kSpecialFlag
                                                                         : Kind::kPlain;
}

DaValue SystemRestore(Holder item) {
  const std::optional<bool> on =
      Required(item.Volume().get(), DaError::kNoPartition).GetSystemRestore();
  Require(on.has_value(), DaError::kNoSystemRestore);
  return *on;
}

DaValue Partitioning(Holder item) {
  stddisk* disk = item.Locations().empty()
                      ? nullptr
                      : disks::FindDiskByHandle(item.Locations().front().disk_ordinal);
  return disk ? UnsupportedPartitioning(*disk) : disks::kUndeterminedPartitioning;
}

// The plan has not touched this free space, so what was deleted there may still be found.
DaValue CanUndelete(Holder item) {
  const disks::PartitionTables* tables = item.OwnerDisk()->Tables();
  return tables && IsCreatable(item) &&
         std::ranges::any_of(tables->saved_free_space, [&](const auto& free) {
           return free->Begin() == item.Begin() && free->Size() == item.Size();
         });
}

template <std::optional<Region> OpContext::*kRole>
bool HasRoleInContext(Holder item) {
  const OpContext* context = ShownContext();
  return context && context->*kRole && (context->*kRole)->id == item.Id();
}

constexpr Property<Holder> kHolderProperties[] = {
    {DaId::copy,
     [](Holder item) -> DaValue {
       return HasRoleInContext<&OpContext::source>(item) && !ShownContext()->InPlace();
     }},
    {DaId::merge,
     [](Holder item) -> DaValue { return HasRoleInContext<&OpContext::partner>(item); }},
    {DaId::flag, OfHolder<&holder::flag>},
    {DaId::backup_part, OfHolder<&holder::backup_part>},
    {DaId::restored, OfHolder<&holder::Restored>},
    {DaId::lock, OfHolder<&holder::LockState>},
    {DaId::mount_letter, OfHolder<&holder::MountLetter>},
    {DaId::struct_errs, OfHolder<&holder::errors>},
    {DaId::strid_partition,
     [](Holder item) { return UnlessEmpty(disks::PartitionIdString(item)); }},
    {DaId::ext_part_start,
     [](Holder item) -> DaValue { return Required(item.Parent(), DaError::kNoPartition).Begin(); }},
    {DaId::archive_index,
     [](Holder item) -> DaValue { return AsArchive(&item) ? AsArchive(&item)->Item() : 0; }},

    {DaId::user_data, OfData<&virt_fs::user_value>},
    {DaId::merge_dir,
     [](Holder item) { return UnlessEmpty(OfData<&virt_fs::merge_dir>(item).Text()); }},
    {DaId::adv_boot, OfData<&virt_fs::advanced_boot>},
    {DaId::unusable_fs, OfData<&virt_fs::unusable>},
    {DaId::bigend, OfData<&virt_fs::big_end>},
    {DaId::block128, OfData<&virt_fs::large_clusters>},
    {DaId::nofit, OfData<&virt_fs::no_fit>},
    {DaId::format, [](Holder item) -> DaValue { return !FsOf(item) || !FsOf(item)->analysis; }},
    {DaId::is_fs_archive,
     [](Holder item) -> DaValue { return FsOf(item) && FsOf(item)->InArchive(); }},

    {DaId::is_free, OfHolder<&holder::IsFree>},
    {DaId::is_mbr, OfHolder<&holder::IsMbr>},
    {DaId::is_partition, OfHolder<&holder::IsPartition>},
    {DaId::is_table, OfHolder<&holder::IsTable>},
    {DaId::is_creatable, OfHolder<IsCreatable>},
    {DaId::is_creatable_log, OfHolder<disks::IsCreatableLogical>},
    {DaId::is_creatable_pri, OfHolder<disks::IsCreatablePrimary>},
    {DaId::undelete, CanUndelete},

    {DaId::is_volume, VolumeKind},
    {DaId::path, VolumeText<&disks::vol_handler::GetPath>},
    {DaId::vol_devname, VolumeText<&disks::vol_handler::GetDescription>},
    {DaId::vol_description, VolumeText<&disks::vol_handler::GetLockDescription>},
    {DaId::vol_sysname, [](Holder item) { return UnlessEmpty(item.VolSysname()); }},
    {DaId::vol_flags,
     [](Holder item) {
       return item.Volume() ? DaValue(item.Volume()->GetVolumeFlags()) : DaValue();
     }},
    {DaId::vol_write_counter, OfHolder<WriteCounter>},
    {DaId::vol_write_counter_high, [](Holder item) -> DaValue { return WriteCounter(item) >> 32; }},
    {DaId::vol_system_restore, SystemRestore},
    {DaId::vol_unsup_ps, Partitioning},
    {DaId::ldm_vol_guid,
     [](Holder item) { return item.LdmVolGuid() ? DaValue(*item.LdmVolGuid()) : DaValue(); }},
    {DaId::discard_redo,
     [](Holder item) -> DaValue { return !item.Volume() || !item.Volume()->lock.marked; }},
    {DaId::os_unlocked,
     [](Holder item) -> DaValue {
       return item.Volume() && item.Volume()->GetLockTarget() != 0 &&
              HasFlag(item.LockState(), disks::LockBits::kDeferred);
     }},
};

constexpr Property<Context> kContextProperties[] = {
    {DaId::format, [](Context context) -> DaValue { return context.Formats(); }},
    {DaId::bigend, [](Context context) -> DaValue { return context.big_end; }},
    {DaId::block128, [](Context context) -> DaValue { return context.format.Enable64KClusters; }},
    {DaId::nofit, [](Context context) -> DaValue { return context.format.DisableFitting; }},
    {DaId::primary, [](Context context) -> DaValue { return context.wishes.primary; }},
};

std::optional<DaValue> ReadRegion(DaId id, const Region& region) {
  if (const auto* property = FindProperty(kPlace, id)) return property->read(region);
  if (const auto* property = FindProperty(kEntry, id)) return property->read(region);
  if (IsFsProperty(id)) return ReadFsProperty(id, region.Information());
  if (id == DaId::is_partition) return true;
  if (id == DaId::is_free || id == DaId::is_mbr || id == DaId::is_table) return false;
  return std::nullopt;
}

// As far as it is known while the context is not filled.
Region PlannedRegion(const OpContext& context) {
  if (context.IsFilled()) return *context.layout.result;
  if (context.InPlace()) return *context.source;
  Region region = context.source.value_or(Region{});
  region.id = context.ResultId();
  region.disk = context.wishes.disk;
  region.type = context.wishes.type.value_or(region.type);
  region.type_present = true;
  if (context.Formats()) region.fs = {};
  return region;
}

// A superblock does not tell these, and callers should not have to ask twice.
bool NeedsQuickRead(DaId id) {
  return id == DaId::label || id == DaId::free || id == DaId::free_dyn || id == DaId::blocks_free ||
         id == DaId::blocks_free_dyn;
}

DaValue ReadFileSystem(DaId id, const holder& item) {
  const Engine& state = State();
  const virt_fs& fs = Required(FsOf(item), DaError::kNoPartition);
  // Under a running command the volume may be half rewritten. A cancel leaves the old values.
  const bool idle = state.depth <= 1;
  if (fs.analysis && idle && NeedsQuickRead(id)) {
    std::ignore = Analyse(*fs.analysis, FsAnalysis::Depth::kQuick);
  }
  if (state.show_original && fs.analysis) return ReadFsProperty(id, fs.analysis->information);
  return ReadFsProperty(id, fs.Information(item.Begin(), item.Size()));
}

std::optional<DaValue> ReadPlanned(DaId id, const OpContext& context, const holder* item) {
  if (const auto* property = FindProperty(kContextProperties, id)) return property->read(context);
  // Only the model can tell numbers and letters, and only a recorded context is in it.
  const bool in_model = item && !State().trial;
  if (in_model && !IsFsProperty(id)) return std::nullopt;
  return ReadRegion(id, PlannedRegion(context));
}

}  // namespace

DaValue ReadHolderProperty(DaId id, const Selection& selection) {
  const holder* item = selection.FindItem();
  const OpContext* context = ShownContext();
  if (context && !State().show_original && (!item || context->IsSelected(selection))) {
    const bool meant = context->IsSelected(selection) || !context->InPlace();
    if (auto value = meant ? ReadPlanned(id, *context, item) : std::nullopt) return *value;
  }

  if (const auto* property = FindProperty(kPlace, id)) {
    const virt_fs* fs = FsOf(selection.Item());
    const bool original = State().show_original && fs && fs->analysis;
    return property->read(original ? fs->original : HolderFacts::Of(*item));
  }
  if (const auto* property = FindProperty(kEntry, id)) {
    return property->read(HolderFacts::Of(selection.Item()));
  }
  if (const auto* property = FindProperty(kHolderProperties, id)) {
    return property->read(selection.Item());
  }
  Require(IsFsProperty(id), DaError::kUnknownId);
  return ReadFileSystem(id, selection.Item());
}

DaValue ReadOperationProperty(DaId id) {
  const Engine& state = State();
  const PendingOperation& operation = Required(ViewedOperation(), DaError::kNoPartition);
  if (id == DaId::parameter) return operation.parameter;
  if (id == DaId::user_property) return operation.values[state.view.after];
  if (id == DaId::need_reboot_before) {
    const size_t position = *state.view.position;
    return operation.deferred_writes -
           (position == 0 ? 0 : state.operations[position - 1].deferred_writes);
  }

  // This is how callers tell a merge from any other operation.
  if (state.view.partner && !operation.partner && id == DaId::is_partition) return false;
  const std::optional<Region>& first = state.view.after ? operation.after : operation.before;
  const std::optional<Region>& other = state.view.after ? operation.before : operation.after;
  const std::optional<Region>& region =
      state.view.partner && operation.partner ? operation.partner : (first ? first : other);
  if (!region) return {};
  const std::optional<DaValue> value = ReadRegion(id, *region);
  Require(value.has_value(), DaError::kUnknownId);
  return *value;
}

}  // namespace engine

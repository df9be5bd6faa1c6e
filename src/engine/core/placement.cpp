// Puts the result of a context into the model, and its contents onto the disk.
#include <set>

#include "disks/holders/boot_record.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/table_edits.h"
#include "disks/holders/table_io.h"
#include "engine/core/archive_computer.h"
#include "engine/core/disk_changes.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "imaging/resizer/operations.h"
#include "imaging/volume/errors.h"

namespace engine {
namespace {

using resizer::FormatParameters;
using resizer::PartitionParameters;

// The checkpoint gives the disk other holders, so they are looked up behind it.
holder* CoveredPartition(uint32_t id, ModelCheckpoint& checkpoint) {
  if (const holder* partition = FindPartition(id)) checkpoint.Cover(*partition->OwnerDisk());
  return FindPartition(id);
}

void Remove(uint32_t id, ModelCheckpoint& checkpoint) {
  if (holder* partition = CoveredPartition(id, checkpoint)) RemovePartition(*partition);
}

holder& TakeOverEntry(const OpContext& context, ModelCheckpoint& checkpoint) {
  if (context.InPlace() && context.target) Remove(context.source->id, checkpoint);
  holder& partition =
      Required(CoveredPartition(context.Replaced()->id, checkpoint), DaError::kNoPartition);
  if (partition.IsEasyVolume()) return partition;

  partition.Computer()->free_letters.Add(partition.AssignedLetter());
  partition.SetId(context.id);
  partition.SetVolume(partition.Volume());
  Require(disks::SetEntryType(partition, context.layout.result->type, false),
          DaError::kTypeRefused);
  if (context.wishes.index) disks::MoveEntry(partition, *context.wishes.index, false);
  return partition;
}

holder& CreateEntry(const OpContext& context, ModelCheckpoint& checkpoint) {
  const Region& result = *context.layout.result;
  disks::SavedPartition identity{.id = context.id, .keep_silent = true};
  if (const holder* source = context.InPlace() ? FindPartition(context.id) : nullptr) {
    identity.restored = source->Restored();
    identity.volume = source->Volume();
  }
  Vacate(context, checkpoint);
  stddisk& disk = *disks::FindDiskByHandle(result.disk);
  checkpoint.Cover(disk);
  const disks::NewPartition request{.begin = result.begin,
                                    .size = result.size,
                                    .type = result.type,
                                    .primary = result.primary,
                                    .table_offset = context.layout.placement->table_gap,
                                    .index = result.primary ? context.wishes.index : std::nullopt,
                                    .saved = &identity};
  return Required(disks::CreatePartition(disk, request), DaError::kNoTableSlot);
}

class Execution {
 public:
  explicit Execution(const OpContext& context)
      : context_(context),
        result_(*context_.layout.result),
        kind_(context.OperationKind()),
        disk_(*disks::FindDiskByHandle(result_.disk)),
        source_(context.source),
        partner_(context.partner) {}

  void Run() {
    if (context_.layout.converted) ConvertClusters();
    NotifyCommand(kind_);
    if (context_.WritesContents()) {
      WriteContents();
    } else if (context_.format.SetVolumeLabel && !context_.undelete) {
      Check(WriteLabel(*FindPartition(context_.id), context_.format.VolumeLabel));
    }
    UpdateTables();
    Check(unflushed_);
  }

  // Refuses, without writing, what the transfer of the contents would refuse before its first
  // write.
  void Rehearse() const {
    if (!context_.WritesContents() || context_.Formats() || partner_ || !source_) return;
    const PartitionParameters target = TargetAt(TargetDevice(), result_.begin, result_.size);
    Check(CheckCopyContents(*source_, target, WithProgress(context_.format, result_.table_sector)));
  }

 private:
  // An easy volume that the result replaces is written through its own device.
  Fdisk::SimpleDisk& TargetDevice() const {
    const Region* replaced = context_.Replaced();
    const holder* volume =
        replaced && replaced->easy_volume ? FindPartition(replaced->id) : nullptr;
    return volume ? *volume->Disk() : disk_;
  }

  void Check(const ErrorRef& error) const {
    FailOn(error, kind_, result_.disk, source_ ? source_->id : 0);
  }

  FormatParameters WithProgress(FormatParameters format, uint32_t table_sector) const {
    format.ExtPartitionStart = table_sector;
    format.Callback = NotifyStep;
    return format;
  }

  void ConvertClusters() {
    NotifyCommand(DaId::context);
    const Region& converted = *context_.layout.converted;
    Region& region = converted.id == source_->id ? *source_ : *partner_;
    const holder& partition = *FindPartition(region.id);
    ReleaseContents(partition);
    PartitionParameters target = TargetAt(*partition.Disk(), region.begin, region.size);
    const FormatParameters format = ConversionParameters(converted.Information().block_size);
    bool modified = false;
    Check(CopyContents(region, target, WithProgress(format, region.table_sector), modified));
    region.fs.planned = target;
  }

  // Until the contents are in place the old entries stay, so that a failure loses as little as it
  // can. Only a table that lies in the way must leave the chain first; a logical partition that
  // moves over its own table is named from its new table until then, so that a cut at any moment
  // leaves a chain that names it. A logical merge over its partner's table keeps both volumes
  // named, that table moved aside; where it cannot, and the result begins where the first volume
  // does, the result is named from its own table from there: the first volume stays whole in that
  // place, and the merged one is whole there once the merge is done.
  void WriteContents() {
    const Region* replaced = context_.Replaced();
    const holder* volume =
        replaced && replaced->easy_volume ? FindPartition(replaced->id) : nullptr;
    for (const uint32_t id : context_.VacatedIds()) ReleaseContents(*FindPartition(id));
    State().analyses.Forget(result_.disk, result_.begin, result_.size);

    const bool covers_table = std::ranges::any_of(disk_.Holders(), [&](const holder* item) {
      return item->IsTable() && item->Overlaps(result_.begin, result_.size);
    });
    ModelCheckpoint old_entries;
    const bool kept_named = covers_table && KeepMergedNamed();
    if (covers_table && !kept_named) {
      std::optional<disks::SavedPartition> moving = IdentityOfMovingLogical();
      std::optional<disks::SavedPartition> merged = IdentityOfMergedLogical();
      Vacate(context_, old_entries);
      if (moving) NameFromNewTable(*source_, source_->fs, *moving);
      if (merged) NameFromNewTable(result_, source_->fs, *merged);
    }
    // Also stores the chain without the empty tables that the model has dropped.
    if (covers_table || HasUnwrittenTables()) WriteAllTables();
    if (!covers_table && !volume && GrowsInPlace()) StoreGrownEntry();

    bool modified = false;
    PartitionParameters built = TargetAt(TargetDevice(), result_.begin, result_.size);
    const ErrorRef error = Transfer(built, modified);
    if (error && covers_table && !kept_named && !modified && !context_.target) {
      PutBack(old_entries);
    }
    if (const holder* source = modified ? FindPartition(source_->id) : nullptr) {
      FsOf(*source)->unusable = true;
    }
    Check(error);
    NoteFoundChains(result_.disk, built);
    FollowStart(built.start_sector);
    if (volume) return FlushDisk(*volume->Disk(), kind_);
    FlushContents();
  }

  // A flush that fails leaves it unknown how much reached the medium. Contents that were written
  // over a place that they replace have left nothing whole there for its old entry, so the new
  // entries are stored all the same, and the step fails after them.
  void FlushContents() {
    const ErrorRef error = AsWriteError(disk_.Flush());
    if (error && !OverwroteReplaced()) Check(error);
    unflushed_ = error;
  }

  bool OverwroteReplaced() const {
    const auto overwritten = [&](const std::optional<Region>& region) {
      return region && region->disk == result_.disk && region->begin < result_.end() &&
             result_.begin < region->end();
    };
    return (context_.InPlace() && overwritten(source_)) || overwritten(context_.target) ||
           overwritten(partner_);
  }

  // Of a logical partition that moves, within its chain or out of it, to a place that covers its
  // own table, and whose new table lies outside its old place: what it keeps while the old place
  // stands for it.
  std::optional<disks::SavedPartition> IdentityOfMovingLogical() const {
    if (!context_.InPlace() || context_.target || partner_ || source_->primary ||
        source_->disk != result_.disk) {
      return std::nullopt;
    }
    const uint32_t new_table = result_.primary ? 0 : NewTableSector();
    const holder* moving = FindPartition(source_->id);
    const bool own_table_in_the_way =
        result_.begin <= source_->table_sector && source_->table_sector < result_.end();
    const bool new_table_apart = new_table < source_->begin || new_table >= source_->end();
    if (!moving || !own_table_in_the_way || !new_table_apart) return std::nullopt;
    return disks::SavedPartition{.id = moving->Id(),
                                 .restored = moving->Restored(),
                                 .volume = moving->Volume(),
                                 .keep_silent = true};
  }

  // Of a logical merge in place that begins where the first volume does, whose result lies in the
  // chain, and whose new table lies outside both volumes and the result, when its partner's table
  // cannot move aside: what the result keeps of the first volume.
  std::optional<disks::SavedPartition> IdentityOfMergedLogical() const {
    if (!partner_ || !context_.InPlace() || context_.target || context_.partner_stays ||
        result_.begin != source_->begin || source_->primary || partner_->primary ||
        result_.primary || source_->disk != result_.disk || partner_->disk != result_.disk) {
      return std::nullopt;
    }
    const uint32_t new_table = NewTableSector();
    const auto apart = [&](const Region& region) {
      return new_table < region.begin || new_table >= region.end();
    };
    const holder* first = FindPartition(source_->id);
    if (!first || !apart(*source_) || !apart(*partner_) || !apart(result_)) return std::nullopt;
    return disks::SavedPartition{.id = first->Id(),
                                 .restored = first->Restored(),
                                 .volume = first->Volume(),
                                 .keep_silent = true};
  }

  // A logical merge in place: both volumes keep their entries while the merge writes, the tables
  // of the chain that lie in the result's way moved to free sectors outside it and both volumes,
  // and the store of the tables after the merge switches to the result. A cut during the merge
  // thus leaves both volumes named, each whole as far as the merge has not yet written over it;
  // only a cut right before that store leaves the merged volume under the first one's entry.
  // False, with nothing changed, where a table cannot move so.
  bool KeepMergedNamed() {
    if (!partner_ || !context_.InPlace() || context_.target || context_.partner_stays ||
        source_->primary || partner_->primary || result_.primary || source_->disk != result_.disk ||
        partner_->disk != result_.disk || !State().Executes()) {
      return false;
    }
    std::set<uint32_t> used;
    const disks::StoredTables stored = disks::ReadStoredTables(disk_);
    for (const holder* item : disks::TreeHolders(stored.root.get())) {
      if (item->IsTable()) used.insert(item->Begin());
    }
    std::vector<uint32_t> moving;
    const holder* first_table = nullptr;
    for (const holder* item : disks::ChainHolders(disk_)) {
      if (!item->IsTable()) continue;
      used.insert(item->Begin());
      const auto* table = dynamic_cast<const disks::table_holder*>(item);
      if (!table || table->IsMbr()) continue;
      if (!first_table) first_table = table;
      if (table->Begin() < result_.begin || table->Begin() >= result_.end()) continue;
      // The first table is where the extended partition begins.
      if (table == first_table) return false;
      for (const disks::TableEntry& entry : table->Entries()) {
        const holder* partition = entry.Partition();
        if (!partition) continue;
        if (partition->Id() != source_->id && partition->Id() != partner_->id) return false;
        moving.push_back(partition->Id());
      }
    }
    used.insert(NewTableSector());
    ModelCheckpoint checkpoint;
    checkpoint.Cover(disk_);
    for (const uint32_t id : moving) {
      holder* partition = FindPartition(id);
      const std::optional<uint32_t> aside = partition ? SectorApart(used) : std::nullopt;
      if (!aside || *aside >= partition->Begin() || !NameFromTable(disk_, *partition, *aside)) {
        checkpoint.Restore();
        return false;
      }
      used.insert(*aside);
    }
    checkpoint.Release();
    return true;
  }

  // A sector of the chain's extended partition, before one of its partitions, that no table in
  // `used`, no partition, and none of the places that the step reads or writes lies on.
  std::optional<uint32_t> SectorApart(const std::set<uint32_t>& used) const {
    const disks::table_holder* first = nullptr;
    for (const holder* item : disks::ChainHolders(disk_)) {
      const auto* table = dynamic_cast<const disks::table_holder*>(item);
      if (table && !table->IsMbr()) {
        first = table;
        break;
      }
    }
    if (!first) return std::nullopt;
    std::vector<std::pair<uint64_t, uint64_t>> taken{{result_.begin, result_.end()}};
    for (const std::optional<Region>& region : {source_, partner_}) {
      if (region && region->disk == result_.disk) taken.emplace_back(region->begin, region->end());
    }
    for (const holder* item : disks::ChainHolders(disk_)) {
      if (item->IsPartition() && item->Parent() && !item->Parent()->IsMbr()) {
        taken.emplace_back(item->Begin(), item->End());
      }
    }
    std::ranges::sort(taken);
    uint64_t sector = first->Begin() + 1;
    for (const auto& [begin, end] : taken) {
      while (sector < begin && used.contains(static_cast<uint32_t>(sector))) ++sector;
      if (sector < begin) return static_cast<uint32_t>(sector);
      sector = std::max(sector, end);
    }
    return std::nullopt;
  }

  uint32_t NewTableSector() const { return result_.begin - context_.layout.placement->table_gap; }

  // `place`, as the entry of the table that the result is to have: the MBR of a primary one, or
  // a sector that is free until then, and that the copy does not reach. A logical partition that
  // becomes primary is thus named in the MBR, out of the chain, and one write of the MBR switches
  // it to its new place.
  void NameFromNewTable(const Region& place, const virt_fs& fs, disks::SavedPartition& identity) {
    const bool primary = result_.primary;
    const disks::NewPartition entry{.begin = place.begin,
                                    .size = place.size,
                                    .type = place.type,
                                    .primary = primary,
                                    .table_offset = primary ? 0 : place.begin - NewTableSector(),
                                    .saved = &identity};
    holder* partition = disks::CreatePartition(disk_, entry);
    // Where the MBR has no room beside the chain, the partition leaves the chain first, as before.
    if (!partition && primary) return;
    Required(partition, DaError::kNoTableSlot);
    partition->SetUserData(std::make_unique<virt_fs>(fs));
    disks::SetEntryHidden(*partition, place.hiding, false);
    partition->Parent()->SetDirty(true);
  }

  // A volume that only grows stays whole in a larger partition, but a larger volume would outgrow
  // the old entry: its entry grows first.
  bool GrowsInPlace() const {
    return kind_ == DaId::context && !context_.target && !partner_ && !context_.layout.converted &&
           source_->disk == result_.disk && source_->begin == result_.begin &&
           source_->end() < result_.end();
  }

  // Stored and flushed as it is to stay, but with the type and hiding that the old volume has: the
  // contents take their new kind only as they are written, and the last store of the tables gives
  // the entry its new type. The model takes it on with the other changes afterwards. What the
  // volume needs at the end of the larger partition (the spare boot sector of NTFS) goes there
  // first, and the table's store flushes it before the entry.
  void StoreGrownEntry() {
    Check(resizer::PrepareToGrowInPlace(source_->Information(), result_.size));
    ModelCheckpoint grown;
    holder& partition = Place(context_, grown);
    if (source_->type_present && source_->type != result_.type) {
      Require(disks::SetEntryType(partition, source_->type, false), DaError::kTypeRefused);
    }
    disks::SetEntryHidden(partition, source_->hiding, false);
    WriteAllTables();
    grown.Restore();
  }

  // A file system that moves over itself keeps its blocks in step, and may begin a little later.
  void FollowStart(uint32_t start) {
    if (start == result_.begin) return;
    const uint32_t shift = start - result_.begin;
    Placement& placement = *context_.layout.placement;
    placement = {start, placement.size - shift, placement.table_gap + shift};
    result_.begin = placement.begin;
    result_.size = placement.size;
  }

  bool HasUnwrittenTables() const {
    return std::ranges::any_of(disks::ChainHolders(disk_), [](const holder* item) {
      const auto* table = dynamic_cast<const disks::table_holder*>(item);
      return table && table->IsDirty();
    });
  }

  ErrorRef Transfer(PartitionParameters& target, bool& modified) const {
    const FormatParameters format = WithProgress(context_.format, result_.table_sector);
    if (context_.Formats()) return resizer::FormatPartition(target, format);
    if (!partner_) return CopyContents(*source_, target, format, modified);
    PartitionParameters first = source_->Information();
    first.cancel_flag = target.cancel_flag;
    return resizer::MergePartitions(target, first, partner_->Information(), format, modified);
  }

  void PutBack(ModelCheckpoint& old_entries) {
    old_entries.Restore();
    for (holder* item : disks::ChainHolders(disk_)) {
      if (auto* table = dynamic_cast<disks::table_holder*>(item)) table->SetDirty(table->IsValid());
    }
    WriteAllTables();
  }

  // The result's disk goes first: a partition that is listed twice is better than one that is lost.
  void WriteAllTables() {
    MoveLinksAside(disk_);
    WriteTables(disk_, kind_, !unflushed_);
    for (const std::optional<Region>& region : {source_, partner_}) {
      const bool vacated = region && std::ranges::count(context_.VacatedIds(), region->id) != 0;
      if (vacated && region->disk != result_.disk) {
        WriteTables(*disks::FindDiskByHandle(region->disk), kind_);
      }
    }
  }

  // The links of a chain count from the first sector of its extended partition. Where that start
  // moves, each table with a link changes along with sector 0, and no order of their writes keeps
  // a chain that reads throughout. Such a table that the disk holds now moves to a free sector of
  // its gap first, or of another gap of the chain in front of its partition: the new chain then
  // lies in sectors that the stored one does not use, and the one write of sector 0 switches from
  // the one to the other.
  void MoveLinksAside(stddisk& disk) const {
    if (!State().Executes() || !disk.Tables()) return;
    const auto first_table = [](disks::table_holder* root) -> disks::table_holder* {
      if (!root) return nullptr;
      for (const disks::TableEntry& entry : root->Entries()) {
        if (disks::table_holder* table = entry.Table()) return table;
      }
      return nullptr;
    };
    const disks::StoredTables stored = disks::ReadStoredTables(disk);
    const disks::table_holder* stored_first = first_table(stored.root.get());
    disks::table_holder* first = first_table(disk.GetRootTableHolder());
    if (!stored_first || !first || stored_first->Begin() == first->Begin()) return;

    std::set<uint32_t> on_disk;
    for (const holder* item : disks::TreeHolders(stored.root.get())) {
      if (item->IsTable()) on_disk.insert(item->Begin());
    }
    std::set<uint32_t> used = on_disk;
    std::vector<uint32_t> moving;  // The ids of the partitions of those tables.
    for (const holder* item : disks::TreeHolders(first)) {
      if (item->IsTable()) used.insert(item->Begin());
      const auto* table = dynamic_cast<const disks::table_holder*>(item);
      if (!table || !on_disk.contains(table->Begin()) || !LinksOn(*table)) {
        continue;
      }
      for (const disks::TableEntry& entry : table->Entries()) {
        if (const holder* partition = entry.Partition()) moving.push_back(partition->Id());
      }
    }
    if (moving.empty()) return;
    // Where one cannot move, the tables are stored as they are.
    ModelCheckpoint checkpoint;
    checkpoint.Cover(disk);
    for (const uint32_t id : moving) {
      holder* partition = FindPartition(id);
      if (!partition || !MoveTableAside(disk, *partition, used)) return checkpoint.Restore();
    }
    checkpoint.Release();
  }

  static bool LinksOn(const disks::table_holder& table) {
    return std::ranges::any_of(table.Entries(),
                               [](const disks::TableEntry& entry) { return entry.Table(); });
  }

  // Names `partition` from a sector of its gap that no table uses, or else from another free
  // sector of the chain before it; false if it has none.
  bool MoveTableAside(stddisk& disk, holder& partition, std::set<uint32_t>& used) const {
    const uint32_t table = partition.Parent()->Begin();
    uint32_t floor = 0;  // The end of what lies before the table.
    for (const holder* item : disks::TreeHolders(disk.GetRootTableHolder())) {
      if (item->Size() != 0 && item->End() <= table) {
        floor = std::max(floor, static_cast<uint32_t>(item->End()));
      }
    }
    std::optional<uint32_t> aside;
    for (uint32_t sector = table + 1; !aside && sector < partition.Begin(); ++sector) {
      if (!used.contains(sector)) aside = sector;
    }
    for (uint32_t sector = table; !aside && sector > floor; --sector) {
      if (!used.contains(sector - 1)) aside = sector - 1;
    }
    if (!aside) aside = SectorApart(used);
    if (!aside || *aside >= partition.Begin() || !NameFromTable(disk, partition, *aside)) {
      return false;
    }
    used.insert(*aside);
    return true;
  }

  // Names the logical `partition` from a table at `sector` instead of its own.
  static bool NameFromTable(stddisk& disk, holder& partition, uint32_t sector) {
    const Region region = Region::Of(partition);
    disks::SavedPartition identity{.id = partition.Id(),
                                   .restored = partition.Restored(),
                                   .volume = partition.Volume(),
                                   .letter = partition.AssignedLetter(),
                                   .keep_silent = true};
    const virt_fs* contents = FsOf(partition);
    if (!contents) return false;
    const virt_fs fs = *contents;
    RemovePartition(partition);
    const disks::NewPartition entry{.begin = region.begin,
                                    .size = region.size,
                                    .type = region.type,
                                    .primary = false,
                                    .table_offset = region.begin - sector,
                                    .saved = &identity};
    holder* moved = disks::CreatePartition(disk, entry);
    if (!moved) return false;
    moved->SetUserData(std::make_unique<virt_fs>(fs));
    moved->SetAssignedLetter(identity.letter);
    moved->Computer()->free_letters.Remove(identity.letter);
    disks::SetEntryHidden(*moved, region.hiding, false);
    moved->Parent()->SetDirty(true);
    return true;
  }

  void UpdateTables() {
    for (const uint32_t id : context_.VacatedIds()) {
      const holder* leaving = FindPartition(id);
      if (!leaving) continue;
      // It comes back with the next refresh, under the letter that it has then.
      ReleaseContents(*leaving);
      if (!context_.WritesContents()) continue;
      if (ErrorRef error = disks::DropLoaderLocation(*leaving, false)) {
        Check(resizer::MakeError(resizer::ErrorCode::kWrite).CausedBy(error));
      }
    }
    ModelCheckpoint unused;
    holder& partition = Place(context_, unused);
    if (kind_ == DaId::copy) partition.SetRestored(source_->id);
    const uint32_t user_value = FsOf(partition)->user_value;
    AttachAnalysis(partition).user_value = user_value;
    WriteAllTables();
  }

  OpContext context_;
  Region& result_;
  DaId kind_;
  stddisk& disk_;
  std::optional<Region> source_;
  std::optional<Region> partner_;
  ErrorRef unflushed_;  // Of the contents, whose entries are stored all the same.
};

}  // namespace

void Vacate(const OpContext& context, ModelCheckpoint& checkpoint) {
  // A trial finds the result of the context that it was copied from in their place.
  Remove(context.id, checkpoint);
  for (const uint32_t id : context.VacatedIds()) Remove(id, checkpoint);
}

holder& Place(const OpContext& context, ModelCheckpoint& checkpoint) {
  const Region& result = *context.layout.result;
  holder& partition = context.layout.placement->keeps_entry ? TakeOverEntry(context, checkpoint)
                                                            : CreateEntry(context, checkpoint);
  partition.SetUserData(std::make_unique<virt_fs>(result.fs));
  if (partition.IsEasyVolume()) return partition;

  partition.SetAssignedLetter(result.assigned_letter);
  partition.Computer()->free_letters.Remove(result.assigned_letter);
  partition.Parent()->SetDirty(true);
  disks::SetEntryHidden(partition, result.hiding, false);
  if (result.active) partition.SetActive(false);
  return partition;
}

void ExecuteContext(const OpContext& context) { Execution(context).Run(); }

void RehearseContext(const OpContext& context) { Execution(context).Rehearse(); }

PartitionParameters TargetAt(Fdisk::SimpleDisk& device, uint32_t begin, uint32_t size) {
  return {.device = &device,
          .sector_size = device.sector_size(),
          .start_sector = begin,
          .partition_sectors = size,
          .cancel_flag = &State().cancel};
}

ErrorRef CopyContents(const Region& source, PartitionParameters& target,
                      const FormatParameters& format, bool& modified) {
  if (source.fs.InArchive()) {
    const FsAnalysis& stored = *source.fs.analysis;
    const archive_computer& archive =
        Required(AsArchive(disks::FindComputerByHandle(stored.archive)), DaError::kNoComputer);
    return archive.Reader().PlacePartition(stored.item, target, format);
  }
  PartitionParameters information = source.Information();
  information.cancel_flag = target.cancel_flag;
  return resizer::CopyPartition(target, information, format, modified);
}

void NoteFoundChains(uint32_t disk, const PartitionParameters& built) {
  if (built.found_chains_written == 0 && built.found_chains_carried == 0 &&
      built.damage_carried.empty() && !built.fat_boot_copy_carried) {
    return;
  }
  State().found_written.push_back({.disk = disk,
                                   .begin = built.start_sector,
                                   .chains = built.found_chains_written,
                                   .beyond = built.found_chains_beyond,
                                   .folder = built.found_folder,
                                   .carried = built.found_chains_carried,
                                   .damage = built.damage_carried,
                                   .fat_boot_copy = built.fat_boot_copy_carried,
                                   .in_files = built.damage_carried_in_files});
}

ErrorRef CheckCopyContents(const Region& source, const PartitionParameters& target,
                           const FormatParameters& format) {
  if (!source.fs.InArchive()) return NoError;
  const FsAnalysis& stored = *source.fs.analysis;
  const archive_computer& archive =
      Required(AsArchive(disks::FindComputerByHandle(stored.archive)), DaError::kNoComputer);
  return archive.Reader().CheckPlacement(stored.item, target, format);
}

ErrorRef WriteLabel(const holder& partition, const resizer::LabelBytes& label) {
  const Region region = Region::Of(partition);
  PartitionParameters information = region.Information();
  ReleaseContents(partition);
  bool modified = false;
  return resizer::SetPartitionLabel(information,
                                    {.FS = information.type,
                                     .SetVolumeLabel = true,
                                     .VolumeLabel = label,
                                     .ExtPartitionStart = region.table_sector,
                                     .Callback = NotifyStep},
                                    modified);
}

}  // namespace engine

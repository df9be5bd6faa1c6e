// copy_disk: the target becomes the source, with every partition where it was.
//
// An archived volume that filled its disk without a table goes back the same way: from the
// target's sector 0 on, with no table.
//
// The new tables are written first, so that a partition which the target keeps (the one with the
// archive, say) can be found at every moment. Then come the partitions, and last the disk's own
// sectors as they were, which makes tables and boot loader the source's byte for byte. A GPT then
// has its alternate copy moved to the end of a larger target.
#include "disks/gpt/gpt_partitions.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/refresh.h"
#include "disks/holders/structure_sectors.h"
#include "disks/holders/table_edits.h"
#include "disks/holders/whole_disk_volume.h"
#include "engine/core/archive_computer.h"
#include "engine/core/disk_changes.h"
#include "engine/core/disk_commands.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "imaging/resizer/operations.h"

namespace engine {
namespace {

using resizer::FormatParameters;
using resizer::FsType;
using resizer::PartitionParameters;

template <typename Predicate>
holder* FindPartitionIn(const std::vector<holder*>& items, Predicate matches) {
  const auto found = std::ranges::find_if(
      items, [&](holder* item) { return item->IsPartition() && matches(*item); });
  return found == items.end() ? nullptr : *found;
}

// The copy is on the target: its tables are read anew, and its file systems.
void EndCopy(const stddisk& source, stddisk& target) {
  FlushDisk(target, DaId::copy_disk);
  target.marks.restored = source.GetOrdinal();
  disks::AcceptAllTrees();
  disks::RereadPartitions(target);
  RefreshFileSystems();
}

class DiskCopy {
 public:
  DiskCopy(stddisk& source, stddisk& target)
      : source_(source),
        tables_(*SourceDiskOf(source)),
        archived_(AsArchive(&source)),
        target_(target) {
    RequireFit();
    MatchEntries();
  }

  void Run() {
    if (!archived_) {
      LockForChange(source_);
      Require(CheckPartitions(source_.Holders(), CheckReport::kGoesOn), DaError::kNone);
    }
    LockForChange(target_, spared_);
    ReplaceTables();
    for (Entry& entry : entries_) Fill(entry);
    CopyOwnSectors();
  }

 private:
  // An entry of the source's tables. One with neither `contents` nor `kept` starts empty.
  struct Entry {
    uint32_t begin;
    std::optional<Region> contents;
    std::optional<Region> kept;  // The target has the very partition that the archive lacks.
    disks::VolumeRef kept_volume;
  };

  void RequireFit() {
    const auto fits = [&](const holder* item) { return item->End() <= target_.sector_count(); };
    Require(std::ranges::all_of(disks::ChainHolders(tables_), fits), DaError::kDoesNotFit);
    if (target_.sector_count() >= source_.sector_count()) return;
    Require(!disks::MustBeImagedWhole(tables_), DaError::kDoesNotFit);
    // An image of every sector has the last one too.
    Bytes sector(tables_.sector_size());
    Require(
        !archived_ || tables_.RawIo(Fdisk::IoCode::kRead, tables_.last_sector(), sector.data(), 1),
        DaError::kDoesNotFit);
  }

  void MatchEntries() {
    for (const holder* item : disks::ChainHolders(tables_)) {
      if (!item->IsPartition()) continue;
      const auto is_same = [&](const holder& other) {
        return other.Begin() == item->Begin() && other.Size() == item->Size();
      };
      Entry& entry = entries_.emplace_back(item->Begin());
      if (const holder* contents = FindPartitionIn(source_.Holders(), is_same)) {
        entry.contents = Region::Of(*contents);
      } else if (const holder* kept = FindPartitionIn(target_.Holders(), is_same)) {
        entry.kept = Region::Of(*kept);
        entry.kept_volume = kept->Volume();
        spared_.push_back(kept->Id());
      }
    }
    // A saved partition that the saved tables do not lead to would be left out in silence.
    Require(TablesLeadToEachPartition(source_), DaError::kUnsuitableDisk);
  }

  void ReplaceTables() {
    AbandonVolumes(target_, DaId::copy_disk, spared_);
    if (!target_.bios.HasNumber()) AdoptGeometry(target_, source_);
    // Tables that the model does not understand come with the disk's own sectors.
    const bool understood = !disks::MustBeImagedWhole(tables_) || !spared_.empty();
    if (!understood) {
      disks::ResetPartitionTable(target_, false);
      target_.GetRootTableHolder()->SetDirty(true);
      WriteTables(target_, DaId::copy_disk);
    }
    Require(disks::ReplaceHolderTree(target_, tables_, understood), DaError::kDoesNotFit);
    target_.SetLbaFlag(tables_.GetLbaFlag());
    for (const Entry& entry : entries_) {
      if (!entry.kept) continue;
      holder& partition = PartitionAt(entry.begin);
      partition.SetId(entry.kept->id);
      partition.SetVolume(entry.kept_volume);
      partition.SetAssignedLetter(entry.kept->assigned_letter);
      partition.SetUserData(std::make_unique<virt_fs>(entry.kept->fs));
    }
    if (understood) WriteTables(target_, DaId::copy_disk);
  }

  holder& PartitionAt(uint32_t begin) const {
    return *FindPartitionIn(disks::ChainHolders(target_),
                            [&](const holder& item) { return item.Begin() == begin; });
  }

  void Fill(const Entry& entry) {
    if (entry.kept) return;
    holder& partition = PartitionAt(entry.begin);
    da_computer& computer = *target_.GetComputer();
    const char wanted = entry.contents ? entry.contents->assigned_letter : 'C';
    const char letter =
        BearsLetter(partition.Type()) ? FreeLetter(computer, wanted) : disks::kNoLetter;
    partition.AttachVolume(false, nullptr, letter);
    computer.free_letters.Remove(letter);

    if (entry.contents) {
      Copy(*entry.contents, partition);
    } else {
      Format(partition);
    }
    if (State().Executes()) AttachAnalysis(partition);
  }

  // Naming the file system spares copying its free space; an archive has none of that anyway.
  FormatParameters CopyParameters(const Region& contents, const holder& partition) const {
    const PartitionParameters fs = contents.Information();
    FormatParameters format{
        .FS = fs.type,
        .Enable64KClusters = true,
        .ExtPartitionStart = partition.Parent()->Begin(),
        .DoNotFixGeometry = target_.geometry().head == source_.geometry().head &&
                            target_.geometry().sector == source_.geometry().sector,
        .Callback = NotifyStep};
    PartitionParameters trial = TargetAt(target_, contents.begin, contents.size);
    if (archived_ || !fs.valid || resizer::CalculateCopyParameters(trial, fs, format)) {
      format.FS = FsType::kNone;
    }
    return format;
  }

  void Copy(const Region& contents, holder& partition) {
    partition.SetUserData(std::make_unique<virt_fs>(contents.fs));
    const archive_partition_holder* item = AsArchive(FindPartition(contents.id));
    ListOperation(
        {DaId::clone, contents, Region::Of(partition), {}, 0, item && !item->IsSectorBySector()});
    // Every partition is held to what its restore needs before the tables are replaced.
    if (State().mode == Mode::kRehearse) {
      FailOn(CheckCopyContents(contents, TargetAt(target_, partition.Begin(), partition.Size()),
                               CopyParameters(contents, partition)),
             DaId::copy_disk, source_.GetOrdinal(), contents.id);
    }
    if (!State().Executes()) return;

    NotifyCommand(DaId::clone);
    PartitionParameters place = PlaceOf(partition);
    bool modified = false;
    FailOn(CopyContents(contents, place, CopyParameters(contents, partition), modified),
           DaId::copy_disk, source_.GetOrdinal(), contents.id);
    NoteFoundChains(target_.GetOrdinal(), place);
    partition.SetRestored(contents.id);
  }

  void Format(holder& partition) {
    FormatParameters format{.FS = da_fs_type_from_partition_type(partition.Type()),
                            .ExtPartitionStart = partition.Parent()->Begin(),
                            .Callback = NotifyStep};
    PartitionParameters planned = TargetAt(target_, partition.Begin(), partition.Size());
    auto fs = std::make_unique<virt_fs>();
    bool fits = !resizer::CalculateNewParameters(planned, format);
    // The Keepvault's type names no kind of FAT: one too small for FAT32 takes FAT16.
    if (!fits && partition.Type() == disks::partition_type::kKeepvault &&
        format.FS == FsType::kFat32) {
      format.FS = FsType::kFat16;
      planned = TargetAt(target_, partition.Begin(), partition.Size());
      fits = !resizer::CalculateNewParameters(planned, format);
    }
    if (!fits) {
      format.FS = FsType::kNone;
    } else {
      fs->planned = planned;
    }
    partition.SetUserData(std::move(fs));
    ListOperation({DaId::create, {}, Region::Of(partition)});
    if (!State().Executes()) return;

    NotifyCommand(DaId::create);
    PartitionParameters place = PlaceOf(partition);
    FailOn(resizer::FormatPartition(place, format), DaId::copy_disk, source_.GetOrdinal());
  }

  PartitionParameters PlaceOf(const holder& partition) const {
    State().analyses.Forget(target_.GetOrdinal(), partition.Begin(), partition.Size());
    return TargetAt(target_, partition.Begin(), partition.Size());
  }

  ErrorRef WriteOwnSectors() const {
    if (archived_) {
      return archived_->Reader().RestoreDisk(archived_->Item(), target_, &State().cancel,
                                             NotifyStep);
    }
    for (const auto& range : disks::StructureSectors(source_, disks::Structure::kTables)) {
      if (ErrorRef error = CopySectors(source_, target_, range.first, range.count)) return error;
    }
    return NoError;
  }

  void CopyOwnSectors() {
    if (State().Records()) {
      const uint64_t sectors =
          archived_ ? archived_->SavedSectors()
                    : disks::StructureSectorCount(source_, disks::Structure::kTables);
      AddOperation(
          {DaId::copy_disk, Region::OfDisk(source_), Region::OfDisk(target_), {}, sectors});
    }
    if (!State().Executes()) return;

    NotifyCommand(DaId::copy_disk);
    FailOn(WriteOwnSectors(), DaId::copy_disk, source_.GetOrdinal());
    FailOn(Fdisk::Gpt::GptPartitions::FitCopiedTable(target_, source_.sector_count()),
           DaId::copy_disk, source_.GetOrdinal());
    if (tables_.GetUnsupported() == disks::partition_type::kWholeDiskVolume) {
      FailOn(disks::FitCopiedWholeDiskVolume(target_, source_.sector_count()), DaId::copy_disk,
             source_.GetOrdinal());
    }
    EndCopy(source_, target_);
  }

  stddisk& source_;
  stddisk& tables_;  // The source itself, or its stream in the archive.
  archive_disk* archived_;
  stddisk& target_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> spared_;
};

// The stand-in disk of an archived volume that filled its disk without a table goes back as that
// disk was: the volume from the target's sector 0 on, as it was stored, and no table. The target's
// own tables go first (a GPT with both its headers); the sectors behind the volume stay as they
// were.
class WholeVolumeCopy {
 public:
  WholeVolumeCopy(const archive_partition_holder& volume, stddisk& source, stddisk& target)
      : contents_(Region::Of(volume)), source_(source), target_(target) {
    Require(volume.Size() <= target_.sector_count(), DaError::kDoesNotFit);
  }

  void Run() {
    LockForChange(target_);
    AbandonVolumes(target_, DaId::copy_disk);
    disks::ResetPartitionTable(target_, false);
    target_.GetRootTableHolder()->SetDirty(true);
    WriteTables(target_, DaId::copy_disk);

    // Named as the restore of a disk, as the image of every sector of such a disk is.
    ListOperation(
        {DaId::copy_disk, Region::OfDisk(source_), Region::OfDisk(target_), {}, contents_.size});
    // A volume that fills its disk keeps the geometry that its own fields give.
    const FormatParameters format{
        .FS = FsType::kNone, .DoNotFixGeometry = true, .Callback = NotifyStep};
    if (State().mode == Mode::kRehearse) {
      FailOn(CheckCopyContents(contents_, Place(), format), DaId::copy_disk, source_.GetOrdinal(),
             contents_.id);
    }
    if (!State().Executes()) return;

    NotifyCommand(DaId::clone);
    PartitionParameters place = Place();
    bool modified = false;
    FailOn(CopyContents(contents_, place, format, modified), DaId::copy_disk, source_.GetOrdinal(),
           contents_.id);
    NoteFoundChains(target_.GetOrdinal(), place);
    FailOn(disks::FitCopiedWholeDiskVolume(target_, contents_.size), DaId::copy_disk,
           source_.GetOrdinal());
    EndCopy(source_, target_);
  }

 private:
  PartitionParameters Place() const {
    State().analyses.Forget(target_.GetOrdinal(), 0, contents_.size);
    return TargetAt(target_, 0, contents_.size);
  }

  const Region contents_;
  stddisk& source_;
  stddisk& target_;
};

// The volume of the archive's stand-in disk that the call names, where that disk goes back whole
// as the disk that the volume filled; null for any other source.
const archive_partition_holder* WholeDiskVolumeOf(const Call& call, const stddisk& target) {
  const archive_disk* archived = AsArchive(disks::FindDiskByHandle(call.number()));
  const archive_partition_holder* volume = archived ? archived->WholeDiskVolume() : nullptr;
  if (volume) {
    const uint32_t sector_size = Region::Of(*volume).Information().sector_size;
    Require(sector_size == 0 || sector_size == target.sector_size(), DaError::kUnsuitableDisk);
  }
  return volume;
}

}  // namespace

bool TablesLeadToEachPartition(stddisk& disk) {
  // Saved tables that cannot be read lead nowhere.
  stddisk* tables = SourceDiskOf(disk);
  if (tables == nullptr) return false;
  const std::vector<holder*> entries = disks::ChainHolders(*tables);
  // An archive that lacks a table which the saved ones link to was not saved whole: the chain
  // would end there, and the partitions behind it would be passed over.
  Bytes sector(tables->sector_size());
  const auto is_saved = [&](const holder* item) {
    return !item->IsTable() || item->IsMbr() ||
           !tables->RawIo(Fdisk::IoCode::kRead, item->Begin(), sector.data(), 1);
  };
  if (AsArchive(&disk) && !std::ranges::all_of(entries, is_saved)) return false;
  return std::ranges::all_of(disk.Holders(), [&](const holder* item) {
    return !item->IsPartition() ||
           FindPartitionIn(entries, [&](const holder& entry) {
             return entry.Begin() == item->Begin() && entry.Size() == item->Size();
           }) != nullptr;
  });
}

void CopyDisk(Call& call) {
  if (!call.trial) ApplyContext();
  stddisk& target = call.selection.Disk();
  Require(IsWritableDisk(target), DaError::kDiskUnchangeable);
  if (const archive_partition_holder* volume = WholeDiskVolumeOf(call, target)) {
    WholeVolumeCopy copy(*volume, *volume->OwnerDisk(), target);
    if (!call.trial) copy.Run();
    return;
  }
  stddisk& source = SourceDisk(call, target);
  Require(source.IsCopied(), DaError::kUnsuitableDisk);
  DiskCopy copy(source, target);
  if (!call.trial) copy.Run();
}

}  // namespace engine

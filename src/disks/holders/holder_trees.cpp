/*
 * Keeps a saved tree of tables and partitions beside a disk's current one. CopyHolderTree makes
 * the copies that pass between them. RestoreAllTrees puts a copy of the saved tree in place of the
 * current one, and AcceptAllTrees saves the current one anew, unless a write failed on that disk.
 * Both end in FinishSwitch, which recalculates and then copies the free space, for TakeSavedHolder
 * to hand out. ReplaceHolderTree lays one disk's tree on another by the same copying.
 */
#include "disks/holders/holder_trees.h"

#include <algorithm>
#include <tuple>

#include "disks/holders/computer.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/entry_walk.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/refresh.h"

namespace disks {
namespace {

std::unique_ptr<holder> CopyPartition(stddisk& target, const holder& source) {
  const bool same_disk = source.OwnerDisk() == &target;
  auto copy = std::make_unique<partition_holder>(&target, source.Begin(), source.Size(),
                                                 same_disk ? source.Id() : NewOperationId());
  copy->errors = source.errors;
  copy->SetAssignedLetter(source.AssignedLetter());
  // On another disk the copy is a partition of its own: it has a new id, and the volume stays with
  // the source alone.
  if (same_disk) {
    copy->SetRestored(source.Restored());
    copy->SetVolume(source.Volume());
  }
  return copy;
}

// A sound table below the MBR that holds no partition is left out, so a chain compares equal with
// and without such a link.
bool MattersForLayout(const holder* item) {
  if (!item->IsTable() || item->IsMbr() || item->errors != StructError::kNone) return true;
  const auto& entries = static_cast<const table_holder*>(item)->Entries();
  return std::ranges::any_of(entries, &TableEntry::Partition);
}

auto Layout(table_holder& root) {
  using Row = std::tuple<uint32_t, uint32_t, StructError, uint8_t, uint8_t, bool, EntryHiding>;
  std::vector<Row> rows;
  for (const holder* item : TreeHolders(&root)) {
    if (item->IsPartition()) {
      rows.emplace_back(item->Begin(), item->Size(), item->errors, item->Type(), item->Index(),
                        item->Active(), item->Hidden());
    } else if (MattersForLayout(item)) {
      // Of a table only its place and errors count; the zeros keep its size, type and index out of
      // the comparison.
      rows.emplace_back(item->Begin(), 0, item->errors, 0, 0, false, EntryHiding::kVisible);
    }
  }
  return rows;
}

std::vector<stddisk*> DisksWithBothTrees(const da_computer& computer) {
  std::vector<stddisk*> list = computer.PresentDisks();
  std::erase_if(list, [](const stddisk* disk) {
    // The root is asked for first, so that Tables() is dereferenced only on a disk that has one.
    return !disk->GetRootTableHolder() || !disk->Tables()->saved;
  });
  return list;
}

void FinishSwitch(da_computer& computer) {
  // The free space is copied from the disks' lists, so the recalculation must come first. If it
  // fails, the earlier copies stay.
  if (!Recalculate(&computer, Recalc::kStructure)) return;
  for (stddisk* disk : computer.PresentDisks()) SaveHolderCopies(*disk);
}

bool HasFailedWrite(stddisk& disk) {
  return std::ranges::any_of(ChainHolders(disk), [](const holder* item) {
    return HasFlag(item->errors, StructError::kWriteFailed);
  });
}

std::unique_ptr<table_holder> CopyTable(stddisk& target, const table_holder& source) {
  auto copy = std::make_unique<table_holder>(&target, source.Begin());
  copy->errors = source.errors;
  copy->read_error = source.read_error;
  if (source.IsValid()) copy->MarkValid();
  if (source.OwnerDisk() == &target) {
    // Links that were refitted in memory must all be written together, whichever copy is written.
    copy->SetDirty(source.IsDirty());
    copy->SetVolume(source.Volume());
  }
  return copy;
}

}  // namespace

// Depth first in entry order, as the new ids are drawn.
std::unique_ptr<table_holder> CopyHolderTree(stddisk& target, const table_holder& source) {
  struct Frame {
    const table_holder* from;
    table_holder* to;
  };
  std::unique_ptr<table_holder> root = CopyTable(target, source);
  WalkEntries(Frame{&source, root.get()}, [&](const Frame& frame, uint8_t index) {
    const TableEntry& from = frame.from->Entries()[index];
    TableEntry entry{from.stored, from.hiding, nullptr, from.fault, from.named_sector};
    std::optional<Frame> next;
    if (from.Partition()) entry.child = CopyPartition(target, *from.Partition());
    if (from.Table()) {
      auto table = CopyTable(target, *from.Table());
      // Taken before the move below empties `table`. The table itself does not move, so the walk
      // can fill it through this pointer once it stands in its parent.
      next = Frame{from.Table(), table.get()};
      entry.child = std::move(table);
    }
    frame.to->Put(index, std::move(entry));
    return next;
  });
  return root;
}

bool ReplaceHolderTree(stddisk& target, stddisk& source, bool mark_dirty) {
  table_holder* layout = ReadHolderTree(source);
  const table_holder* old_root = ReadHolderTree(target);
  // All that can refuse the layout comes before the target's tree is touched. After that, false
  // means that the recalculation failed with the new tree in place.
  if (!layout || !old_root) return false;
  // End is exclusive: on a target of 1000 sectors, 100 sectors from 900 fit and 101 do not.
  const auto passes_end = [&](const holder* item) { return item->End() > target.sector_count(); };
  if (std::ranges::any_of(TreeHolders(layout), passes_end)) return false;

  std::unique_ptr<table_holder> root = CopyHolderTree(target, *layout);
  // The target keeps the volume of its own root, which must be taken before the old tree is
  // destroyed below.
  root->SetVolume(old_root->Volume());
  for (holder* item : TreeHolders(root.get())) {
    if (!mark_dirty || !item->IsTable()) continue;
    auto* table = static_cast<table_holder*>(item);
    table->SetDirty(table->IsValid());
  }
  target.Tables()->current = std::move(root);
  target.SetUnsupported(source.GetUnsupported());
  return Recalculate(target.GetComputer());
}

bool CompareHolderTrees(table_holder& a, table_holder& b) { return Layout(a) == Layout(b); }

void SaveHolderTree(stddisk& disk) {
  PartitionTables* tables = disk.Tables();
  // A tree saved earlier stands, so a call after further edits does not replace the state to go
  // back to.
  if (!tables || !tables->current || tables->saved) return;
  tables->saved = CopyHolderTree(disk, *tables->current);
  tables->saved_state = tables->state;
}

bool SaveHolderTreeNotified(stddisk& disk) {
  if (!Recalculate(disk.GetComputer())) return false;
  SaveHolderTree(disk);
  return Recalculate(disk.GetComputer(), Recalc::kStructure);
}

void DiscardAllTrees(stddisk& disk) {
  PartitionTables* tables = disk.Tables();
  if (!tables) return;
  // The list points at holders of the current tree, so it is cleared before they are destroyed.
  disk.ClearHolders();
  tables->current.reset();
  tables->saved.reset();
  tables->state.unsupported = kUndeterminedPartitioning;
}

void RestoreAllTrees() {
  for (da_computer* computer : Computers()) {
    for (stddisk* disk : DisksWithBothTrees(*computer)) {
      PartitionTables& tables = *disk->Tables();
      tables.state = tables.saved_state;
      // A copy, so that the saved tree stays for another restore. As it is made for the same disk,
      // partitions keep their ids and volumes.
      tables.current = CopyHolderTree(*disk, *tables.saved);
    }
    if (disk_easy_vol* easy_disk = computer->EasyVolumeDisk()) easy_disk->RestoreVolumes();
    FinishSwitch(*computer);
  }
}

void AcceptAllTrees() {
  for (da_computer* computer : Computers()) {
    for (stddisk* disk : DisksWithBothTrees(*computer)) {
      if (HasFailedWrite(*disk)) {
        // After a failed write the model may differ from what the disk holds, so the disk is read
        // again instead of the model being accepted.
        RereadPartitions(*disk);
      } else {
        // SaveHolderTree does nothing while a saved tree exists, so the old one must go first.
        disk->Tables()->saved.reset();
        SaveHolderTree(*disk);
      }
    }
    if (disk_easy_vol* easy_disk = computer->EasyVolumeDisk()) easy_disk->AcceptVolumes();
    FinishSwitch(*computer);
  }
}

void SaveHolderCopies(stddisk& disk) {
  if (!disk.Tables()) return;
  auto& copies = disk.Tables()->saved_free_space;
  copies.clear();
  for (const holder* item : disk.Holders()) {
    if (!item->IsFree()) continue;
    // These copies are put on no list, so neither making nor destroying them changes the disk's
    // list or the count of changes.
    copies.push_back(std::make_unique<holder>(&disk, item->Begin(), item->Size()));
  }
}

// Hands over the first copy that shares a sector with the range, even if it is larger: free space
// at 100 to 199 answers for 10 sectors from 150. Each copy is given out once, and the caller owns
// it.
std::unique_ptr<holder> TakeSavedHolder(stddisk& disk, uint32_t start, uint32_t count) {
  if (!disk.Tables()) return nullptr;
  auto& copies = disk.Tables()->saved_free_space;
  const auto found =
      std::ranges::find_if(copies, [&](const auto& copy) { return copy->Overlaps(start, count); });
  if (found == copies.end()) return nullptr;
  std::unique_ptr<holder> taken = std::move(*found);
  copies.erase(found);
  return taken;
}

}  // namespace disks

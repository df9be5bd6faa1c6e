#include "disks/holders/refresh.h"

#include <algorithm>

#include "disks/holders/computer.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/table_io.h"

namespace disks {
namespace {

holder* FindSamePartition(const std::vector<holder*>& holders, const holder& wanted) {
  const auto found = std::ranges::find_if(holders, [&](const holder* item) {
    return item->IsPartition() && item->Type() == wanted.Type() &&
           item->Begin() == wanted.Begin() && item->Size() == wanted.Size();
  });
  return found == holders.end() ? nullptr : *found;
}

void PassOnIdentity(holder& from, holder& to) {
  to.SetId(from.Id());
  to.SetRestored(from.Restored());
  to.SetAssignedLetter(from.AssignedLetter());
  to.SetVolume(from.Volume());
  to.SetUserData(from.TakeUserData());
}

// A partition that was moved shares its id and volume with its old self in the saved tree.
bool HasId(const std::vector<holder*>& holders, uint32_t id) {
  return std::ranges::count(holders, id, &holder::Id) != 0;
}

void ReplaceTrees(stddisk& disk, StoredTables stored) {
  PartitionTables& tables = *disk.Tables();
  const std::vector<holder*> fresh = TreeHolders(stored.root.get());
  std::vector<holder*> old = TreeHolders(tables.current.get());
  std::ranges::copy(TreeHolders(tables.saved.get()), std::back_inserter(old));

  for (holder* item : old) {
    if (!item->IsPartition() || HasId(fresh, item->Id())) continue;
    holder* same = FindSamePartition(fresh, *item);
    if (same && same->Id() == 0) PassOnIdentity(*item, *same);
  }
  for (const holder* item : old) {
    if (!item->IsPartition() || std::ranges::count(fresh, item->Volume(), &holder::Volume))
      continue;
    disk.GetComputer()->registrations.AddHolder(*item);
    if (item->Volume()) item->Volume()->Dismount();
  }
  if (tables.current) stored.root->SetVolume(tables.current->Volume());

  tables.saved.reset();
  tables.keep_saved_free_space = false;
  InstallTables(disk, std::move(stored));
}

StoredTables ReadAfresh(stddisk& disk) {
  disk.SetUnsupported(kUndeterminedPartitioning);
  return ReadStoredTables(disk);
}

bool ReplaceTreesIfChanged(stddisk& disk) {
  PartitionTables& tables = *disk.Tables();
  const TableState planned = tables.state;
  StoredTables stored = ReadAfresh(disk);
  if (tables.saved && tables.state.unsupported == tables.saved_state.unsupported &&
      CompareHolderTrees(*stored.root, *tables.saved)) {
    tables.state = planned;
    return false;
  }
  ReplaceTrees(disk, std::move(stored));
  return true;
}

RefreshResult RefreshDisk(da_computer& computer, stddisk& disk) {
  if (!disk.Tables()) return RefreshResult::kNone;
  if (disk.Tables()->drop_at_refresh) {
    DiscardAllTrees(disk);
    disk.SetPresent(false);
    return RefreshResult::kChanged;
  }
  if (computer.registrations.BindTo(disk) && ReplaceTreesIfChanged(disk)) {
    return RefreshResult::kNewTrees | RefreshResult::kChanged;
  }
  return RefreshResult::kNone;
}

// The baseline is taken while the trees still have their empty EBRs, as the disks do.
void TakeBaselines(da_computer& computer) {
  for (stddisk* disk : computer.PresentDisks()) SaveHolderTree(*disk);
  Recalculate(&computer, Recalc::kStructure);
  for (stddisk* disk : computer.PresentDisks()) {
    if (disk->Tables() && !disk->Tables()->keep_saved_free_space) SaveHolderCopies(*disk);
  }
}

RefreshResult Settle(da_computer& computer, RefreshResult result) {
  Recalculate(&computer);
  if (computer.Rescan()) result |= RefreshResult::kChanged;
  if (HasFlag(result, RefreshResult::kNewTrees)) TakeBaselines(computer);
  return result;
}

}  // namespace

RefreshResult RefreshComputer(da_computer& computer) {
  const bool rescan = computer.TakeRescanRequest();
  const bool notify = computer.TakeNotifyRequest();
  RefreshResult result = RefreshResult::kNone;
  if (computer.IsBusy()) return result;

  if (rescan && computer.ScanDisks()) result |= RefreshResult::kNewTrees;
  if (computer.IsBusy()) return result;
  for (stddisk* disk : computer.PresentDisks()) result |= RefreshDisk(computer, *disk);
  return notify || result != RefreshResult::kNone ? Settle(computer, result) : result;
}

RefreshResult RefreshAllComputers() {
  RefreshResult result = RefreshResult::kNone;
  for (da_computer* computer : Computers()) {
    if (!computer->IsEditable()) continue;
    computer->RequestNotify();
    result |= RefreshComputer(*computer);
    computer->registrations.Clear();
  }
  return result;
}

void RereadPartitions(stddisk& disk) {
  da_computer* computer = disk.GetComputer();
  if (!disk.Tables() || !disk.IsPresent() || !computer) return;
  ReplaceTrees(disk, ReadAfresh(disk));
  Settle(*computer, RefreshResult::kNewTrees);
}

void RereadAllPartitions() {
  for (const da_computer* computer : Computers()) {
    for (stddisk* disk : computer->PresentDisks()) RereadPartitions(*disk);
  }
}

}  // namespace disks

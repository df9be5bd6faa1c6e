/*
 * Treats a disk's partition tables as a tree and flattens it into a list in chain order, on which
 * the listing, overlap, health and fault functions work. Edits change entries in memory and mark
 * the table that holds them dirty; they write nothing themselves. Dropping empty tables leaves
 * links with the place and size of the table that went, so the links have to be refitted
 * afterwards. Both edits leave a chain alone unless its health is sound, which depends on overlap
 * marks that were set before.
 */
#include "disks/holders/partition_chain.h"

#include <algorithm>

#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/table_io.h"

namespace disks {
namespace {

// Without recursion: a chain may be thousands of tables deep.
void CollectTree(table_holder& root, std::vector<holder*>& holders) {
  std::vector<table_holder*> pending{&root};
  while (!pending.empty()) {
    table_holder& table = *pending.back();
    pending.pop_back();
    holders.push_back(&table);
    for (const TableEntry& entry : table.Entries()) {
      if (entry.Partition()) holders.push_back(entry.Partition());
    }
    // Pushed in reverse because the stack gives back the last one first: with tables behind
    // entries 1 and 3, 3 goes in before 1, and the whole chain behind 1 is listed before that
    // behind 3.
    for (auto entry = table.Entries().rbegin(); entry != table.Entries().rend(); ++entry) {
      if (entry->Table()) pending.push_back(entry->Table());
    }
  }
}

// An EBR without partitions and with at most one link does nothing for the chain.
bool IsSuperfluous(const table_holder& table) {
  int links = 0;
  for (const TableEntry& entry : table.Entries()) {
    // A used entry with no table behind it is a partition or a link that was not followed; either
    // one keeps the EBR.
    if (entry.stored.IsUsed() && !entry.Table()) return false;
    links += entry.stored.IsUsed();
  }
  return links <= 1;
}

// Links count from the first EBR and cannot point below it.
bool CanStartChain(table_holder& table) {
  const auto lies_below = [&](const holder* item) { return item->Begin() < table.Begin(); };
  return std::ranges::none_of(TreeHolders(&table), lies_below);
}

// Depth first in entry order, without recursion: a chain may be thousands of tables deep.
void DropEmptyTablesBehind(table_holder& root, uint8_t root_index) {
  std::vector<std::pair<table_holder*, uint8_t>> pending{{&root, root_index}};
  while (!pending.empty()) {
    const auto [parent, index] = pending.back();
    pending.pop_back();
    // Repeats on the same entry, because the table that moves up may be superfluous too.
    while (table_holder* table = parent->Entries()[index].Table()) {
      if (!IsSuperfluous(*table)) break;
      const auto link = std::ranges::find_if(table->Entries(), &TableEntry::Table);
      const bool has_link = link != table->Entries().end();
      // Only below the MBR does the table that moves up become the first EBR, the base of all
      // links behind it.
      if (has_link && parent->IsMbr() && !CanStartChain(*link->Table())) break;

      // Keeps the dropped table alive until the end of the round: `link` points into its entries,
      // and its child is still to be moved out.
      const TableEntry dropped = parent->Take(index);
      if (has_link) parent->Put(index, {dropped.stored, dropped.hiding, std::move(link->child)});
      parent->SetDirty(true);
    }
    if (table_holder* table = parent->Entries()[index].Table()) {
      for (uint8_t i = kTableEntries; i-- > 0;) pending.emplace_back(table, i);
    }
  }
}

// Starts from the table's own end, so an EBR without partitions still spans its own sector.
uint64_t EndOfOwnPartitions(const table_holder& table) {
  uint64_t end = table.End();
  for (const TableEntry& entry : table.Entries()) {
    if (entry.Partition()) end = std::max(end, entry.Partition()->End());
  }
  return end;
}

// The entry that describes a table stands in its parent's sector, so the parent is what has to be
// written, and only if the entry changed.
void FitLink(table_holder& table, uint32_t base, uint64_t end) {
  if (FitEntry(table.Entry()->stored, base, table.Begin(), end, table.OwnerDisk()->geometry())) {
    table.Parent()->SetDirty(true);
  }
}

// The entry in the MBR spans the whole chain; a link spans one EBR and its partitions.
void RefitChain(table_holder& first_ebr) {
  uint64_t chain_end = 0;
  for (holder* item : TreeHolders(&first_ebr)) {
    chain_end = std::max(chain_end, item->End());
    if (!item->IsTable() || item == &first_ebr) continue;
    auto& table = static_cast<table_holder&>(*item);
    FitLink(table, first_ebr.Begin(), EndOfOwnPartitions(table));
  }
  FitLink(first_ebr, 0, chain_end);
}

table_holder* SoundChainAt(const TableEntry& entry) {
  table_holder* first_ebr = entry.Table();
  return first_ebr && HealthOf(*first_ebr) == ChainHealth::kSound ? first_ebr : nullptr;
}

}  // namespace

std::vector<holder*> TreeHolders(table_holder* root) {
  std::vector<holder*> holders;
  if (root) CollectTree(*root, holders);
  return holders;
}

std::vector<holder*> ChainHolders(stddisk& disk) {
  return disk.Tables() ? TreeHolders(ReadHolderTree(disk)) : disk.Holders();
}

std::vector<holder*> BaselineHolders(const stddisk& disk) {
  return disk.Tables() ? TreeHolders(disk.Tables()->Baseline()) : disk.Holders();
}

// Installs and lists only when there is no tree yet, so planned changes in an existing tree are
// not overwritten. An absent disk without a tree gives null.
table_holder* ReadHolderTree(stddisk& disk) {
  if (disk.Tables() && disk.IsPresent() && !disk.GetRootTableHolder()) {
    InstallTables(disk, ReadStoredTables(disk));
    ListVisibleHolders(disk);
  }
  return disk.GetRootTableHolder();
}

void ListVisibleHolders(stddisk& disk) {
  disk.ClearHolders();
  for (holder* item : TreeHolders(disk.GetRootTableHolder())) {
    if (item->hide_state == HideState::kVisible) disk.ListHolder(*item);
  }
}

void MarkOverlaps(table_holder& root) {
  std::vector<holder*> holders = TreeHolders(&root);
  // Cleared on hidden holders too, before they leave the list, so that one hidden since the last
  // call keeps no old mark.
  for (holder* item : holders) item->errors &= ~StructError::kOverlap;
  std::erase_if(holders, [](holder* item) { return item->hide_state != HideState::kVisible; });
  std::ranges::sort(holders, {}, &holder::Begin);

  // Comparing neighbours would miss overlaps: of 0-100, 10-20 and 50-60, the third meets the
  // first, not the second. End is exclusive, so holders that merely touch do not overlap.
  holder* furthest = nullptr;
  for (holder* item : holders) {
    if (furthest && furthest->End() > item->Begin()) {
      furthest->errors |= StructError::kOverlap;
      item->errors |= StructError::kOverlap;
    }
    if (!furthest || item->End() > furthest->End()) furthest = item;
  }
}

ChainHealth HealthOf(table_holder& first_ebr) {
  ChainHealth health = ChainHealth::kSound;
  for (holder* item : TreeHolders(&first_ebr)) {
    if (!item->IsTable()) continue;
    if (HasFlag(item->errors,
                StructError::kOverlap | StructError::kUnusableEntry | StructError::kLostTable)) {
      return ChainHealth::kBroken;
    }
    if (static_cast<table_holder*>(item)->IsValid()) continue;
    // Compared for equality: a missing signature together with any other error is broken, not
    // blank. The walk goes on after a blank one, since a later table may still be broken.
    if (item->errors != StructError::kNoSignature) return ChainHealth::kBroken;
    health = ChainHealth::kEndsInBlank;
  }
  return health;
}

std::vector<ChainFault> ChainFaults(table_holder* root) {
  std::vector<ChainFault> faults;
  for (holder* item : TreeHolders(root)) {
    if (!item->IsTable()) continue;
    for (const TableEntry& entry : static_cast<table_holder*>(item)->Entries()) {
      if (entry.fault == EntryFault::kNone) continue;
      faults.push_back({entry.fault, item->Begin(), entry.named_sector, entry.stored.sector_count,
                        IsExtendedType(entry.stored.type)});
    }
  }
  return faults;
}

const table_holder* UnreadTable(const stddisk& disk) {
  for (const holder* item : BaselineHolders(disk)) {
    if (!item->IsTable()) continue;
    const auto* table = static_cast<const table_holder*>(item);
    if (!table->IsValid() && HasFlag(table->errors, StructError::kReadFailed)) return table;
  }
  return nullptr;
}

void DropEmptyTables(table_holder& root) {
  for (uint8_t i = 0; i < kTableEntries; ++i) {
    if (SoundChainAt(root.Entries()[i])) DropEmptyTablesBehind(root, i);
  }
}

void RefitLinks(table_holder& root) {
  for (const TableEntry& entry : root.Entries()) {
    if (table_holder* first_ebr = SoundChainAt(entry)) RefitChain(*first_ebr);
  }
}

// Needs `begin` at or above `base` and `end` above `begin`. Type and other fields stay as they
// are, and comparing the bytes keeps a table clean when the entry was right already.
bool FitEntry(PartitionEntry& entry, uint32_t base, uint32_t begin, uint64_t end,
              const ChsAddress& geometry) {
  const PartitionEntry before = entry;
  entry.first_sector = begin - base;
  entry.sector_count = static_cast<uint32_t>(end - begin);
  entry.first_chs = EncodeChsForTable(begin, geometry);
  entry.last_chs = EncodeChsForTable(end - 1, geometry);
  return !std::ranges::equal(BytesOf(before), BytesOf(entry));
}

}  // namespace disks

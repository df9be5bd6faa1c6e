// Finds or makes the entry for a new partition.
#include <algorithm>
#include <ranges>

#include "disks/holders/holder_ids.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/table_edits.h"
#include "disks/holders/table_io.h"
#include "runtime/base/arithmetic.h"

namespace disks {
namespace {

// In an EBR made here, entry 0 describes the partition and entry 1 leads to the next EBR.
constexpr uint8_t kLogicalEntry = 0;
constexpr uint8_t kLinkEntry = 1;

struct Slot {
  table_holder* table;
  uint8_t index;
};

// Free space in the list does not count as occupied. The range must also fit below the disk's
// table limit.
bool IsVacant(const stddisk& disk, uint64_t first_sector, uint64_t count) {
  const auto occupies = [&](const holder* item) {
    return !item->IsFree() && item->Overlaps(first_sector, count);
  };
  return RangeFits(first_sector, count, disk.TableSectorLimit()) &&
         std::ranges::none_of(disk.Holders(), occupies);
}

std::optional<Slot> FirstEmptyEntry(table_holder& table, std::initializer_list<uint8_t> order) {
  for (const uint8_t index : order) {
    if (!table.Entries()[index].stored.IsUsed()) return Slot{&table, index};
  }
  return std::nullopt;
}

// The entry from which a new EBR can hang: the table's link, or else an empty one.
std::optional<Slot> LinkSlotIn(table_holder& table) {
  for (uint8_t index = 0; index < kTableEntries; ++index) {
    if (table.Entries()[index].Table()) return Slot{&table, index};
  }
  return FirstEmptyEntry(table, {1, 2, 3, 0});
}

// An extended entry without a table behind it, or with a broken chain, blocks every new EBR on the
// disk, because what it leads to is not known. A chain that ends in a blank sector passes;
// AdoptBlankTables deals with that.
bool ChainAcceptsTable(table_holder& root) {
  const std::vector<holder*> holders = TreeHolders(&root);
  if (std::cmp_greater_equal(std::ranges::count_if(holders, &holder::IsTable), kMostTables)) {
    return false;
  }
  return std::ranges::none_of(root.Entries(), [](const TableEntry& entry) {
    return IsExtendedType(entry.stored.type) &&
           (!entry.Table() || HealthOf(*entry.Table()) == ChainHealth::kBroken);
  });
}

// A blank sector at the end of a chain becomes an empty EBR, so that the chain can be refitted.
void AdoptBlankTables(table_holder& root) {
  for (holder* item : TreeHolders(&root)) {
    if (!item->IsTable() || static_cast<table_holder*>(item)->IsValid()) continue;
    item->MarkValid();
    static_cast<table_holder*>(item)->SetDirty(true);
  }
}

// Puts a new EBR into the chain at `link`; what hung there goes behind it. RefitLinks fills in the
// sectors of both links.
table_holder& InsertTable(const Slot& link, uint32_t sector) {
  auto table = std::make_unique<table_holder>(link.table->OwnerDisk(), sector);
  table_holder& inserted = *table;
  inserted.MarkValid();

  TableEntry old_link = link.table->Take(link.index);
  TableEntry new_link{.stored = {.type = partition_type::kExtended}, .child = std::move(table)};
  if (old_link.child) {
    new_link.stored = old_link.stored;
    new_link.hiding = old_link.hiding;
    inserted.Put(kLinkEntry, {.stored = {.type = partition_type::kExtended},
                              .child = std::move(old_link.child)});
  }
  link.table->Put(link.index, std::move(new_link));
  link.table->SetDirty(true);
  return inserted;
}

// The EBR goes `table_offset` sectors before the partition: begin 10063 and offset 63 give sector
// 10000. Walking the list backwards finds the table after which it belongs; if it lies before the
// first EBR, that is the MBR, and the new EBR becomes the first.
std::optional<Slot> MakeLogicalSlot(stddisk& disk, const NewPartition& request) {
  table_holder& root = *disk.GetRootTableHolder();
  // Offset 0 would put the EBR on the partition's own first sector; an offset equal to `begin`
  // would put it on the MBR, and a larger one would wrap around.
  if (request.table_offset == 0 || request.table_offset >= request.begin) return std::nullopt;
  if (!ChainAcceptsTable(root)) return std::nullopt;
  const uint32_t sector = request.begin - request.table_offset;

  for (holder* item : disk.Holders() | std::views::reverse) {
    if (!item->IsTable() || item->Begin() > sector) continue;
    auto& table = static_cast<table_holder&>(*item);
    std::optional<Slot> slot;
    // An EBR already at that sector is used only if its entry 0 is empty; no other entry and no
    // other table is tried.
    if (table.Begin() == sector) {
      slot = FirstEmptyEntry(table, {kLogicalEntry});
      if (slot) AdoptBlankTables(root);
      return slot;
    }
    slot = LinkSlotIn(table);
    if (!slot) continue;
    // The caller has tested the partition's range only, and the EBR lies in front of it.
    if (!IsVacant(disk, sector, 1)) return std::nullopt;
    AdoptBlankTables(root);
    return Slot{&InsertTable(*slot, sector), kLogicalEntry};
  }
  return std::nullopt;
}

}  // namespace

// All checks come before the first change to the tree. `saved` gives up its volume only after
// NotifyChanged succeeds, so on an earlier return the caller still has it.
partition_holder* CreatePartition(stddisk& disk, const NewPartition& request) {
  table_holder* root = ReadHolderTree(disk);
  const bool is_data_type =
      request.type != partition_type::kUnused && !IsExtendedType(request.type);
  if (!root || !root->IsValid() || !is_data_type) return nullptr;
  if (request.size == 0 || !IsVacant(disk, request.begin, request.size)) return nullptr;

  std::optional<Slot> slot =
      request.primary ? FirstEmptyEntry(*root, {0, 1, 2, 3}) : MakeLogicalSlot(disk, request);
  if (!slot) return nullptr;
  table_holder& table = *slot->table;
  // The requested index is a wish: when it is out of range or MakeRoom refuses, the entry found
  // above is used.
  if (request.index && *request.index < kTableEntries && table.MakeRoom(*request.index)) {
    slot->index = *request.index;
  }

  SavedPartition* saved = request.saved;
  // Reusing the saved id lets searches by id find the partition again; 0 means that none was
  // saved.
  const uint32_t id = saved && saved->id != 0 ? saved->id : NewOperationId();
  auto owner = std::make_unique<partition_holder>(&disk, request.begin, request.size, id);
  partition_holder* partition = owner.get();
  TableEntry entry{.stored = {.type = request.type}, .child = std::move(owner)};
  // Partitions count from the table that holds them: one at 10063 under an EBR at 10000 stores 63,
  // while a primary one counts from the MBR.
  FitEntry(entry.stored, table.Begin(), partition->Begin(), partition->End(), disk.geometry());
  table.Put(slot->index, std::move(entry));

  if (request.write_through) table.SetDirty(true);
  if (!NotifyChanged(disk.GetComputer(), request.write_through, &disk, true)) return nullptr;
  if (saved) {
    partition->SetRestored(saved->restored);
    partition->AttachVolume(request.write_through && !saved->keep_silent, std::move(saved->volume),
                            saved->letter);
  }
  return partition;
}

}  // namespace disks

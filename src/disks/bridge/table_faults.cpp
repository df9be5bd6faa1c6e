#include "disks/bridge/table_faults.h"

#include <algorithm>

#include "disks/gpt/gpt_partitions.h"
#include "disks/holders/orphan_gpt.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/table_io.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/catalogue/text.h"
#include "texts/table_faults.h"

namespace disks {
namespace {

using Processor::format_message;
using Processor::String;

// A region size that the GPT reader takes as reaching the disk's end.
constexpr uint64_t kWholeDiskRegion = 0xFFFFFFFF;

TextId TextOf(const ChainFault& fault) {
  switch (fault.fault) {
    case EntryFault::kPastDiskEnd:
      return fault.is_link ? texts::kChainPassesDiskEnd : texts::kEntryPassesDiskEnd;
    case EntryFault::kCutAtDiskEnd:
      return texts::kEntryCutAtDiskEnd;
    case EntryFault::kOutsideExtended:
      return texts::kChainLeavesExtended;
    case EntryFault::kLoop:
      return texts::kChainLoops;
    case EntryFault::kTooLong:
    case EntryFault::kNone:
      break;
  }
  return texts::kChainTooLong;
}

String LineOf(const ChainFault& fault, const stddisk& disk, uint32_t number) {
  const uint64_t count = fault.fault == EntryFault::kTooLong ? kMostTables : fault.sector_count;
  const uint64_t limit = disk.TableSectorLimit();
  const uint64_t kept = fault.named_sector < limit ? limit - fault.named_sector : 0;
  return format_message(String(CatalogueText(TextOf(fault))), number, fault.named_sector,
                        fault.table, count, kept);
}

// The GPT driver reads the table that the protective entry covers, or the one at LBA 1 of a disk
// whose protective MBR was lost, which is said; a disk whose table does not read is left to the
// MBR, as one block. A table read from its alternate copy is said as well: the disk's partitions
// are shown, but the first copy that other programs read is damaged. So is each entry that runs
// past the disk's end, whose partition is shown only up to the last usable sector. Returns true
// for the lost MBR and such entries: the partitions are shown from damaged tables.
bool AddGptFaultLines(stddisk& disk, uint32_t number, std::vector<String>& lines) {
  const std::optional<TableSector> mbr = ReadTableSector(disk, 0);
  if (!mbr) return false;  // Such a disk is named for its unreadable sector, not its GPT.
  std::optional<Fdisk::Gpt::GptPartitions> table;
  bool damaged = false;
  if (mbr->magic != TableSector::kMagic) {
    if (!HoldsGptWithoutProtectiveMbr(disk)) return false;
    table.emplace(disk, 1, kWholeDiskRegion);
    if (table->LoadHeaders()) return false;
    damaged = true;
    lines.push_back(format_message(String(CatalogueText(texts::kGptWithoutProtectiveMbr)), number));
  } else {
    const auto protective = std::ranges::find(
        mbr->entries, partition_type::kGpt, [](const PartitionEntry& entry) { return entry.type; });
    if (protective == mbr->entries.end()) return false;
    table.emplace(disk, protective->first_sector, protective->sector_count);
    if (table->LoadHeaders()) {
      if (disk.GetUnsupported() != partition_type::kGpt) return false;
      if (const uint32_t entries = table->refused_entries()) {
        lines.push_back(format_message(String(CatalogueText(texts::kGptArrayTooLarge)), number,
                                       uint64_t{entries},
                                       uint64_t{Fdisk::Gpt::GptPartitions::kMostEntries}));
        return false;
      }
      lines.push_back(format_message(String(CatalogueText(texts::kGptUnreadable)), number));
      return false;
    }
  }
  if (table->read_from_alternate()) {
    lines.push_back(format_message(String(CatalogueText(texts::kGptPrimaryDamaged)), number));
  }
  for (const Fdisk::Gpt::GptEntry& entry : table->entries()) {
    if (!table->IsCut(entry)) continue;
    damaged = true;
    const uint64_t shown = table->ShownEnd(entry) - entry.StartingLBA + 1;
    lines.push_back(format_message(String(CatalogueText(texts::kGptEntryPastDiskEnd)), number,
                                   uint64_t{entry.StartingLBA}, uint64_t{entry.EndingLBA}, shown));
  }
  return damaged;
}

// Each pair of partitions that share sectors, by their starts; the chain's bound keeps the list
// short, and the lines stop after kMostOverlaps.
void AddOverlapLines(stddisk& disk, uint32_t number, std::vector<String>& lines) {
  constexpr size_t kMostOverlaps = 32;
  std::vector<const holder*> partitions;
  for (const holder* item : ChainHolders(disk)) {
    if (item->IsPartition() && item->Size() != 0) partitions.push_back(item);
  }
  std::ranges::stable_sort(partitions, {}, &holder::Begin);
  size_t named = 0;
  for (size_t first = 0; first < partitions.size(); ++first) {
    const holder& one = *partitions[first];
    for (size_t next = first + 1; next < partitions.size(); ++next) {
      const holder& other = *partitions[next];
      if (other.Begin() >= one.End()) break;
      if (named == kMostOverlaps) {
        lines.push_back(
            format_message(String(CatalogueText(texts::kMoreOverlaps)), number, uint64_t{named}));
        return;
      }
      ++named;
      const uint64_t last = std::min(one.End(), other.End()) - 1;
      lines.push_back(format_message(String(CatalogueText(texts::kPartitionsOverlap)), number,
                                     uint64_t{one.Begin()}, uint64_t{one.Size()},
                                     uint64_t{other.Begin()}, uint64_t{other.Size()},
                                     uint64_t{other.Begin()}, last));
    }
  }
}

// The EBRs that a link leads to but that hold no table: the chain's partitions behind them are
// lost.
std::vector<const table_holder*> BlankTables(stddisk& disk) {
  std::vector<const table_holder*> blank;
  for (const holder* item : ChainHolders(disk)) {
    if (!item->IsTable() || item->IsMbr()) continue;
    const auto* table = static_cast<const table_holder*>(item);
    if (HasFlag(table->errors, StructError::kLostTable)) blank.push_back(table);
  }
  return blank;
}

// A partition of the MBR that starts at sector 0 holds the table itself.
const holder* PartitionOverMbr(stddisk& disk) {
  for (const holder* item : ChainHolders(disk)) {
    if (item->IsPartition() && item->Begin() == 0 && item->Size() != 0) return item;
  }
  return nullptr;
}

}  // namespace

std::vector<String> TableFaultLines(stddisk& disk, uint32_t number) {
  std::vector<String> lines;
  if (!disk.Tables() || !disk.IsPresent()) return lines;
  for (const ChainFault& fault : ChainFaults(ReadHolderTree(disk))) {
    lines.push_back(LineOf(fault, disk, number));
  }
  if (const holder* over = PartitionOverMbr(disk)) {
    lines.push_back(format_message(String(CatalogueText(texts::kPartitionOverMbr)), number,
                                   uint64_t{over->Size()}));
  }
  for (const table_holder* table : BlankTables(disk)) {
    lines.push_back(format_message(String(CatalogueText(texts::kChainTableBlank)), number,
                                   uint64_t{table->Begin()}));
  }
  AddOverlapLines(disk, number, lines);
  if (std::optional<String> line = UnreadTableLine(disk, number)) {
    lines.push_back(std::move(*line));
    // Sector 0 is not read again: on a failing disk each read may cost more of it.
    if (UnreadTable(disk)->IsMbr()) return lines;
  }
  AddGptFaultLines(disk, number, lines);
  return lines;
}

bool ShowsDamagedPartitions(stddisk& disk) {
  if (!disk.Tables() || !disk.IsPresent()) return false;
  if (PartitionOverMbr(disk) || !BlankTables(disk).empty()) return true;
  std::vector<String> gpt_lines;
  if (AddGptFaultLines(disk, 0, gpt_lines)) return true;
  return std::ranges::any_of(ChainFaults(ReadHolderTree(disk)), [](const ChainFault& fault) {
    return fault.fault == EntryFault::kCutAtDiskEnd;
  });
}

std::optional<String> UnreadTableLine(const stddisk& disk, uint32_t number) {
  const table_holder* table = UnreadTable(disk);
  if (!table) return std::nullopt;
  return format_message(String(CatalogueText(texts::kTableUnreadable)), number,
                        uint64_t{table->Begin()}, Processor::ErrorDisplayText(table->read_error));
}

}  // namespace disks

// The tree of a disk's tables, in memory: walking it and keeping its links true.
//
// Chain order is a table, then its partitions in entry order, then the chain behind each of its
// extended entries.
#pragma once

#include <vector>

#include "disks/holders/table_holder.h"

namespace disks {

// Every holder from `root` on, hidden ones too, in chain order. Null gives none.
std::vector<holder*> TreeHolders(table_holder* root);
// The current tree, read first if need be. For a disk without tables: its list.
std::vector<holder*> ChainHolders(stddisk& disk);
// The same without the planned changes. Never reads.
std::vector<holder*> BaselineHolders(const stddisk& disk);

// Reads the tables of a present plain disk unless it has a tree, and lists the visible holders.
// Returns the MBR's holder, or null for any other disk.
table_holder* ReadHolderTree(stddisk& disk);
// Rebuilds the disk's list from its tree, without free space.
void ListVisibleHolders(stddisk& disk);

// Sets or clears kOverlap on every holder; hidden ones overlap nothing.
void MarkOverlaps(table_holder& root);

// From better to worse.
enum class ChainHealth {
  kSound,
  kEndsInBlank,  // The last link leads to a sector that is not an EBR, as an empty chain may.
  // It loops, overlaps, leaves the disk or cannot be read, or a table of it was lost.
  kBroken,
};
ChainHealth HealthOf(table_holder& first_ebr);

// A used entry that the reader could not follow, and where it stands.
struct ChainFault {
  EntryFault fault;
  uint32_t table;         // The sector of the table that holds it.
  uint64_t named_sector;  // The first sector that it names.
  uint32_t sector_count;  // As the entry gives it.
  bool is_link;

  bool operator==(const ChainFault&) const = default;
};
// In chain order; null gives none.
std::vector<ChainFault> ChainFaults(table_holder* root);

// The first table, in chain order, of what the disk holds now whose sector could not be read: its
// partitions, and those of the tables behind it, are not known. Null for a disk whose tables all
// read, or whose tables have not been read yet. Never reads.
const table_holder* UnreadTable(const stddisk& disk);

// These two change sound chains only: in any other, what the links lead to is not fully known.
// Unlinks the EBRs that describe no partition.
void DropEmptyTables(table_holder& root);
// Makes the place and size in every extended entry fit what lies behind it.
void RefitLinks(table_holder& root);

// Points an entry at the sectors from `begin` up to `end`, counted from `base`; true if it changed.
bool FitEntry(PartitionEntry& entry, uint32_t base, uint32_t begin, uint64_t end,
              const ChsAddress& geometry);

}  // namespace disks

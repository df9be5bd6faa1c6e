// Reads a disk's partition tables into a tree of holders, and writes changed tables back.
#pragma once

#include <memory>
#include <optional>

#include "disks/holders/table_holder.h"

namespace disks {

// The most tables, the MBR's included, that a disk may have; a chain is read up to them.
inline constexpr size_t kMostTables = 16384;

// A sector that the user skips is a failure here.
std::optional<TableSector> ReadTableSector(stddisk& disk, uint32_t sector);
bool WriteTableSector(stddisk& disk, uint32_t sector, const TableSector& content);
// The same, with the disk's own error.
ErrorRef LoadTableSector(stddisk& disk, uint32_t sector, TableSector& content);
ErrorRef StoreTableSector(stddisk& disk, uint32_t sector, const TableSector& content);

// The type of the entry that marks the disk as GPT, dynamic or overlaid, else 0. The disk remembers
// the answer. An overlay that keeps a usable table in sector 1 gets sector 0 relocated instead.
uint8_t DetermineUnsupported(stddisk& disk);

struct StoredTables {
  // Never null. Its partitions have no ids yet. What could not be read is marked in `errors`, and
  // the MBR of an unsupported partitioning has no entries and is not valid.
  std::unique_ptr<table_holder> root;
  uint32_t nt_signature = 0;
  std::optional<MbrExtension> extension;
};

// What the disk holds now; the disk's own trees stay as they are.
StoredTables ReadStoredTables(stddisk& disk);
// Makes them the current tree of a plain disk, and gives ids to the partitions without one.
void InstallTables(stddisk& disk, StoredTables tables);

// Writes the dirty tables of the current tree, each before the table that points to it. Stops at a
// failure, which leaves that table dirty and marked.
bool WriteDirtyTables(stddisk& disk);

}  // namespace disks

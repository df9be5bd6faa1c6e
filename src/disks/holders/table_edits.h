// Changes to the entries of partition tables. Each recalculates the computer, which destroys all of
// its free-space holders. With `write_through` the disk's tables are written too. False or null
// means that the edit was refused or that the write failed.
#pragma once

#include <optional>

#include "disks/holders/partition_holder.h"

namespace disks {

struct NewPartition {
  uint32_t begin = 0;
  uint32_t size = 0;
  uint8_t type = 0;
  bool primary = true;
  uint32_t table_offset = 0;  // For a logical partition: its EBR lies this many sectors before it.
  std::optional<uint8_t> index;     // The entry that it is to have; the others make room.
  SavedPartition* saved = nullptr;  // It takes over this id, letter and volume.
  bool write_through = false;
};

// Refused when the partition would overlap a visible holder or pass the disk's end, when no table
// has room, when the MBR is not valid, and for a logical partition when the chain is broken.
partition_holder* CreatePartition(stddisk& disk, const NewPartition& request);

bool SetEntryHidden(holder& item, EntryHiding hiding, bool write_through);
// For every partition of the computer, or of one disk.
bool SetHiddenAll(da_computer& computer, EntryHiding hiding, stddisk* disk, bool write_through);
// Refuses type 0, and to make a link of a partition or a partition of a link.
bool SetEntryType(holder& item, uint8_t type, bool write_through);
bool MoveEntry(holder& item, uint8_t new_index, bool write_through);

// The plain type of a FAT12 or FAT16 partition.
uint8_t ChooseFatType(const holder& item);
// Switches a FAT partition or a link between its plain and its LBA type.
bool SetLbaType(holder& item, bool lba, bool write_through);
// Gives all visible FAT partitions and links of the computer, or of one disk, their plain types.
// With `apply_lba`, those that DOS could not reach by CHS then get LBA types.
bool NormaliseTypes(da_computer& computer, bool apply_lba, stddisk* disk, bool write_through);

// Shows all hidden holders again.
void ClearHideStates(da_computer& computer);
// Frees the letter of a partition that is being hidden, or takes it back.
void ToggleHolderLetter(const holder& item);

// Replaces the whole tree by an empty MBR, whatever was there: a GPT, say, or a broken chain.
bool ResetPartitionTable(stddisk& disk, bool write_through);

// The common end of an edit to the entry of `item`.
bool FinishEntryEdit(holder& item, bool write_through);

}  // namespace disks

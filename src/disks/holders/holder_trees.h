// Each disk has two trees of holders: the current one with the planned changes, and the saved
// baseline. Undo and accept copy one over the other, which destroys holders; their ids and volumes
// live on in the copies, their user data does not.
#pragma once

#include <memory>

#include "disks/holders/table_holder.h"

namespace disks {

// A copy of a tree for `target`. On another disk the partitions get new ids and no volumes.
std::unique_ptr<table_holder> CopyHolderTree(stddisk& target, const table_holder& source);
// Lays out `target` like `source`, in memory only; with `mark_dirty` the next write of its tables
// stores all of them. False when either disk has no tables or the layout does not fit.
bool ReplaceHolderTree(stddisk& target, stddisk& source, bool mark_dirty);
// Whether two trees describe the same partitions and have the same faults. Empty EBRs do not count.
bool CompareHolderTrees(table_holder& a, table_holder& b);

// Takes a baseline unless the disk has one.
void SaveHolderTree(stddisk& disk);
// The same, and recalculates. False for a disk without an editable computer.
bool SaveHolderTreeNotified(stddisk& disk);
// The next use of the disk reads its tables again.
void DiscardAllTrees(stddisk& disk);

// Undo: every editable computer returns to its baseline.
void RestoreAllTrees();
// The current state becomes the baseline. A disk with a table that could not be written is read
// again instead.
void AcceptAllTrees();

// Remembers the free space of the disk as it is now.
void SaveHolderCopies(stddisk& disk);
// Hands over the first remembered free space that overlaps the range.
std::unique_ptr<holder> TakeSavedHolder(stddisk& disk, uint32_t start, uint32_t count);

}  // namespace disks

// Moves blocks of files to other places inside their own volume, so that a copy over that volume
// can leave it whole while it writes where those blocks were. The moves reach the volume in four
// steps, each written before the next:
//
//   the blocks at their new places | bitmaps that mark those used | the inodes and indirect
//   blocks that point at them | bitmaps that free the old places, and the groups' totals
//
// A cut anywhere leaves every file of the volume as it was, with at worst blocks that nothing
// uses and totals for a checker to count again.
#pragma once

#include <map>
#include <set>

#include "imaging/ext2/volume_scan.h"

namespace resizer::ext2 {

class Clearance {
 public:
  // Plans to move each block of `blocks` to a place of `room`, preferring its own group. Reads the
  // block maps of all inodes in use, and writes nothing.
  Clearance(const Volume& volume, const VolumeScan& scan, const Bitmap& blocks, const Bitmap& room);

  // False where a block cannot move this way: metadata, a block of a reserved inode other than
  // the journal and the resize inode's block of pointers, one that several inodes share or that
  // no file holds, too little room, or a log that still holds changes.
  bool possible() const { return possible_; }
  // Old place -> new place.
  const std::map<uint32_t, uint32_t>& moves() const { return moves_; }

  // The scan as it reads once the moves are made.
  void Apply(VolumeScan& scan) const;
  void Apply(Bitmap& blocks) const;
  // Makes the moves on the volume.
  void Run(FSProcessor& volume) const;

 private:
  // A pointer to a block that moves: where it is stored, as a block and an offset in it.
  struct Holder {
    uint32_t block;
    uint32_t offset;
    bool lets_go = false;  // a file deleted while open, whose pointer becomes 0
  };

  // Whose tree holds a pointer. The resize inode's tree is not walked: only its block of
  // pointers can move.
  enum class Owner { kFile, kJournal, kResize, kReserved };

  void FindHolders(const VolumeScan& scan, const Bitmap& blocks);
  void WalkTree(uint32_t level, uint32_t block, const Bitmap& blocks, Owner owner);
  void Hold(uint32_t block, uint32_t offset, Owner owner);
  void ChooseRoom(const Bitmap& blocks, Bitmap room);
  void WriteBitmaps(FSProcessor& volume, bool new_places) const;
  void WriteTotals(FSProcessor& volume) const;

  const Volume& volume_;
  bool possible_ = true;
  std::map<uint32_t, uint32_t> moves_;
  std::vector<Holder> holders_;
  // Blocks of attributes that files deleted while open share with one in use.
  std::set<uint32_t> orphaned_attributes_;
  // The superblock keeps a copy of the journal inode's pointers.
  bool journal_pointers_move_ = false;
};

}  // namespace resizer::ext2

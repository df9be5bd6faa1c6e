// One block group: its descriptor and its two bitmaps.
#pragma once

#include <optional>

#include "files/ext2_format/records.h"
#include "runtime/base/bitmap.h"

namespace parter_ext2 {

using namespace ext2_format;

class ext2Super;

struct BlockRun {
  uint32_t first = 0;
  uint32_t count = 0;
};

// Where a run had best begin: on a block whose number lies `residue` past a multiple of `step`.
struct GridPlace {
  uint32_t step;
  uint32_t residue;
};

// Keeps the bitmaps, the group's counts and the superblock's counts in step. Where they are found
// to disagree it throws kDamaged and changes nothing.
class ext2Group {
 public:
  ext2Group(ext2Super& super, uint32_t index, const GroupDescriptor& descriptor);

  const GroupDescriptor& descriptor() const { return descriptor_; }
  uint32_t first_block() const { return first_block_; }
  uint32_t end_block() const { return first_block_ + block_count_; }
  // Directories minus files made here since mounting; it keeps directories from crowding.
  uint32_t placement_debt() const { return placement_debt_; }

  // Up to `wanted` adjacent blocks, at or near `goal`; none when the group is full. With `place`,
  // the run passes over the few free blocks before the next block of that place, where the free
  // run goes on for `wanted` blocks from there.
  BlockRun AllocateBlocks(uint32_t wanted, uint32_t goal, std::optional<GridPlace> place = {});
  // A held block stays taken, in the bitmap and the counts, until ReleaseHeld frees it.
  void FreeBlocks(BlockRun run, bool hold);
  uint32_t held_blocks() const { return held_count_; }
  void ReleaseHeld();
  std::optional<uint32_t> AllocateInode(bool directory);
  void FreeInode(uint32_t number, bool directory);

  void VerifyCounts();
  // Frees what the bitmaps mark and the records do not use (`blocks` by block number, `inodes` by
  // inode number less one), and sets the counts to what the bitmaps then hold. Whether anything
  // changed.
  bool TakeBackUnused(const Bitmap& blocks, const Bitmap& inodes, uint32_t directories);
  // Whether the bitmaps mark these in use: blocks by their numbers, an inode by its place here.
  bool BlocksMarked(uint32_t first, uint32_t count);
  bool InodeMarked(uint32_t index) { return InodeBitmap().Test(index); }
  // Loads the block bitmap and finds out whether it covers the group's own tables.
  void CheckTables() { BlockBitmap(); }
  void WriteBitmaps();

 private:
  Bitmap& BlockBitmap();
  Bitmap& InodeBitmap();
  Bitmap LoadBitmap(uint32_t block);
  uint64_t FindFreeBlock(uint32_t goal);
  uint64_t MoveToPlace(uint64_t start, uint32_t wanted, GridPlace place);

  ext2Super* super_;
  GroupDescriptor descriptor_;
  uint32_t first_block_;
  uint32_t block_count_;
  uint32_t first_inode_;
  uint32_t inode_count_;
  uint8_t placement_debt_ = 0;
  // Each is its whole block, padding included, or empty until first needed.
  Bitmap block_bitmap_;
  Bitmap inode_bitmap_;
  // The blocks freed and held, which is empty while none is.
  Bitmap held_;
  uint32_t held_count_ = 0;
};

}  // namespace parter_ext2

// Writes the metadata of a new ext2 volume around its data: inode tables, bitmaps, descriptors,
// superblocks and a new journal. Format and resize both end here.
#pragma once

#include "imaging/ext2/journal.h"

namespace resizer::ext2 {

struct IndexedInode {
  uint32_t index;
  Inode inode;
};

class VolumeWriter {
 public:
  // The fields of `superblock` that the blueprint does not decide are kept.
  VolumeWriter(FSProcessor& target, const Blueprint& blueprint, const Superblock& superblock);

  Superblock& superblock() { return superblock_; }
  // The blocks that are for data and not given out yet.
  const Bitmap& free_blocks() const { return free_blocks_; }
  void Take(uint32_t block) { free_blocks_.SetBit(block, false); }
  // The lowest free ones, but those passed over. Throws when there are too few.
  std::vector<uint32_t> Allocate(uint32_t count);
  // Allocate leaves these free blocks alone.
  void PassOver(Bitmap blocks) { passed_over_ = std::move(blocks); }
  // The group's bitmaps and then its inode table start at `block_bitmap` instead of right after its
  // superblock and descriptors. Before any block is taken.
  void PlaceTables(uint32_t group, uint32_t block_bitmap);

  // All used inodes, the reserved ones included, in ascending order. Makes the new journal, so the
  // data must have its places by then.
  void SetInodes(std::vector<IndexedInode> inodes);
  // Blocks that are known to read as unused inodes need not be cleared. Call it after SetInodes.
  void SkipBlankTableBlocks(const Bitmap& blank);
  // The volume keeps a resize inode, without descriptor blocks kept for growth: its block of
  // pointers `pointers`, taken already, is written as zeros before the inode tables.
  void KeepResizeInode(uint32_t pointers);
  // The bytes before the superblock are not the file system's: boot code may stand there. The new
  // volume starts with `bytes` instead of zeros.
  void KeepBootBytes(ConstByteSpan bytes);

  // Announces the total and returns where the `data_blocks` blocks are to be put.
  BlockWriter& Begin(uint32_t data_blocks);
  void FinishFormat();

 private:
  GroupDescriptor WriteGroup(uint32_t group, std::span<const IndexedInode> inodes);
  void GroupBlockBitmap(uint32_t group, ByteSpan bitmap) const;
  void WriteInodeTable(uint32_t group, std::span<const IndexedInode> inodes);
  void WriteSuperblocks(ConstByteSpan descriptors);
  uint32_t TableBlockOf(uint32_t index) const;
  uint32_t InodeTable(uint32_t group) const { return tables_[group] + 2; }

  FSProcessor& target_;
  const Blueprint blueprint_;
  const Geometry& geometry_;
  Superblock superblock_;
  Bitmap free_blocks_;
  Bitmap skipped_blocks_;
  Bitmap passed_over_;
  std::vector<uint32_t> tables_;  // the block bitmap of each group, which the rest follows
  std::vector<IndexedInode> inodes_;
  std::optional<NewJournal> journal_;
  std::optional<uint32_t> resize_pointers_;
  uint32_t journal_blocks_ = 0;
  Bytes boot_bytes_;
  BlockWriter writer_;
};

}  // namespace resizer::ext2

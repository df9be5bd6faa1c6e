// An ext2 volume opened for reading: its groups, inodes and block maps. After ReadJournal it shows
// the volume as recovery would leave it, without writing anything.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "imaging/ext2/journal.h"

namespace resizer::ext2 {

class Volume {
 public:
  // `position` is the block's number within its file, or nothing for an indirect block.
  using BlockVisitor = std::function<void(uint32_t block, std::optional<uint64_t> position)>;
  using InodeVisitor = std::function<void(uint32_t index, const Inode& inode)>;

  // Reads and checks the group descriptors: those behind the primary superblock, or the copy of
  // them in `copy_group`, which must hold one.
  Volume(const FSProcessor& processor, const Superblock& superblock, uint32_t copy_group = 0);
  void ReadJournal();

  const Superblock& superblock() const { return superblock_; }
  const Geometry& geometry() const { return geometry_; }
  uint32_t sector_size() const { return processor_.sector_size(); }
  Journal& journal() { return journal_; }
  const Journal& journal() const { return journal_; }
  // Nothing when there is no journal or it lies on another device.
  std::optional<uint32_t> JournalInode() const;
  // The boot block, superblocks, descriptors, bitmaps and inode tables.
  const Bitmap& metadata() const { return metadata_; }
  ConstByteSpan descriptor_blocks() const { return descriptors_; }

  // These take the journalled copies.
  void ReadBlockListJ(std::span<const uint32_t> blocks, ByteSpan buffer) const;
  // Hands `blocks`, ascending, to `take` as FSProcessor::ReadBlocksInOrder does, with the
  // journalled copies: each of those comes as a piece of its own.
  void ReadBlocksInOrderJ(std::span<const uint32_t> blocks,
                          const FSProcessor::BlockPieces& take) const;
  // Calls `visit(block, bytes)` for each set bit, reading in batches of about `batch_bytes`.
  // `batch_read(blocks, bytes)`, where given, is called for each batch once it is read, before its
  // blocks are visited.
  void ForEachBlock(
      const Bitmap& blocks, size_t batch_bytes,
      const std::function<void(uint32_t, ConstByteSpan)>& visit,
      const std::function<void(std::span<const uint32_t>, ConstByteSpan)>& batch_read = {}) const;

  // The first sector of `block`, from the volume's start, that does not read now, asking nothing:
  // where a Skip left zeros in its place. Nothing where the block reads.
  std::optional<uint64_t> UnreadSectorOf(uint32_t block) const;

  uint32_t InodeBlock(uint32_t index) const;
  Inode ReadInode(uint32_t index) const;
  // Told of a sector of an inode table that cannot be read, counted from the volume's start, with
  // the inodes asked for whose records lie in it.
  using UnreadRecords = std::function<void(uint64_t sector, std::span<const uint32_t> inodes)>;
  // A table sector that could not be read is given up: past this many, the read's failure ends
  // a walk, as a disk that fails all over would make it read every sector of the tables alone.
  static constexpr size_t kMostUnreadSectors = 16;
  // In ascending order. With `walks_trees`, the visitor goes on to read the block maps of the
  // inodes: the first blocks of each batch's maps are then made known to the device ahead.
  // With `unread`, a batch of tables that fails is read again a block at a time, and a block that
  // fails a sector at a time, asking nothing: the inodes of the sectors that read are visited and
  // those of the others told, and a sector given up is not read again.
  void ForEachInode(const Bitmap& inodes, const InodeVisitor& visit, bool walks_trees = false,
                    const UnreadRecords& unread = {}) const;
  // Tells the device that these blocks are read next, in this order.
  void ExpectBlocks(std::span<const uint32_t> blocks) const { processor_.ExpectBlocks(blocks); }
  // Visits an indirect block before reading it. Throws for a block outside the volume.
  void ProcessInodeBlocks(const Inode& inode, const BlockVisitor& visit) const;

  Bitmap ReadInodeBitmap() const;
  Bitmap ReadBlockBitmap() const;
  GroupDescriptor Descriptor(uint32_t group) const;

 private:
  AlignedBuffer LoadBlock(uint32_t block) const;
  void ReadDescriptors();
  void MarkGroupMetadata(uint32_t group);
  std::vector<uint32_t> JournalBlocks(uint32_t index) const;
  void TakeJournalledSuperblock();
  void WalkBlockTree(uint32_t level, uint32_t block, uint64_t position,
                     const BlockVisitor& visit) const;
  uint64_t BlocksBelow(uint32_t level) const;
  // Reads the blocks of inode tables into `buffer`, as ForEachInode does with `unread`: for each,
  // the sectors that could not be read, which are zeros there.
  std::vector<std::vector<uint64_t>> ReadTables(std::span<const uint32_t> blocks, ByteSpan buffer,
                                                bool go_on) const;
  bool HoldsUnreadSector(uint32_t block) const;
  // Hands the set bits of `blocks` to `take`, ascending, in batches of about `batch_bytes`, each
  // with the part of one buffer that its blocks fill; what `take` reads there is its own.
  void InBatches(const Bitmap& blocks, size_t batch_bytes,
                 const std::function<void(std::span<const uint32_t>, ByteSpan)>& take) const;

  const FSProcessor& processor_;
  Superblock superblock_;
  Geometry geometry_;
  AlignedBuffer descriptors_;
  Bitmap metadata_;
  Journal journal_;
  uint32_t copy_group_ = 0;
  // Sectors of the tables given up, from the volume's start.
  mutable std::set<uint64_t> unread_sectors_;
};

}  // namespace resizer::ext2

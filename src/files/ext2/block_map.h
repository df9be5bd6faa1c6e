// Where an inode's blocks lie: twelve direct pointers, then trees of one, two and three levels.
#pragma once

#include "files/ext2/ext2_super.h"

namespace parter_ext2 {

// The blocks that the pointers of one inode reach, with blocks of that size.
uint64_t BlocksReachable(uint32_t block_size);
// What the volume holds: a larger file would need a block beyond those; a name, 255 bytes.
void DescribeLimits(const ext2Super& super, VolumeLimitsRequest& limits);

// The blocks of a file that its size leaves room for, as the checker counts them: those that the
// size reaches, and one more behind a size that ends on a block's boundary. A map that names a
// block past them holds more than the size says, and the checker takes the size from the map.
inline uint64_t BlocksTheSizeHolds(uint64_t size, uint32_t block_size) {
  return size / block_size + 1;
}
// Whether the record's own pointers may lead to a block past those: a pointer to one, or to a
// table whose blocks reach past them. A sound file's record mostly tells that it does not.
bool MayMapPastSize(const Inode& record, uint32_t block_size);

class BlockMap {
 public:
  // Blocks of the file that lie side by side on the volume, or a hole when `first` is 0: `bad`
  // where pointers name blocks that no file's data may lie in, or where a table of the pointers
  // could not be read, which `unread` tells.
  struct Run {
    uint32_t first;
    uint64_t count;
    bool bad = false;
    bool unread = false;
  };

  // Runs of a file's blocks that read as zeros though the file has data there, each as its first
  // block in the file and its count.
  using Places = std::vector<std::pair<uint64_t, uint64_t>>;
  struct LostRuns {
    Places bad_pointers;
    Places unread_tables;
  };

  // How a pointer is taken that names a block past the volume or among its own structures, or a
  // table of pointers that holds more such pointers than sound ones or cannot be read. Reading a
  // file takes the blocks below it as a hole, as the checker clears those pointers and keeps the
  // file; anything that changes the file, or must know where its blocks lie, takes it as damage.
  enum class BadPointers { kDamaged, kHoles };

  // How a file is written. One written in large transfers has its data laid where the transfers
  // fall on the device's grid of them, and its tables of pointers aside, where they split no run
  // of its data; a smaller one takes the next free blocks.
  enum class Transfers { kSmall, kLarge };

  explicit BlockMap(ext2InodeImpl& inode) : inode_(inode) {}

  // The number of blocks that the pointers can reach; one beyond is kDamaged.
  uint64_t Capacity() const;

  // The run that begins at `logical`, of at least one and at most `limit` blocks.
  Run RunAt(uint64_t logical, uint64_t limit, BadPointers bad = BadPointers::kDamaged);
  uint32_t MapBlock(uint64_t logical) { return RunAt(logical, 1).first; }

  // The tables of pointers that the first `blocks` blocks of the file are found through, and the
  // runs of data of those blocks, holes left out. kDamaged for a pointer outside the volume, unless
  // `bad` takes what it names as a hole.
  std::vector<uint32_t> Tables(uint64_t blocks, BadPointers bad = BadPointers::kDamaged);
  std::vector<Run> DataRuns(uint64_t blocks, BadPointers bad = BadPointers::kDamaged);
  // Of the first `blocks` blocks, the runs that read as holes only for bad pointers or tables
  // that could not be read.
  LostRuns BadHoles(uint64_t blocks);
  // Of the first `blocks` blocks, the holes that the map holds, where the record's count of blocks
  // says that it named more: a pointer that was zeroed leaves its block's data as a hole, which
  // e2fsck keeps, and only that count tells. Nothing where the count is the map's, or is held in
  // units that this volume does not count in.
  Places HolesPastTheCount(uint64_t blocks);
  // The blocks up to the end of the last one at or past `from` that the pointers map, bad pointers
  // taken as holes; 0 where they map none there. Where a size runs past what the pointers reach,
  // or falls short of what they map, the checker sets it there.
  uint64_t MappedEnd(uint64_t from = 0);
  // Whether the deepest table of pointers on the way to the hole at `logical` names no block of
  // the first `blocks` of the file at all, where a table that the map holds names some: a folder's
  // blocks are never holes, so such a table lost all that it named.
  bool UnderEmptyTable(uint64_t logical, uint64_t blocks);
  // The first block past `logical` where a table of pointers begins to name blocks, at any depth.
  uint64_t TableAfter(uint64_t logical) const;

  // Gives a hole a block, with whatever it held before: the caller must write all of it.
  uint32_t FillHole(uint64_t logical, Transfers transfers = Transfers::kSmall);
  // The block through the cache; a hole is filled with zeros.
  BlockRef GetBlockForWrite(uint64_t logical);
  // The block through the cache, zeroed and unread: the caller overwrites all of it.
  BlockRef GetBlockForOverwrite(uint64_t logical);
  // Frees all but the first `kept` blocks of the file. A pointer outside the volume among them is
  // kDamaged before anything has changed; CheckTruncate tells that alone. The blocks are held
  // while the stored record may still name them (see ext2Super::HoldFreed): unless `named` is
  // false, when the medium has the inode deleted already.
  void Truncate(uint64_t kept, bool named = true);
  void CheckTruncate(uint64_t kept);

  // A block for this inode, right behind the one before if possible.
  uint32_t AllocateBlock();
  void ReleasePreallocation();
  // Changes the inode's count of allocated blocks.
  void CountBlocks(int64_t change);

 private:
  // A pointer of the inode, the number of file blocks below it, and a position among those.
  struct Branch {
    size_t slot;
    uint64_t span;
    uint64_t offset;
  };

  uint32_t PointersPerBlock() const;
  uint64_t SpanOfSlot(size_t slot) const;
  // A table of pointers; kRead where its read passed over sectors, whose zeros would read as holes.
  BlockRef ReadTable(uint32_t block);
  // A table as a file with bad pointers as holes reads it: whole, or, where its read failed whole,
  // put together from those of its sectors that read, whose pointers alone are known.
  struct ReadTableBytes {
    BlockRef whole;
    std::shared_ptr<const ext2Super::PiecedBlock> pieced;
    ConstByteSpan bytes() const { return pieced ? ConstByteSpan(pieced->bytes) : whole.bytes(); }
  };
  // Nothing for a table of which no sector can be read, whose blocks such a file reads as zeros:
  // the medium's cache keeps what failed, so it is asked about once, and a table put together is
  // kept for the inode's life. A read that may be made again in its turn throws kRead.
  std::optional<ReadTableBytes> ReadTableIfAny(uint32_t block);
  // Of a table put together from its sectors, the file blocks from `offset` on, of the `span` below
  // each pointer, that the pointers of the sector holding the one at `offset` reach, and whether
  // that sector could not be read.
  struct SectorOfPointers {
    uint64_t blocks;
    bool unread;
  };
  SectorOfPointers SectorOf(const ext2Super::PiecedBlock& table, uint64_t offset,
                            uint64_t span) const;
  Branch BranchOf(uint64_t logical) const;
  Run PieceAt(uint64_t logical, uint64_t limit, BadPointers bad);
  // A table read for a file whose bad pointers are holes: true where more of its pointers that the
  // file's size reaches are bad than sound. `first` is the first file block below it, `span` the
  // file blocks below each of its pointers.
  bool IsGarbage(uint32_t block, ConstByteSpan table, uint64_t first, uint64_t span);
  uint32_t AllocateDataBlock(std::optional<GridPlace> place, uint32_t wanted_on_grid);
  uint32_t AllocateZeroedBlock();
  uint32_t AllocateTableAside();
  uint32_t Goal() const;
  uint32_t TakeFrom(BlockRun& reserve, uint32_t goal, uint32_t wanted,
                    std::optional<GridPlace> place);
  bool Prune(uint32_t block, uint64_t span, uint64_t kept, bool named);
  void CheckPrune(uint32_t block, uint64_t span, uint64_t kept);

  ext2InodeImpl& inode_;
  // Taken from the volume but not yet used; `first` is also the goal of the next allocation.
  BlockRun preallocated_;
  // Taken for tables of pointers of a file written in large transfers, a step of the grid at once
  // behind the data taken so far, and not yet used.
  BlockRun tables_;
  // What IsGarbage found of each table at its place in the file, while nothing is changed.
  std::map<std::pair<uint32_t, uint64_t>, bool> garbage_;
  // The tables put together from their sectors, by block.
  std::map<uint32_t, std::shared_ptr<const ext2Super::PiecedBlock>> pieced_;
};

}  // namespace parter_ext2

// The write-back cache between a file-system driver and its volume. Sector numbers count from the
// start of the volume. Failures are thrown as Common::Error.
//
// All caches share one budget. To stay within it any cache may drop the clean, unheld blocks of any
// other, but changed blocks are written only by their own cache, so no thread ever waits for the
// device of a foreign volume. A block that cannot be written stays dirty.
//
// A block of a file's data may name that file, by a number that the driver gives each file, so that
// a failure to write it is the file's: WriteOutData returns it to the file's writer, who may then
// give the file up, and only what nobody claims becomes the volume's write error.
//
// A driver whose structures point at blocks (inodes at their data and directories) may have its
// cache keep an order among the dirty blocks: see WriteStructuresLast and OrderStructures.
//
// A driver may have its cache put back what a failed write-out changed: see PutBackOnFailure.
//
// A read of the device that fails has asked the user about the sectors that it could not read, as
// a disk does. Until the volume changes, a later read that reaches into them is made without a
// question where the device can hand it over (see SetQuiet), and a bounded number of times (see
// FailedReads): a walk, a count beside it and the reads of single records in a failed block would
// each ask about one bad sector, and read it, again. The next operation, and a Retry, ask again
// (see ForgetFailedReads).
//
// Where the user chose to skip sectors that could not be read, the read gives zeros in their
// place, and that answers its one question: the block is handed to its fetch but never kept, nor
// changed and written back, and a later fetch reads the device again.
//
// One thread at a time uses a cache and its blocks: the one that holds the driver's mutex.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "files/driver/failed_reads.h"
#include "runtime/base/bytes.h"
#include "runtime/base/simple_disk.h"

class BlockCache;

// Where a changed structure goes in an ordered write-back (see BlockCache::WriteStructuresLast
// and OrderStructures): what marks space as used first, then the tables that records point
// through, then the records that use the space, then the record of the table of records itself,
// which says how far that table reaches and where the rest of its own runs lie, then what names
// those records, then what no longer names a record, then what gives up space or records that
// nothing names any more, and the totals last. A write-back that stops anywhere among them
// leaves at worst space or records that nothing names, or names that their records no longer
// hold, and totals for a checker to count again.
enum class StructureOrder : uint8_t {
  kSpaceMaps,
  kRecordTable,
  kRecords,
  kTableRecord,
  kNames,
  kDroppedNames,
  kReleases,
  kTotals
};

struct CacheBlock {
  BlockCache* cache = nullptr;
  uint64_t first_sector = 0;
  uint32_t sector_count = 0;
  std::unique_ptr<uint8_t[]> data;
  int holders = 0;
  bool dirty = false;
  uint64_t owner = 0;  // While dirty: the file whose data it holds; 0 for the volume's structures.
  bool fresh = false;  // While dirty: taken into use since it was last written, zeroed.
  StructureOrder order = StructureOrder::kNames;  // While dirty, for a structure.
  bool ordered = false;  // While dirty: a change of a structure has given `order`.
  // Its read passed over sectors at the user's word: it holds zeros that are no data of the medium,
  // and is dropped when it is let go.
  bool guessed = false;
  uint64_t guessed_at = 0;  // BlockCache::forgets() then.
  bool orphan = false;      // Taken out of the map while held, for a fresh read of its sectors.
  // Neighbours in the caches' shared list of idle blocks, while the block is idle.
  CacheBlock* older_idle = nullptr;
  CacheBlock* newer_idle = nullptr;

  uint64_t end_sector() const { return first_sector + sector_count; }
  bool idle() const { return holders == 0 && !dirty; }
};

// Keeps some sectors in the cache and gives access to their bytes.
class BlockRef {
 public:
  BlockRef() = default;
  BlockRef(const BlockRef& other);
  BlockRef(BlockRef&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), bytes_(std::exchange(other.bytes_, {})) {}
  BlockRef& operator=(BlockRef other) noexcept;
  ~BlockRef();

  explicit operator bool() const { return block_ != nullptr; }
  uint64_t first_sector() const;
  ConstByteSpan bytes() const { return bytes_; }
  // Whether the read of the block passed over sectors at the user's word: zeros stand in their
  // place. A structure in which zeros mean something, such as the end of a FAT folder, reads it as
  // a block that could not be read.
  bool passed_over() const { return block_->guessed; }

  // The bytes, to be changed in place; the block is dirty from now on. Call this for each change:
  // flushing the driver makes the block clean again. Throws kReadOnly on a protected volume, and
  // kRead on a block whose read passed over sectors, which must not be written put together.
  // Without an order, the cache's current one (see BlockCache::OrderScope).
  ByteSpan Modify(std::optional<StructureOrder> order = std::nullopt) const;
  // The same for bytes of a file's data, which `owner` names (see BlockCache::WriteOutData).
  ByteSpan ModifyData(uint64_t owner) const;

 private:
  friend class BlockCache;
  BlockRef(CacheBlock& block, ByteSpan bytes) : block_(&block), bytes_(bytes) {}

  CacheBlock* block_ = nullptr;
  ByteSpan bytes_;
};

class BlockCache {
 public:
  // What all caches together hold, not counting an excess of held or dirty blocks.
  static constexpr size_t kBudget = 4 * kMiB;
  // What each cache keeps besides, of blocks that it has given up, to hold the next ones.
  static constexpr size_t kSpareBytes = 256 * kKiB;

  BlockCache(Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count);
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  // Writes nothing. No BlockRef may outlive its cache.
  ~BlockCache();

  // The sectors as one block; kRead when they cannot be read. Blocks never overlap: sectors inside
  // a cached block are served from it, and asking for a range that straddles the edge of a held
  // block is kDamaged, as is a range outside the volume.
  BlockRef FetchBlock(uint64_t first_sector, uint32_t sector_count);
  // For sectors whose old contents do not matter: they are not read, but zeroed and dirty. Until
  // they are written they count as content (see WriteStructuresLast).
  BlockRef FetchZeroedBlock(uint64_t first_sector, uint32_t sector_count);
  // A hint that these blocks will be fetched next: those up to the first cached one are read in
  // one device call. A failure is left for the fetch to meet.
  void ReadAhead(uint64_t first_sector, uint32_t block_sectors, uint32_t block_count);

  // Bulk transfers of whole sectors, with any buffer address, in as few device calls as possible.
  // They agree with cached blocks but add none. A failed write is kWrite. A read is false where
  // the user passed over some of the sectors that it read from the medium, which gave zeros.
  bool ReadSectors(uint64_t first_sector, ByteSpan buffer);
  void WriteSectors(uint64_t first_sector, ConstByteSpan data);
  // For work beside a walk that reads a record from its own sectors, where a read of the block
  // around them failed: they are read, asking nothing, once the walk has asked the user about a
  // place of the block, unless a read of them alone failed. Else kRead.
  void ReadSectorsOfAskedBlock(uint64_t first_sector, ByteSpan buffer, uint64_t block_sector,
                               uint32_t block_sectors);
  // Hands a read of the sectors over to another thread (see SimpleDisk::HandOverRead). Empty where
  // the cache holds a change of some of them that the medium does not have yet, or the device
  // declines. A read that fails there is made again with ReadSectors.
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t sector_count);

  // For freed sectors: forgets, unwritten, the unheld blocks that lie wholly inside the range.
  void DiscardBlocks(uint64_t first_sector, uint64_t sector_count);

  // Finds out, once, whether the volume can be written: kReadOnly when its medium is protected
  // against writing, kWrite when the medium fails the write. Every change does this anyway: call
  // it to fail before any state outside the cache has changed.
  void PrepareBlockWrite(uint64_t probe_sector);
  // Runs `hook` on the next change, once that has found the volume writable and before anything
  // has been changed, until a run of it succeeds. It may change and flush the cache; what it
  // throws refuses that change.
  void SetBeforeFirstChange(std::function<void()> hook) { before_first_change_ = std::move(hook); }
  // Before the next write of anything, the sector is written as the cache then holds it, at each
  // copy where it is mirrored: for a mark that must reach the medium ahead of all else. It must be
  // cached and changed until then. Empty: no such write. The device is not made to store it at
  // once, as a sync that fails would be asked about once more: a device that reorders what it
  // has cached may still store a later write first.
  void WriteFirst(std::optional<uint64_t> sector) { write_first_ = sector; }
  // From now on every change is kReadOnly, caused by `reason`: the volume's refusal as a whole.
  void SetReadOnly(ErrorRef reason) {
    read_only_ = true;
    read_only_reason_ = std::move(reason);
  }

  // Whatever is written back in the range is written at each of the `copies`, which are first
  // sectors, in place of where it is cached.
  void SetMirrors(uint64_t first_sector, uint64_t sector_count, std::vector<uint64_t> copies);

  // Another place of the volume whose bytes a block reads as, with `head` over its first bytes:
  // the newest copy of the block in a log that the volume waits to replay.
  struct StandIn {
    uint64_t first_sector = 0;
    Bytes head;
  };
  // From now on every read of a block of `block_sectors` sectors that begins at a key of
  // `stand_ins` gives its stand-in's bytes, so that the volume reads as the replay of its log
  // would leave it, and the medium is never changed for it. What the cache holds was read without
  // them and is forgotten; none of it may be held or changed. For a read-only volume.
  void SetStandIns(uint32_t block_sectors, std::map<uint64_t, StandIn> stand_ins);

  // From now on the write-back tells content from structures. Content is a file's data and any
  // block fetched zeroed, which nothing on the medium points at before it has been written; every
  // other change is a structure, which may point at content. Structures are written only while no
  // content is left unwritten, after the content that a write-back writes, and never again once
  // one of them has failed: the medium then keeps what a sound write-back left, or at worst a part
  // of the structures, which point at nothing unwritten. A block of content that cannot be written
  // holds them back until it is written or discarded.
  void WriteStructuresLast() { structures_last_ = true; }
  // From now on one write-back writes every dirty block by its order, each order in the order of
  // the sectors; a file's data goes as kNames, and a change that names no order outside every
  // OrderScope as `otherwise`. A block that is changed under several orders before it is written
  // goes with the earliest. Unlike WriteStructuresLast, nothing waits for content that could not
  // be written, and a write-back is one pass over the blocks: a put-back finds none written twice
  // since the last flush.
  void OrderStructures(StructureOrder otherwise) {
    ordered_ = true;
    current_order_ = otherwise;
  }
  // The order of the changes that name none, until the scope ends.
  class OrderScope {
   public:
    OrderScope(BlockCache& cache, StructureOrder order)
        : cache_(cache), outer_(std::exchange(cache.current_order_, order)) {}
    OrderScope(const OrderScope&) = delete;
    OrderScope& operator=(const OrderScope&) = delete;
    ~OrderScope() { cache_.current_order_ = outer_; }

   private:
    BlockCache& cache_;
    const StructureOrder outer_;
  };

  // While one lives, no fetch writes back what waits: for a change that stores what points at
  // blocks before it stores those blocks, which one write-back then stores in order. The dirty
  // blocks may pass their share of the budget meanwhile.
  class WriteBackHold {
   public:
    explicit WriteBackHold(BlockCache& cache) : cache_(cache) { ++cache.write_back_holds_; }
    WriteBackHold(const WriteBackHold&) = delete;
    WriteBackHold& operator=(const WriteBackHold&) = delete;
    ~WriteBackHold() { --cache_.write_back_holds_; }

   private:
    BlockCache& cache_;
  };

  // From now on a failed write of the volume's structures leaves them on the medium as the last
  // flush that left nothing unwritten stored them. The medium's bytes of each structure changed
  // since that flush are kept; when a write of structures fails they are written back, which also
  // mends a block that a device's sector-by-sector retry left half written, and nothing more is
  // written to the volume. Files' data is not kept: what was written of it since that flush stays,
  // also in clusters that a file put back had given up on the way. Past kLargestPutBack of kept
  // bytes, which such a flush frees again, a failure puts back nothing.
  void PutBackOnFailure() { put_back_ = true; }
  static constexpr size_t kLargestPutBack = 16 * kMiB;

  // Writes every dirty block, neighbours in one device call, and makes the device store them.
  // Returns write_error().
  ErrorRef Flush();
  // Writes the dirty blocks of one file's data now, neighbours in one device call, and answers the
  // first failure to write any of them since they were changed. A failure is the caller's to tell:
  // it is not kept as the volume's write error, and the blocks stay dirty until they are written,
  // discarded with the space that they lie in, or met by Flush. The device is not made to store
  // them.
  ErrorRef WriteOutData(uint64_t owner);

  // The first failure to store something that a caller took for done. It is never forgotten.
  const ErrorRef& write_error() const { return write_error_; }
  void KeepWriteError(const ErrorRef& error);
  bool modified() const { return modified_; }
  // How many flushes have left nothing unwritten and no write error. Space that the volume's
  // structures gave up is free for new data once this has moved on since: until then a failed
  // write-back may leave, or put back, a structure on the medium that still names it.
  uint64_t settled_flushes() const { return settled_flushes_; }
  // How many write-backs have written something, flushes or not: what was changed before one of
  // them may be on the medium since, though the cache has not settled.
  uint64_t write_backs() const { return write_backs_; }
  // Whether some block was changed or written; finding out that the volume can be written is not.
  bool changed() const { return changed_; }
  // While set, the device is not asked to read: a read goes only where the device hands it over
  // and fails, kRead, where it fails there. For work done ahead of its turn, which must leave
  // every failure, and every question about one, to the reads made in their turn.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }
  // Whether a read that fails now on this thread stays failed: work done ahead, and reads that ask
  // nothing, leave the place to the read in its turn, which asks about it; a survey has no such
  // turn after it.
  bool FailedReadsAreFinal() const {
    return !quiet_ && (!Fdisk::UnaskedReads::Active() || Fdisk::SurveyReads::Active());
  }
  // For where an operation begins, and for a Retry, in every cache: the places whose reads have
  // failed are read and asked about again, as the user may have mended the medium since.
  static void ForgetFailedReads();
  // How often ForgetFailedReads has been called: what an earlier operation made of the zeros of a
  // Skip is not the next one's.
  static uint64_t forgets();
  // How many reads of this cache have given zeros of a Skip in place of sectors.
  uint64_t passed_over() const { return passed_over_; }
  // How many reads of the device have failed: what a driver made of their failure is not the next
  // operation's, nor a Retry's, either.
  uint64_t failed_reads() const { return failed_reads_; }
  // Whether the sectors reach into a place where a read of this cache failed, or gave zeros of a
  // Skip, since the volume last changed: a reader that can read them in smaller pieces does so
  // rather than fail there again.
  bool ReadFailedAt(uint64_t first_sector, uint64_t sector_count);
  // Whether the sectors reach into a place whose read failed, or gave zeros of a Skip, in a read
  // that asked about it since then: the user passed it over, or the device, as an archive, has
  // nothing more to give. Until a Retry or the next operation, what the place held is lost to the
  // run.
  bool PassedOverAt(uint64_t first_sector, uint64_t sector_count);
  // Moves on with every change of a block and every write of sectors: what was read of the volume
  // before it moved on may no longer be what the volume holds.
  uint64_t changes() const { return changes_; }
  // Whether every change of the volume's own blocks, anything but files' data, is on the medium:
  // a failed write may have held some of them back.
  bool VolumeBlocksWritten() const;

 private:
  friend class BlockRef;
  using BlockMap = std::map<uint64_t, CacheBlock>;

  size_t BytesIn(uint64_t sectors) const { return sectors * sector_size_; }
  ByteSpan BytesOf(CacheBlock& block, uint64_t first_sector, uint64_t end_sector) const;
  void CheckRange(uint64_t first_sector, uint64_t sector_count) const;
  BlockMap::iterator FirstBlockReaching(uint64_t sector);

  BlockRef Fetch(uint64_t first_sector, uint32_t sector_count, bool read);
  BlockMap::node_type NewBlock(uint32_t sector_count);
  void KeepSpare(BlockMap::node_type node);
  BlockRef AddBlock(uint64_t first_sector, BlockMap::node_type node);
  BlockRef FindCached(uint64_t first_sector, uint64_t end_sector);
  void DropOverlapping(uint64_t first_sector, uint64_t end_sector);
  BlockMap::iterator RemoveBlock(BlockMap::iterator place);
  static void EvictOverBudget();

  void MarkDirty(CacheBlock& block);
  void KeepStoredBytes(CacheBlock& block);
  void PutBack(const ErrorRef& failure);
  void SetOwner(CacheBlock& block, uint64_t owner);
  bool OwnsDirtyData(uint64_t owner) const;
  void Release(CacheBlock& block);
  void WriteBack(bool held, bool flushing);
  StructureOrder RankOf(const CacheBlock& block) const;
  bool IsStructure(const CacheBlock& block) const {
    return structures_last_ && !block.fresh && block.owner == 0;
  }
  bool HoldsUnwrittenContent() const;
  size_t RunEnd(std::span<CacheBlock* const> blocks, size_t first) const;
  ErrorRef WriteBackRun(std::span<CacheBlock* const> run);
  bool IsMirrored(uint64_t first_sector) const;
  bool ReadDevice(uint64_t first_sector, ByteSpan buffer);
  bool ReadMedium(uint64_t first_sector, ByteSpan buffer);
  bool StandInsMeet(uint64_t first_sector, uint64_t end_sector) const;
  void ReadWhole(uint64_t first_sector, ByteSpan buffer);
  FailedReads& Failed();
  ErrorRef WriteDevice(uint64_t first_sector, ConstByteSpan data);
  ErrorRef WriteAhead(uint64_t sector);

  Fdisk::SimpleDisk& device_;
  const uint64_t start_sector_;
  const uint64_t sector_count_;
  const uint32_t sector_size_;

  BlockMap blocks_;
  // The block that the last lookup found, while it is in the map: an inode table, a directory or
  // a file's last block is looked up again and again.
  CacheBlock* last_found_ = nullptr;
  // Blocks removed from the map with their bytes, for the next ones of their size: a cache that is
  // full takes in a block for each that it evicts, and would otherwise make and free both each
  // time. At most kSpareBytes of them.
  std::vector<BlockMap::node_type> spares_;
  size_t spare_bytes_ = 0;
  std::map<uint64_t, CacheBlock*> dirty_;
  size_t unheld_dirty_bytes_ = 0;
  int write_back_holds_ = 0;
  Bytes run_buffer_;

  uint64_t mirrored_first_ = 0;
  uint64_t mirrored_end_ = 0;
  std::vector<uint64_t> mirror_copies_;

  uint32_t stand_in_sectors_ = 0;
  std::map<uint64_t, StandIn> stand_ins_;

  bool structures_last_ = false;
  bool ordered_ = false;
  StructureOrder current_order_ = StructureOrder::kNames;
  bool structures_failed_ = false;
  // The medium's bytes at the last flush that left nothing unwritten, by first sector, of the
  // structures changed since.
  bool put_back_ = false;
  bool given_up_ = false;  // What was changed has been put back: nothing more is written.
  ErrorRef given_up_reason_;
  std::map<uint64_t, Bytes> stored_bytes_;
  size_t stored_bytes_size_ = 0;

  bool read_only_ = false;
  ErrorRef read_only_reason_;
  std::function<void()> before_first_change_;
  bool in_first_change_ = false;
  std::optional<uint64_t> write_first_;
  bool modified_ = false;
  bool changed_ = false;
  uint64_t changes_ = 0;
  bool quiet_ = false;
  bool in_asked_block_ = false;  // While ReadSectorsOfAskedBlock reads.
  // The last places where a read of the device failed, while `changes_` was `failed_since_` and
  // ForgetFailedReads had been called `failed_forgets_` times.
  FailedReads failed_;
  uint64_t passed_over_ = 0;
  uint64_t failed_reads_ = 0;
  // Blocks of zeros of a Skip, taken out of the map while still held by an earlier operation.
  std::vector<BlockMap::node_type> orphans_;
  uint64_t failed_since_ = 0;
  uint64_t failed_forgets_ = 0;
  bool unsynced_ = false;
  uint64_t settled_flushes_ = 0;
  uint64_t write_backs_ = 0;
  ErrorRef write_error_;
  // Failed write-backs of files' data that no WriteOutData has answered yet, by owner.
  std::map<uint64_t, ErrorRef> owner_errors_;
  std::set<std::pair<uint64_t, uint64_t>> owned_dirty_;  // Owner and first sector.
};

// The ext3 journal: a file whose first block is a superblock and whose other blocks are a circular
// log of transactions, each of the form
//
//   (descriptor, the blocks that it tags | revoke block)... | commit block
//
// All of its fields are big-endian.
#pragma once

#include <vector>

#include "files/ext2_format/journal_records.h"
#include "imaging/ext2/superblock.h"
#include "imaging/volume/block_remap_table.h"
#include "imaging/volume/block_writer.h"

namespace resizer::ext2 {

// Throws kUnfinishedTransactions, saying that the journal cannot be read.
[[noreturn]] void ThrowJournalUnreadable();

// The committed transactions of a journal, as an overlay on the volume. By default there are none.
class Journal {
 public:
  Journal() = default;
  // `blocks` are those of the journal file, in order. Throws kUnfinishedTransactions when the log
  // cannot be understood.
  Journal(const FSProcessor& volume, std::vector<uint32_t> blocks);

  // Puts the journalled copy, where there is one, over each of `blocks` in `buffer`.
  void Overlay(std::span<const uint32_t> blocks, ByteSpan buffer) const;
  bool empty() const { return map_.items().empty(); }
  // The committed transactions that the overlay holds.
  uint64_t transactions() const { return transactions_; }
  // Whether it holds a copy of `block`.
  bool Holds(uint32_t block) const;
  // Writes the journalled copies to their places and forgets them. The log stays valid.
  void Replay(FSProcessor& volume);

  // The block of the journal's superblock, when that still announces a log.
  std::optional<uint32_t> BlockToReset() const;
  // Makes that block say that the log is empty.
  void Reset(ByteSpan superblock) const;

 private:
  class LogCursor;

  AlignedBuffer Load(uint32_t index) const;
  void ReadLog(LogCursor cursor);
  bool ReadDescriptor(ConstByteSpan block, LogCursor& cursor, ext2_format::journal::CommitSum& sum);
  void ReadRevocations(ConstByteSpan block);
  void ReadCopy(uint32_t place, ByteSpan room) const;

  const FSProcessor* volume_ = nullptr;
  std::vector<uint32_t> blocks_;
  BlockRemapTable map_;  // block of the volume -> index in the journal, with kEscaped
  bool has_log_ = false;
  bool summed_ = false;  // Whether commit blocks hold the sums of their transactions.
  uint32_t next_sequence_ = 0;
  uint64_t transactions_ = 0;
};

// The blocks that a journal of `size` blocks takes, its indirect ones included.
uint32_t JournalBlockCount(uint32_t size, uint32_t pointers_per_block);

// An empty journal for a volume that is being written.
class NewJournal {
 public:
  // `blocks` are JournalBlockCount free ones, ascending. The indirect blocks take the first.
  NewJournal(const Geometry& geometry, uint32_t size, std::vector<uint32_t> blocks);

  Inode BuildJournalInode(uint32_t time) const;
  void Write(BlockWriter& writer, const Superblock::Uuid& uuid) const;

 private:
  // Fills one indirect block with the front of `blocks`.
  void WritePointers(ByteSpan room, std::span<const uint32_t> blocks) const;

  uint32_t block_bytes_;
  std::optional<uint32_t> double_indirect_;
  std::vector<uint32_t> indirect_;
  std::vector<uint32_t> data_;
};

}  // namespace resizer::ext2

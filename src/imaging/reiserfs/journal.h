// Shows a ReiserFS volume as it will be once its journal has been replayed.
#pragma once

#include "imaging/reiserfs/layout.h"
#include "imaging/volume/block_remap_table.h"

namespace resizer::reiserfs {

class JournalOverlay {
 public:
  // Finds the newest logged copy of every block. Writes nothing.
  JournalOverlay(FSProcessor& volume, const Layout& layout);

  // Where the newest contents of `block` are.
  uint32_t Locate(uint32_t block) const;
  void ReadBlocks(std::span<const uint32_t> blocks, ByteSpan buffer) const;
  AlignedBuffer LoadBlock(uint32_t block) const;

  // Writes the copies to their places and marks them as flushed.
  void Flush();

 private:
  struct Transaction;
  struct Start {
    uint32_t offset;
    uint32_t id;
    uint32_t mount_id;
  };

  AlignedBuffer LoadAt(uint64_t offset) const;
  std::optional<Transaction> LoadTransaction(uint32_t offset, uint32_t lowest_mount_id);
  std::optional<Start> FindOldestTransaction();
  void Replay(const Start& start);

  FSProcessor& volume_;
  Layout layout_;
  JournalHeader header_;  // as it will be after the replay
  uint32_t highest_id_ = UINT32_MAX;
  BlockRemapTable copies_;
};

}  // namespace resizer::reiserfs

// Where the blocks of a ReiserFS volume go when it is copied, and the copying itself.
//
// The window is the part of the data area that source and target have in common on one disk. Blocks
// there stay, unless a bitmap of the target needs their place. The others fill the remaining places
// of the target in their old order; with a window, none of those holds anything of the source.
#pragma once

#include "imaging/reiserfs/tree.h"
#include "imaging/volume/indexed_bit_view.h"

namespace resizer::reiserfs {

class BlockMap {
 public:
  // Block b of the source is block b + `window_shift` of the target; none for no window. Throws
  // "Resize impossible" when the blocks do not fit.
  BlockMap(const Bitmap& used, const Bitmap& pointer_blocks, const Layout& target,
           std::optional<int64_t> window_shift);
  BlockMap(const BlockMap&) = delete;
  BlockMap& operator=(const BlockMap&) = delete;

  uint32_t RemapBlock(uint32_t block) const;
  // Those that move, and those that stay but hold pointers.
  uint32_t CopiedBlocks() const { return copied_.Count(); }
  // Of the target, with its fixed blocks.
  Bitmap UsedBlocks() const;

  // Never overwrites a block that has yet to be read.
  void Copy(const JournalOverlay& volume, const FSProcessor& source, FSProcessor& target) const;

 private:
  void CopyBatch(std::vector<uint32_t>& blocks, const JournalOverlay& volume,
                 FSProcessor& target) const;

  const Bitmap& used_;
  const Bitmap& pointer_blocks_;
  Layout target_;
  int64_t shift_;
  Bitmap moved_;
  Bitmap copied_;
  Bitmap reserved_;  // of the target: its fixed blocks and those that stay
  IndexedBitView moved_view_;
  IndexedBitView reserved_view_;
};

}  // namespace resizer::reiserfs

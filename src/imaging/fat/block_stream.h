// A tree as a target sees it: all files and directories end to end, each padded to whole target
// clusters. A block is one such cluster's worth, so the blocks of a file have consecutive numbers
// whatever the source's cluster size and fragmentation.
#pragma once

#include <algorithm>

#include "imaging/fat/layout.h"
#include "imaging/fat/tree.h"

namespace resizer::fat {

class BlockStream {
 public:
  // An extent of a file, and where in the stream it begins.
  struct Piece : Extent {
    uint64_t position;
    bool ends_file;
  };

  struct BlockRange {
    uint32_t first;
    uint32_t end;
  };

  // A fixed root directory gets no blocks. `tree` must outlive the stream.
  BlockStream(const Tree& tree, const Layout& target);

  const Tree& tree() const { return tree_; }
  uint32_t GetBlockCount() const { return first_blocks_.back(); }
  BlockRange BlocksOf(uint32_t node) const {
    return {first_blocks_[node], first_blocks_[node + 1]};
  }
  uint32_t NodeOf(uint32_t block) const;

  // Of all files, in stream order. Directories have none: they are rebuilt from memory.
  const std::vector<Piece>& pieces() const { return pieces_; }
  BlockRange BlocksStartingIn(const Piece& piece) const;
  // Those that have all their data there, and so could stay where they are.
  BlockRange BlocksWithin(const Piece& piece) const;
  // For a block that starts in `piece`.
  uint64_t DeviceSectorOf(const Piece& piece, uint32_t block) const;

  // Calls `visit(extent, offset)` for the data of `blocks`; `offset` is in sectors from their
  // start.
  template <typename Visitor>
  void ForEachExtent(BlockRange blocks, Visitor&& visit) const {
    const uint64_t begin = uint64_t{blocks.first} * block_sectors_;
    const uint64_t end = uint64_t{blocks.end} * block_sectors_;
    const auto end_of = [](const Piece& piece) { return piece.position + piece.count; };
    for (auto piece = std::ranges::upper_bound(pieces_, begin, {}, end_of);
         piece != pieces_.end() && piece->position < end; ++piece) {
      const uint64_t from = std::max(begin, piece->position);
      const uint32_t sector = piece->sector + (from - piece->position);
      const uint32_t count = std::min(end, end_of(*piece)) - from;
      visit(Extent{piece->volume, sector, count}, from - begin);
    }
  }

 private:
  const Tree& tree_;
  uint32_t block_sectors_;
  std::vector<uint32_t> first_blocks_;  // by node, then the block count
  std::vector<Piece> pieces_;
};

}  // namespace resizer::fat

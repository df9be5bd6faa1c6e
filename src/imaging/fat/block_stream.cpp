#include "imaging/fat/block_stream.h"

#include "runtime/base/arithmetic.h"

namespace resizer::fat {

BlockStream::BlockStream(const Tree& tree, const Layout& target)
    : tree_(tree), block_sectors_(target.cluster_sectors) {
  uint64_t position = 0;
  for (const Tree::Node& node : tree.nodes) {
    first_blocks_.push_back(position / block_sectors_);
    if (&node == &tree.nodes[Tree::kRoot]) {
      const size_t with_label = node.entries.size() + 1;
      if (target.is_fat32) position += DivideRoundingUp(with_label, kEntriesPerSector);
    } else if (node.is_directory) {
      position += DivideRoundingUp(node.entries.size(), kEntriesPerSector);
    } else {
      for (const Extent& extent : node.extents) {
        pieces_.push_back({extent, position, &extent == &node.extents.back()});
        position += extent.count;
      }
    }
    position = RoundUp(position, block_sectors_);
  }
  first_blocks_.push_back(position / block_sectors_);
}

uint32_t BlockStream::NodeOf(uint32_t block) const {
  return std::ranges::upper_bound(first_blocks_, block) - first_blocks_.begin() - 1;
}

BlockStream::BlockRange BlockStream::BlocksStartingIn(const Piece& piece) const {
  return {static_cast<uint32_t>(DivideRoundingUp(piece.position, block_sectors_)),
          static_cast<uint32_t>(DivideRoundingUp(piece.position + piece.count, block_sectors_))};
}

BlockStream::BlockRange BlockStream::BlocksWithin(const Piece& piece) const {
  BlockRange blocks = BlocksStartingIn(piece);
  const bool last_goes_on =
      !piece.ends_file && (piece.position + piece.count) % block_sectors_ != 0;
  if (last_goes_on && blocks.end > blocks.first) --blocks.end;
  return blocks;
}

uint64_t BlockStream::DeviceSectorOf(const Piece& piece, uint32_t block) const {
  return piece.DeviceSector() + (uint64_t{block} * block_sectors_ - piece.position);
}

}  // namespace resizer::fat

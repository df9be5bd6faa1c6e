/*
 * Gives each used block of a ReiserFS volume its place on the target, and copies those that move
 * or hold pointers. The constructor settles which blocks stay; the others go, by their rank, to
 * the target's places that are not reserved. RemapBlock, UsedBlocks and Copy all rest on that one
 * decision. The bitmaps passed in are held by reference and must outlive the map unchanged.
 */
#include "imaging/reiserfs/block_map.h"

#include "imaging/volume/runs.h"

namespace resizer::reiserfs {

BlockMap::BlockMap(const Bitmap& used, const Bitmap& pointer_blocks, const Layout& target,
                   std::optional<int64_t> window_shift)
    : used_(used),
      pointer_blocks_(pointer_blocks),
      target_(target),
      shift_(window_shift.value_or(0)),
      moved_(used),
      reserved_(target.FixedBlocks()) {
  if (used.Count() + reserved_.Count() > target.blocks) Throw(ErrorCode::kResizeImpossible);
  if (window_shift) {
    ForEachSetBit(used, [&](uint32_t block) {
      const int64_t place = block + shift_;
      // Such a block keeps its bit in `moved_`, and so gets a free place as if there were no
      // window.
      if (place < 0 || place >= target.blocks || reserved_.Test(place)) return;
      reserved_.SetBit(place);
      moved_.SetBit(block, false);
    });
  }
  copied_ = moved_;
  // A pointer block that stays is written again too, since the blocks it points to may have moved.
  copied_ |= pointer_blocks;
  moved_view_.Build(moved_);
  reserved_view_.Build(reserved_);
}

uint32_t BlockMap::RemapBlock(uint32_t block) const {
  if (block >= used_.size()) ThrowInternal("invalid block in ReiserFSProcessor::RemapBlock");
  if (!used_.Test(block)) ThrowInternal("free block in ReiserFSProcessor::RemapBlock");
  if (!moved_.Test(block)) return block + shift_;
  // With blocks 3, 5 and 9 moving and places 0, 1 and 4 reserved, block 9 has two before it and
  // takes the third clear place, 5.
  return reserved_view_.FindNthClear(moved_view_.Count(0, block));
}

Bitmap BlockMap::UsedBlocks() const {
  Bitmap used = reserved_;
  if (const uint64_t moved = moved_view_.Count(); moved != 0) {
    used.SetRange(0, reserved_view_.FindNthClear(moved - 1) + 1);
  }
  return used;
}

// Blocks keep their order, so those that move up are safe from the highest down, and after them the
// others from the lowest up.
void BlockMap::Copy(const JournalOverlay& volume, const FSProcessor& source,
                    FSProcessor& target) const {
  const bool overlap = target.Overlaps(source);
  const auto moves_up = [&](uint64_t block) {
    return overlap && target.start_sector() + uint64_t{RemapBlock(block)} * target.block_size() >
                          source.start_sector() + block * source.block_size();
  };
  std::vector<uint32_t> batch;
  const auto add = [&](uint32_t block) {
    batch.push_back(block);
    if (batch.size() == target_.batch_blocks()) CopyBatch(batch, volume, target);
  };
  for (uint64_t block = copied_.size(); block-- > 0;) {
    if (copied_.Test(block) && moves_up(block)) add(block);
  }
  ForEachSetBit(copied_, [&](uint32_t block) {
    if (!moves_up(block)) add(block);
  });
  CopyBatch(batch, volume, target);
}

void BlockMap::CopyBatch(std::vector<uint32_t>& blocks, const JournalOverlay& volume,
                         FSProcessor& target) const {
  const size_t size = target_.block_bytes;
  // The first pass adds blocks from the highest down. Their order within a batch is free, as the
  // whole batch is read before any of it is written.
  std::ranges::sort(blocks);
  AlignedBuffer buffer(blocks.size() * size);
  volume.ReadBlocks(blocks, buffer);
  for (size_t index = 0; index < blocks.size(); ++index) {
    if (pointer_blocks_.Test(blocks[index])) {
      RewritePointers(buffer.span().subspan(index * size, size),
                      [this](uint32_t block) { return RemapBlock(block); });
    }
    // The source's number is needed for the pointer test above, so it is replaced last.
    blocks[index] = RemapBlock(blocks[index]);
  }
  target.WriteBlockList(blocks, buffer);
  blocks.clear();
}

}  // namespace resizer::reiserfs

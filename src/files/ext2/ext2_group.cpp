/*
 * Hands out and takes back the blocks and inodes of one block group, working on bitmaps held in
 * memory. The constructor refuses a descriptor whose tables lie outside the group; each bitmap is
 * loaded and checked when first needed. Allocating and freeing change a bitmap together with the
 * counts in this object's descriptor copy and in the shared superblock. Blocks freed with a hold
 * stay marked until ReleaseHeld clears them. The cached bitmap blocks see none of this until
 * WriteBitmaps copies the bitmaps over.
 */
#include "files/ext2/ext2_group.h"

#include "files/ext2/ext2_super.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_error.h"

namespace parter_ext2 {
namespace {

constexpr uint32_t kNearGoal = 64;

}  // namespace

ext2Group::ext2Group(ext2Super& super, uint32_t index, const GroupDescriptor& descriptor)
    : super_(&super), descriptor_(descriptor) {
  const Superblock& volume = super.superblock();
  first_block_ = volume.first_data_block + index * volume.blocks_per_group;
  // The last group may be shorter. With 20000 blocks, first data block 1 and 8192 blocks a group,
  // group 2 begins at 16385 and has 3615 blocks.
  block_count_ = std::min<uint32_t>(volume.blocks_per_group, volume.blocks - first_block_);
  // Inode numbers start at 1, so bit 0 of group 0 stands for inode 1.
  first_inode_ = index * volume.inodes_per_group + 1;
  inode_count_ = volume.inodes_per_group;

  // Tables outside their group would have changes land on the blocks of others. The checker
  // refuses such a volume as well.
  const uint64_t table_blocks =
      DivideRoundingUp(uint64_t{inode_count_} * volume.inode_size, super.block_size());
  // The comparison comes first because the unsigned subtraction would wrap for a block before the
  // group.
  const auto inside = [this](uint32_t first, uint64_t count) {
    return first >= first_block_ && RangeFits(first - first_block_, count, block_count_);
  };
  if (!inside(descriptor.block_bitmap, 1) || !inside(descriptor.inode_bitmap, 1) ||
      !inside(descriptor.inode_table, table_blocks)) {
    ThrowDamagedData();
  }
}

Bitmap ext2Group::LoadBitmap(uint32_t block) {
  if (block < first_block_ || block >= end_block()) ThrowDamagedData();
  const BlockRef read = super_->ReadBlock(block);
  // Zeros in place of sectors passed over at a Skip, or kept so by an image, would free every
  // block or inode that they stand for: such a bitmap is one that could not be read, and a search
  // for lost inodes reads the group's table instead, as the checker does.
  if (read.passed_over()) throw Common::Error(FileError::kRead);
  // One bit for each bit of the block, which can be more than the group has blocks or inodes.
  // Searches must therefore pass the group's own count as their end, or they would hand out
  // padding.
  Bitmap bitmap(super_->block_size() * 8);
  bitmap.LoadBytes(0, read.bytes());
  return bitmap;
}

Bitmap& ext2Group::BlockBitmap() {
  if (!block_bitmap_.empty()) return block_bitmap_;
  Bitmap bitmap = LoadBitmap(descriptor_.block_bitmap);

  // A bitmap that offers the group's own tables would have them overwritten with file data.
  const auto in_use = [&](uint32_t first, uint32_t count) {
    const uint64_t bit = uint64_t{first} - first_block_;
    return first >= first_block_ && bitmap.Count(bit, bit + count) == count;
  };
  const uint32_t table_blocks =
      DivideRoundingUp(inode_count_ * super_->superblock().inode_size, super_->block_size());
  if (!in_use(descriptor_.block_bitmap, 1) || !in_use(descriptor_.inode_bitmap, 1) ||
      !in_use(descriptor_.inode_table, table_blocks)) {
    ThrowDamagedData();
  }
  // So would one that offers the superblock and the descriptors, and the room kept behind them.
  const Superblock& volume = super_->superblock();
  // True for the first group alone, where the superblock's block is followed by the descriptors.
  if (first_block_ == volume.first_data_block) {
    const uint32_t groups =
        DivideRoundingUp(volume.blocks - volume.first_data_block, volume.blocks_per_group.value());
    // With 32-byte descriptors and 1 KiB blocks, 100 groups need 3200 bytes, so four blocks, and
    // `head` is 5 before any reserved blocks.
    uint64_t head = 1 + DivideRoundingUp(uint64_t{groups} * sizeof(GroupDescriptor),
                                         uint64_t{super_->block_size()});
    if (volume.compatible_features & compatible::kResizeInode) {
      head += volume.reserved_descriptor_blocks;
    }
    if (head > block_count_ || !in_use(first_block_, static_cast<uint32_t>(head)))
      ThrowDamagedData();
  }
  // Kept only once every check has passed. After a throw the member is still empty, so the next
  // call loads and checks again instead of using a refused bitmap.
  return block_bitmap_ = std::move(bitmap);
}

Bitmap& ext2Group::InodeBitmap() {
  if (inode_bitmap_.empty()) inode_bitmap_ = LoadBitmap(descriptor_.inode_bitmap);
  return inode_bitmap_;
}

// The goal or a block close behind it; else the start of a long free run; else any block.
uint64_t ext2Group::FindFreeBlock(uint32_t goal) {
  const Bitmap& bitmap = BlockBitmap();
  // `goal` counts from the group's start. The near window ends at the next multiple of 64: goal 70
  // searches 70 to 127, while goal 128 tries just itself, as the `goal + 1` keeps the window from
  // being empty.
  const uint32_t near_end = std::min(std::max(RoundUp(goal, kNearGoal), goal + 1), block_count_);
  if (const uint64_t near = bitmap.FindNthClear(goal, 0, near_end); near != Bitmap::kNotFound) {
    return near;
  }
  // Whole bytes only: of 3615 blocks, the last seven are left to the fallback search, which covers
  // the group from its start.
  const ConstByteSpan bytes = bitmap.bytes().first(block_count_ / 8);
  const auto free_byte = std::find(bytes.begin() + goal / 8, bytes.end(), 0);
  if (free_byte == bytes.end()) return bitmap.FindNthClear(0, 0, block_count_);

  // A zero byte is eight free blocks, but the run may begin earlier. If byte 5 is zero and bits 37
  // to 39 are clear too, the start moves from 40 back to 37.
  uint64_t start = (free_byte - bytes.begin()) * 8;
  while (start > 0 && !bitmap.Test(start - 1)) --start;
  return start;
}

// The first block of `place` from the free block `start` on, where the free run reaches it and
// `wanted` blocks beyond; else `start`.
uint64_t ext2Group::MoveToPlace(uint64_t start, uint32_t wanted, GridPlace place) {
  // With step 16, residue 3 and a start at block 8200, which is 8 past a multiple, the skip is (3
  // + 16 - 8) % 16 = 11, giving block 8211. Adding the step keeps the unsigned difference from
  // wrapping; the step must not be 0.
  const uint64_t skip =
      (place.residue + place.step - (first_block_ + start) % place.step) % place.step;
  const uint64_t end = start + skip + wanted;
  if (skip == 0 || end > block_count_) return start;
  return block_bitmap_.FindNthSet(start, 0, end) == Bitmap::kNotFound ? start + skip : start;
}

BlockRun ext2Group::AllocateBlocks(uint32_t wanted, uint32_t goal, std::optional<GridPlace> place) {
  Superblock& volume = super_->ChangeSuperblock();
  // Capping by both counts keeps the subtractions below from wrapping.
  wanted = std::min<uint32_t>({wanted, volume.free_blocks, descriptor_.free_blocks});
  uint64_t start =
      FindFreeBlock(goal >= first_block_ && goal < end_block() ? goal - first_block_ : 0);
  if (wanted == 0 || start == Bitmap::kNotFound) return {};
  if (place) start = MoveToPlace(start, wanted, *place);

  const uint64_t limit = std::min<uint64_t>(start + wanted, block_count_);
  // The run stops at the first block in use: from 100 with 8 wanted and 105 taken, it has 5
  // blocks. As `start` is free, it has at least one.
  const uint64_t end = std::min(block_bitmap_.FindNthSet(start, 0, limit), limit);
  const BlockRun run{static_cast<uint32_t>(first_block_ + start),
                     static_cast<uint32_t>(end - start)};
  block_bitmap_.SetRange(start, end);
  descriptor_.free_blocks -= run.count;
  volume.free_blocks -= run.count;
  return run;
}

void ext2Group::FreeBlocks(BlockRun run, bool hold) {
  Superblock& volume = super_->ChangeSuperblock();
  // A run that begins before the group wraps to a huge start, which the range check refuses.
  const uint32_t start = run.first - first_block_;
  // Held blocks are not yet in the free counts, so they are added here to leave room for their
  // release. They are also still set in the bitmap, so only `held_` can show that one is being
  // freed twice. Nothing changes until all of this has passed.
  if (!RangeFits(start, run.count, block_count_) ||
      !RangeFits(descriptor_.free_blocks, run.count + held_count_, block_count_) ||
      !RangeFits(volume.free_blocks, run.count + held_count_, volume.blocks) ||
      BlockBitmap().Count(start, start + run.count) != run.count ||
      (held_count_ != 0 && held_.Count(start, start + run.count) != 0)) {
    ThrowDamagedData();
  }
  if (hold) {
    if (held_.empty()) held_.Resize(block_bitmap_.size());
    held_.SetRange(start, start + run.count);
    held_count_ += run.count;
    return;
  }
  block_bitmap_.SetRange(start, start + run.count, false);
  descriptor_.free_blocks += run.count;
  volume.free_blocks += run.count;
}

void ext2Group::ReleaseHeld() {
  if (held_count_ == 0) return;
  Superblock& volume = super_->ChangeSuperblock();
  // The bitmap is used directly, since FreeBlocks has loaded it before anything can be held.
  for (uint64_t bit = held_.NextSet(0); bit < held_.size();) {
    const uint64_t end = held_.NextClear(bit);
    block_bitmap_.SetRange(bit, end, false);
    bit = held_.NextSet(end);
  }
  descriptor_.free_blocks += held_count_;
  volume.free_blocks += held_count_;
  held_ = {};
  held_count_ = 0;
}

std::optional<uint32_t> ext2Group::AllocateInode(bool directory) {
  Superblock& volume = super_->ChangeSuperblock();
  if (descriptor_.free_inodes == 0 || volume.free_inodes == 0) return std::nullopt;
  uint64_t index = InodeBitmap().FindNthClear(0, 0, inode_count_);
  bool passed_over = false;
  // A slot stored as free that a damaged folder's entry holds open stays with that object: a new
  // inode there would take its place in memory and its blocks on the medium.
  while (index != Bitmap::kNotFound && super_->HoldsInode(first_inode_ + index)) {
    passed_over = true;
    index = InodeBitmap().FindNthClear(index + 1, 0, inode_count_);
  }
  if (index == Bitmap::kNotFound) {
    // The bitmap has no free slot despite the count, so the count is zeroed and later calls return
    // early. Slots that were merely passed over are still free, and the count stays.
    if (!passed_over) descriptor_.free_inodes = 0;
    return std::nullopt;
  }
  // The lowest free slot is taken, so a reserved number turning up here means that the bitmap
  // wrongly shows it as free.
  if (first_inode_ + index <= volume.ReservedInodes()) ThrowDamagedData();

  inode_bitmap_.SetBit(index);
  --descriptor_.free_inodes;
  --volume.free_inodes;
  if (directory) ++descriptor_.directories;
  // Clamped because the field has 8 bits: a file made at 0 would otherwise wrap it to 255. Files
  // therefore build up no credit, and a directory made after ten files still brings it to 1.
  placement_debt_ = std::clamp(placement_debt_ + (directory ? 1 : -1), 0, UINT8_MAX);
  return first_inode_ + index;
}

void ext2Group::FreeInode(uint32_t number, bool directory) {
  Superblock& volume = super_->ChangeSuperblock();
  const uint32_t index = number - first_inode_;
  if (index >= inode_count_ || !InodeBitmap().Test(index) ||
      descriptor_.free_inodes >= inode_count_ || volume.free_inodes >= volume.inodes) {
    ThrowDamagedData();
  }
  inode_bitmap_.SetBit(index, false);
  ++descriptor_.free_inodes;
  ++volume.free_inodes;
  if (directory && descriptor_.directories != 0) --descriptor_.directories;
}

void ext2Group::VerifyCounts() {
  // Held blocks count as taken on both sides, so they do not upset the comparison.
  if (descriptor_.free_blocks != block_count_ - BlockBitmap().Count(0, block_count_) ||
      descriptor_.free_inodes != inode_count_ - InodeBitmap().Count(0, inode_count_)) {
    ThrowDamagedData();
  }
}

bool ext2Group::TakeBackUnused(const Bitmap& blocks, const Bitmap& inodes, uint32_t directories) {
  // Both are read before either changes.
  Bitmap& block_bits = BlockBitmap();
  Bitmap& inode_bits = InodeBitmap();
  bool changed = false;
  for (uint64_t bit = block_bits.NextSet(0); bit < block_count_;
       bit = block_bits.NextSet(bit + 1)) {
    // Bits are only ever cleared: a block that the records use but the bitmap shows as free is not
    // marked here.
    if (!blocks.Test(first_block_ + bit)) {
      block_bits.SetBit(bit, false);
      changed = true;
    }
  }
  for (uint64_t bit = inode_bits.NextSet(0); bit < inode_count_;
       bit = inode_bits.NextSet(bit + 1)) {
    // With 2048 inodes a group, bit 0 of group 1 is inode 2049, at place 2048 in `inodes`.
    if (!inodes.Test(first_inode_ - 1 + bit)) {
      inode_bits.SetBit(bit, false);
      changed = true;
    }
  }
  const uint32_t free_blocks = block_count_ - block_bits.Count(0, block_count_);
  const uint32_t free_inodes = inode_count_ - inode_bits.Count(0, inode_count_);
  if (descriptor_.free_blocks != free_blocks || descriptor_.free_inodes != free_inodes ||
      descriptor_.directories != directories) {
    // Only the group's own counts are set; the superblock's totals are left as they were.
    descriptor_.free_blocks = free_blocks;
    descriptor_.free_inodes = free_inodes;
    descriptor_.directories = directories;
    changed = true;
  }
  return changed;
}

bool ext2Group::BlocksMarked(uint32_t first, uint32_t count) {
  const uint64_t bit = uint64_t{first} - first_block_;
  return first >= first_block_ && RangeFits(bit, count, block_count_) &&
         BlockBitmap().Count(bit, bit + count) == count;
}

void ext2Group::WriteBitmaps() {
  const auto write = [this](const Bitmap& bitmap, uint32_t block) {
    // A bitmap that was never loaded cannot have changed.
    if (bitmap.empty()) return;
    const BlockRef stored = super_->ReadBlock(block);
    // Comparing first leaves the cached block unmodified where the bitmap is the same.
    if (!std::ranges::equal(bitmap.bytes(), stored.bytes())) {
      std::ranges::copy(bitmap.bytes(), stored.Modify(StructureOrder::kSpaceMaps).begin());
    }
  };
  write(block_bitmap_, descriptor_.block_bitmap);
  write(inode_bitmap_, descriptor_.inode_bitmap);
}

}  // namespace parter_ext2

// Decides where on the volume new blocks and inodes go. A full volume is kDiskFull.
#pragma once

#include "files/ext2/ext2_super.h"

namespace parter_ext2 {

// Large writes reach the device in transfers of this size from the start of a file on. Where a
// file's blocks lie off this grid of the device, or a block of another kind breaks their run, a
// transfer straddles two steps of it, which costs the device more: a host file takes such writes
// into its cache in smaller pieces, and a disk of larger physical sectors must read around them.
inline constexpr uint32_t kGridBytes = 32 * kKiB;

// Where block `logical` of a file had best lie for its transfers to fall on the grid; none where no
// block of the volume begins on it, or where one block is a whole step.
std::optional<GridPlace> GridPlaceOf(const ext2Super& super, uint64_t logical);

// Between one and `wanted` adjacent blocks, from `goal` on if possible, and at `place` where the
// free run allows. Where only held blocks are left, the volume is written out to free them.
BlockRun AllocateBlocks(ext2Super& super, uint32_t goal, uint32_t wanted,
                        std::optional<GridPlace> place = {});
// For blocks that nothing stored names.
void FreeBlocks(ext2Super& super, BlockRun run);
// For blocks that the stored record of `inode` may still name: they are held (see
// ext2Super::HoldFreed).
void FreeNamedBlocks(ext2Super& super, BlockRun run, uint32_t inode);

// An inode that takes its owner and flags from `parent`. It has no links yet, so it is deleted
// again unless it is entered into a directory.
InodeRef NewInode(ext2Super& super, const ext2InodeImpl& parent, FileType type);

}  // namespace parter_ext2

// Decides where on the volume new blocks and inodes go. A full volume is kDiskFull.
#pragma once

#include "files/ext2/ext2_super.h"

namespace parter_ext2 {

// Between one and `wanted` adjacent blocks, from `goal` on if possible.
BlockRun AllocateBlocks(ext2Super& super, uint32_t goal, uint32_t wanted);
void FreeBlocks(ext2Super& super, BlockRun run);

// An inode that takes its owner and flags from `parent`. It has no links yet, so it is deleted
// again unless it is entered into a directory.
InodeRef NewInode(ext2Super& super, const ext2InodeImpl& parent, FileType type);

}  // namespace parter_ext2

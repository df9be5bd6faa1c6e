// The used blocks of a ReiserFS volume, and the walk over its tree that accounts for them.
#pragma once

#include "imaging/reiserfs/journal.h"
#include "imaging/volume/errors.h"

namespace resizer {
using CorruptNodeError = FixedError<ErrorCode::kNodeCorrupted>;
}

namespace resizer::reiserfs {

struct Counters {
  uint32_t files = 0;
  uint32_t directories = 0;
  uint64_t file_bytes = 0;
  uint32_t hard_links = 0;  // of regular files, beyond the first
  uint32_t symbolic_links = 0;
  uint32_t block_devices = 0;
  uint32_t character_devices = 0;
  uint32_t sockets = 0;
  uint32_t fifos = 0;
};

// Without the layout's fixed blocks.
Bitmap ReadUsedBlocks(const JournalOverlay& volume, const Layout& layout, uint32_t root);

struct Tree {
  Counters counters;
  Bitmap pointer_blocks;  // internal nodes, and leaves with indirect items
};

// Checks every node, and that the tree holds each of `used` exactly once.
Tree WalkTree(const JournalOverlay& volume, const Layout& layout, uint32_t root,
              const Bitmap& used);

// Replaces every block number in a node that has passed the walk.
void RewritePointers(ByteSpan node, const std::function<uint32_t(uint32_t)>& new_place);

}  // namespace resizer::reiserfs

// Decides, before anything is written, which target cluster each block gets and in which order the
// blocks move, so that no cluster is written while it still holds data that has not been read.
//
// A block that already lies exactly on a target cluster stays. The others are read in batches, in
// the order in which they lie on the disk, and each is written to the next cluster that is free.
// Where the clusters that hold nothing of the source take them all, that is where they go, and the
// source stays whole until the copy's tables are written. Otherwise reading also frees the
// clusters under the blocks read, and a block for which none is free yet waits in the buffer.
#pragma once

#include "imaging/fat/block_stream.h"

namespace resizer::fat {

struct CopyPlan {
  // Read the moving blocks up to `read_end`, then write them up to `write_end`.
  struct Batch {
    uint32_t read_end;
    uint32_t write_end;
  };

  NumberArray remap;  // the target cluster of each block
  Bitmap bad_clusters;
  NumberArray moving_blocks;
  std::vector<Batch> batches;
  uint32_t buffer_blocks = 0;  // the most that are read but not yet written at any time
};

// Throws when bad clusters leave too little room or too much would have to wait in memory. With
// `copy_on_write`, blocks go where the source has nothing if they all fit there.
CopyPlan PlanCopy(const BlockStream& stream, const FSProcessor& target, const Layout& layout,
                  bool copy_on_write);

// The layout, moved by less than a cluster if that lets more blocks of `tree` stay in place.
Layout AlignWithSource(const Layout& layout, const Tree& tree, const FSProcessor& target,
                       const Needs& needs);

}  // namespace resizer::fat

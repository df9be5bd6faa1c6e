// The two blocks that make a new ReiserFS 3.6 volume what it is.
#pragma once

#include "imaging/reiserfs/layout.h"

namespace resizer::reiserfs {

// Without the block counts, the root, the label and the UUID.
AlignedBuffer MakeSuperblock(const Layout& layout);
// A leaf with an empty root directory.
Bytes MakeRootLeaf(const Layout& layout);

}  // namespace resizer::reiserfs

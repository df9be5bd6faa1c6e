// Directory blocks as the processor reads them.
#pragma once

#include "files/ext2_format/directory_block.h"
#include "imaging/ext2/records.h"
#include "imaging/volume/errors.h"

namespace resizer::ext2 {

[[noreturn]] inline void ThrowDirectoryCorrupted() { Throw(ErrorCode::kDirectoryCorrupted); }

template <typename Visitor>
void ForEachEntry(ConstByteSpan block, Visitor&& visit) {
  WalkDirectoryBlock(block, ThrowDirectoryCorrupted, visit);
}

}  // namespace resizer::ext2

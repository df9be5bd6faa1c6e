// Writes an empty ext2 or ext3 volume.
#pragma once

#include "imaging/ext2/superblock.h"

namespace resizer::ext2 {

// The root and lost+found, of one block each.
inline constexpr uint32_t kNewDirectories = 2;

void FormatExt2(FSProcessor& target, const Blueprint& blueprint);

}  // namespace resizer::ext2

// The stored records of ext2 and ext3, and the inodes with a fixed role.
//
// Inodes are named by their index, from 0, in all of this code; directories store the index + 1.
#pragma once

#include "files/ext2_format/records.h"

namespace resizer::ext2 {

using namespace ext2_format;

inline constexpr uint32_t kBadBlocksInode = 0;
inline constexpr uint32_t kRootInode = 1;
inline constexpr uint32_t kBootLoaderInode = 4;
inline constexpr uint32_t kResizeInode = 6;
inline constexpr uint32_t kJournalInode = 7;

}  // namespace resizer::ext2

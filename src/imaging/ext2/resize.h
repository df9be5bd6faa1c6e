// Copies an ext2 volume into a new shape, which may overlap it.
//
// A data block that lies where the new volume also keeps data stays. Every other one goes, in
// order, to a data position that holds nothing of the source's but metadata. The inodes are read
// before the first write and the new metadata is written last, so nothing is overwritten unread.
// Over an overlapping source, where there is room, the copy leaves every block of the source as it
// was instead: what moves or changes goes where the source has nothing, so that a copy cut short
// leaves the source whole. A move first moves the blocks of the source's files that lie where the
// new volume has its superblocks and tables aside inside the source, which keeps it whole too.
// An inode keeps its number, unless the new volume has fewer: then it takes the lowest free one.
// A copy in place that rewrites the group tables where they lie keeps a resize inode, without
// room for growth; every other copy drops it.
#pragma once

#include "imaging/ext2/volume_scan.h"

namespace resizer::ext2 {

// Overlapping volumes must start a whole number of blocks apart. Returns the options that the
// copy gave the new volume beyond the blueprint's: the source's resize inode, which takes a block
// of data, and large files where that inode's size needs them.
uint32_t ResizeExt2(FSProcessor& source, Volume& volume, const VolumeScan& scan,
                    FSProcessor& target, const Blueprint& blueprint);

}  // namespace resizer::ext2

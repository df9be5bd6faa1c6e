// Writes the streams that a format and a resize both make from nothing: bitmaps and the empty log.
#pragma once

#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// Fills all clusters of `runlist`: with `bits`, then with `padding`.
void WriteBitmapStream(Volume& volume, const StoredRunlist& runlist, const Bitmap& bits,
                       bool padding);
// Of the same, only the sectors that hold the bits [first_bit, end_bit).
void WriteBitmapSectors(Volume& volume, const StoredRunlist& runlist, const Bitmap& bits,
                        bool padding, uint64_t first_bit, uint64_t end_bit);
// The sector of a bitmap stream that holds a bit.
constexpr uint64_t BitmapSectorOf(uint64_t bit) { return bit / 8 / kSectorSize; }

// A log of nothing but set bits makes the next system that mounts the volume start a new one.
inline void WriteEmptyLog(Volume& volume, const StoredRunlist& runlist) {
  WriteBitmapStream(volume, runlist, {}, /*padding=*/true);
}

}  // namespace resizer::ntfs

// The update sequence, which reveals a structure of which only some sectors were written. On disk
// the last word of every 512 bytes holds the sequence number, and the words that belong there lie
// in an array behind that number in the header.
#pragma once

#include "runtime/base/bytes.h"

namespace ntfs {

// Whatever the sector size of the device is.
inline constexpr uint32_t kFixupStride = 512;

// The words in the update sequence of a structure of that size.
constexpr uint16_t UpdateSequenceCount(size_t bytes) { return bytes / kFixupStride + 1; }

// Before writing: takes the next sequence number and puts it at the end of every stride. False,
// with nothing changed, when the header describes no array that fits `block`.
[[nodiscard]] bool ProtectSectors(ByteSpan block);

// After reading, or after writing to go on with the copy in memory: checks every stride and puts
// its word back. The array may not begin before `header_size`. False, with nothing changed, when
// the structure is damaged.
[[nodiscard]] bool UnprotectSectors(ByteSpan block, size_t header_size);

}  // namespace ntfs

// The update sequence, which reveals a structure of which only some sectors were written. On disk
// the last word of every 512 bytes holds the sequence number, and the words that belong there lie
// in an array behind that number in the header.
#pragma once

#include <optional>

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

// The same by the array that stands at `place` with the length that the structure's size gives,
// whatever the header says of them: for a header whose fields are wrong where every stride still
// ends in the number that that array begins with. False, with nothing changed, otherwise.
[[nodiscard]] bool UnprotectSectorsAt(ByteSpan block, size_t place);

// How a file record whose header describes its update sequence wrongly was read: by the array in
// one of the places where NTFS puts it, with the length that the record's size gives.
struct MisplacedSequence {
  size_t place = 0;
  bool offset_wrong = false;
  bool count_wrong = false;
};

// For the base record of a user's file (not a folder's, nor the system's) whose update sequence
// fails by the header alone: undoes it by the array behind the header, or where the older header
// puts it, as UnprotectSectorsAt does. A header that does not agree with the sectors is damaged
// where the sectors themselves all end in the number that the array holds first. Nothing, with
// nothing changed, where neither place does, or the record is no such file's.
std::optional<MisplacedSequence> UnprotectFileRecordByUsualPlace(uint32_t number, ByteSpan record);

}  // namespace ntfs

#include "files/fat/written_volume.h"

#include "files/fat/fat_names.h"

namespace fat {
namespace {

// The bits of the second entry that a system clears while the volume is in use or after a
// failed transfer; FAT12 has none.
constexpr uint32_t kFat16MarkBits = 0xC000;
constexpr uint32_t kFat32MarkBits = 0x0C000000;
constexpr uint32_t kFat32EntryMask = 0x0FFFFFFF;
// The values from this distance below all ones up end a chain.
constexpr uint32_t kEndDistance = 7;
constexpr uint32_t kMediaBits = 0xFF;
// Set by no writer: the "device" bit, and the one above it.
constexpr uint8_t kNeverWrittenAttributes = 0xC0;

}  // namespace

bool LeadingEntriesAsWritten(uint32_t entry_bits, uint32_t first, uint32_t second, uint8_t media) {
  const uint32_t all_ones = entry_bits == 32 ? kFat32EntryMask : (1u << entry_bits) - 1;
  const uint32_t marks = entry_bits == 32 ? kFat32MarkBits : entry_bits == 16 ? kFat16MarkBits : 0;
  first &= all_ones;
  second = (second & all_ones) | marks;
  return first == ((all_ones & ~kMediaBits) | media) && second >= all_ones - kEndDistance;
}

bool IsWrittenEntry(const DirEntry& entry) {
  return IsWrittenShortName(entry.name) && (entry.attributes & kNeverWrittenAttributes) == 0;
}

bool IsMostlyWritten(std::span<const DirEntry> block) {
  uint64_t listed = 0;
  uint64_t written = 0;
  for (const DirEntry& entry : block) {
    if (entry.IsEndMark()) break;
    if (!entry.IsListed()) continue;
    ++listed;
    if (IsWrittenEntry(entry)) ++written;
  }
  return written * 2 > listed;
}

bool MayBeEmptiedFile(const DirEntry& entry, uint64_t data_bytes) {
  return IsWrittenEntry(entry) && entry.size <= data_bytes;
}

}  // namespace fat

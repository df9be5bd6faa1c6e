// What checking and copying need to know about the entries of FAT directories.
#pragma once

#include <span>
#include <string>

#include "imaging/fat/boot_code.h"
#include "imaging/volume/partition_parameters.h"

namespace resizer::fat {

using ::fat::DirEntry;

inline bool HasName(const DirEntry& entry, std::string_view name) {
  return BytesAsText(entry.name) == name;
}
inline bool IsLongName(const DirEntry& entry) {
  return entry.attributes == ::fat::LongNameSlot::kAttributes;
}
inline bool IsLabel(const DirEntry& entry) { return entry.HasLabelBit() && !IsLongName(entry); }
inline bool IsSubdirectory(const DirEntry& entry) {
  return entry.IsDirectory() && !entry.HasLabelBit();
}

// As stored: 0 for none. Other systems use the high word for their own ends on FAT12/16.
inline uint32_t GetEntryCluster(const DirEntry& entry, bool is_fat32) {
  return (is_fat32 ? uint32_t{entry.cluster_high} << 16 : 0) | entry.cluster_low;
}

// "NAME.EXT", each byte taken as one unit.
std::u16string DottedName(const ShortName& name);

// The number of long-name pieces at the front of `entries`; 0 unless they are complete and belong
// to the entry that follows them.
size_t LongNameLength(std::span<const DirEntry> entries);

// The name that the `pieces` long-name slots at the front of `entries` spell, as LongNameLength
// counts them.
std::u16string LongNameOf(std::span<const DirEntry> entries, size_t pieces);

// An entry without data, stamped with the local time.
DirEntry MakeEntry(const ShortName& name, uint8_t attributes);

// The first 11 bytes, as a label entry holds them.
ShortName ToStoredLabel(const LabelBytes& label);
bool IsBlank(const ShortName& label);

}  // namespace resizer::fat

// The 32-byte entries of FAT directories.
#pragma once

#include <span>
#include <string>

#include "imaging/fat/boot_code.h"
#include "imaging/volume/partition_parameters.h"

namespace resizer::fat {

struct DirectoryEntry {
  // First bytes of a name.
  static constexpr uint8_t kEnd = 0;
  static constexpr uint8_t kDeleted = 0xE5;
  // Attributes.
  static constexpr uint8_t kLabel = 0x08;
  static constexpr uint8_t kDirectory = 0x10;
  static constexpr uint8_t kLongName = 0x0F;

  ShortName name;
  uint8_t attributes;
  uint8_t letter_case;
  uint8_t creation_fraction;  // in a piece of a long name: the checksum of the short name
  le16 creation_time;
  le16 creation_date;
  le16 access_date;
  le16 cluster_high;  // FAT32 only; other systems use it on FAT12/16
  le16 write_time;
  le16 write_date;
  le16 cluster_low;
  le32 size;

  bool HasName(std::string_view text) const { return BytesAsText(name) == text; }
  bool IsLongName() const { return attributes == kLongName; }
  bool IsLabel() const { return !IsLongName() && (attributes & kLabel) != 0; }
  bool IsDirectory() const { return (attributes & (kLabel | kDirectory)) == kDirectory; }
  // As stored: 0 for none.
  uint32_t GetEntryCluster(bool is_fat32) const {
    return (is_fat32 ? uint32_t{cluster_high} << 16 : 0) | cluster_low;
  }
  // "NAME.EXT", each byte taken as one unit.
  std::u16string DottedName() const;
};
static_assert(sizeof(DirectoryEntry) == 32);

uint8_t ShortNameChecksum(const ShortName& name);

// The number of long-name pieces at the front of `entries`; 0 unless they are complete and belong
// to the entry that follows them.
size_t LongNameLength(std::span<const DirectoryEntry> entries);

// An entry without data, stamped with the local time.
DirectoryEntry MakeEntry(const ShortName& name, uint8_t attributes);

// The first 11 bytes, as a label entry holds them.
ShortName ToStoredLabel(const LabelBytes& label);
bool IsBlank(const ShortName& label);

}  // namespace resizer::fat

// The records of a FAT volume:
//
//   boot sector, FSInfo, other reserved sectors | FAT copies | FAT12/16 root | clusters from 2 on
//
// A directory is a row of 32-byte slots. A long name lies in the slots before its short entry, its
// last part first.

#pragma once

#include <array>
#include <cstdint>

#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"

namespace fat {

using Cluster = uint32_t;
inline constexpr Cluster kFirstCluster = 2;

// Eight bytes of name and three of extension, padded with blanks. Labels have the same size.
using ShortName = std::array<uint8_t, 11>;
inline constexpr size_t kShortBaseLength = 8;

struct BootSector {
  static constexpr uint8_t kNearJump = 0xE9;
  static constexpr uint8_t kShortJump = 0xEB;
  static constexpr uint16_t kSignature = 0xAA55;
  static constexpr size_t kSignatureOffset = 510;
  // The media bytes that writers put in the boot sector: a floppy's 0xF0, and 0xF8 to 0xFF.
  static constexpr uint8_t kFloppyMedia = 0xF0;
  static constexpr uint8_t kLowestMedia = 0xF8;
  static constexpr size_t kLabelOffset = 43;
  static constexpr size_t kFat32LabelOffset = 71;
  // FAT32 keeps a copy of its boot sector here, and of the FSInfo sector after it.
  static constexpr uint32_t kFat32CopySector = 6;
  // The volume's serial number, le32, stands in front of its label.
  static constexpr size_t kSerialOffset = 39;
  static constexpr size_t kFat32SerialOffset = 67;
  static constexpr uint16_t kActiveFatMask = 0x0F;
  static constexpr uint16_t kNoMirroring = 0x80;

  uint8_t jump[3];
  char oem_name[8];
  le16 bytes_per_sector;
  uint8_t sectors_per_cluster;
  le16 reserved_sectors;
  uint8_t fat_count;
  le16 root_entries;
  le16 small_sector_count;
  uint8_t media;
  le16 small_fat_sectors;  // 0 on FAT32.
  le16 sectors_per_track;
  le16 heads;
  le32 hidden_sectors;
  le32 sector_count;
  // FAT32 only.
  le32 fat_sectors;
  le16 fat_flags;
  le16 version;
  le32 root_cluster;
  le16 fs_info_sector;
};
static_assert(sizeof(BootSector) == 50);

struct FsInfo {
  static constexpr uint32_t kLeadSignature = 0x41615252;
  static constexpr uint32_t kSignature = 0x61417272;
  // What `free_clusters` holds where the count is not known, so that the next reader counts.
  static constexpr uint32_t kUnknownCount = 0xFFFFFFFF;

  le32 lead_signature;
  uint8_t reserved[480];
  le32 signature;
  le32 free_clusters;
  le32 next_free;
  uint8_t more_reserved[14];
  le16 boot_signature;

  bool IsValid() const {
    return lead_signature == kLeadSignature && signature == kSignature &&
           boot_signature == BootSector::kSignature;
  }
};
static_assert(sizeof(FsInfo) == 512);

struct DirEntry {
  // Values of the name's first byte.
  static constexpr uint8_t kEndMark = 0x00;
  static constexpr uint8_t kDeleted = 0xE5;
  static constexpr uint8_t kStandsForE5 = 0x05;
  // Bits of `letter_case`.
  static constexpr uint8_t kLowerBase = 0x08;
  static constexpr uint8_t kLowerExtension = 0x10;

  ShortName name;
  uint8_t attributes;
  uint8_t letter_case;
  uint8_t creation_hundredths;  // 0 to 199.
  le16 creation_time;
  le16 creation_date;
  le16 access_date;
  le16 cluster_high;  // FAT32 only.
  le16 write_time;
  le16 write_date;
  le16 cluster_low;
  le32 size;

  bool IsEndMark() const { return name[0] == kEndMark; }
  bool IsDeleted() const { return name[0] == kDeleted; }
  bool IsDirectory() const { return (attributes & DosAttribute::kDirectory) != 0; }
  // Labels and the slots of long names.
  bool HasLabelBit() const { return (attributes & DosAttribute::kVolumeLabel) != 0; }
  // A file, or a directory other than "." and "..".
  bool IsListed() const { return !IsEndMark() && !IsDeleted() && !HasLabelBit() && name[0] != '.'; }
};
static_assert(sizeof(DirEntry) == 32);

struct LongNameSlot {
  static constexpr uint8_t kAttributes = 0x0F;
  static constexpr uint8_t kLastPart = 0x40;
  static constexpr size_t kUnits = 13;
  static constexpr size_t kMaxSlots = 20;

  uint8_t order;  // From 1, with kLastPart on the highest.
  le16 units_1[5];
  uint8_t attributes;
  uint8_t type;
  uint8_t checksum;  // Of the short name.
  le16 units_2[6];
  le16 cluster;  // 0
  le16 units_3[2];

  le16& unit(size_t index) {
    if (index < std::size(units_1)) return units_1[index];
    index -= std::size(units_1);
    return index < std::size(units_2) ? units_2[index] : units_3[index - std::size(units_2)];
  }
};
static_assert(sizeof(LongNameSlot) == sizeof(DirEntry));

}  // namespace fat

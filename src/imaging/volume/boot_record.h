// What the boot sectors of FAT, HPFS and NTFS volumes have in common.
#pragma once

#include <array>

#include "runtime/base/bytes.h"

namespace resizer {

inline constexpr uint32_t kBootSectorSize = 512;
inline constexpr size_t kBootSignatureOffset = 510;
inline constexpr uint16_t kBootSignature = 0xAA55;
inline constexpr uint8_t kNearJump = 0xE9;
inline constexpr uint8_t kShortJump = 0xEB;

struct BootParameterBlock {
  uint8_t jump[3];
  char oem_name[8];
  le16 bytes_per_sector;
  uint8_t sectors_per_cluster;
  le16 reserved_sectors;
  uint8_t fat_count;
  le16 root_entries;
  le16 small_sector_count;
  uint8_t media;
  le16 small_fat_sectors;
  le32 geometry;  // sectors per track, then heads
  le32 hidden_sectors;
  le32 sector_count;
};
static_assert(sizeof(BootParameterBlock) == 36);

// Follows the parameter block on FAT12/16 and HPFS, and the FAT32 fields on FAT32.
struct ExtendedBootRecord {
  static constexpr uint8_t kFirstHardDisk = 0x80;
  static constexpr uint8_t kSignature = 0x29;

  uint8_t drive;
  uint8_t flags;
  uint8_t signature;
  std::array<uint8_t, 4> serial;
  std::array<uint8_t, 11> label;
  char fs_name[8];
};
static_assert(sizeof(ExtendedBootRecord) == 26);

bool HasBootSignature(ConstByteSpan sector);
// Begins with a jump and ends with the signature.
bool IsBootSector(ConstByteSpan sector);

// Tells the boot code where its volume lies.
void SetBootGeometry(ByteSpan sector, uint32_t geometry, uint32_t hidden_sectors);

}  // namespace resizer

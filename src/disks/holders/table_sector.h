// A partition-table sector, the MBR or an extended boot record (EBR):
//
//   boot code | MBR extension | disk signature | 2 bytes | four entries | 0xAA55
//
// In the MBR an entry's first sector is absolute. In an EBR a partition counts from the EBR, and
// the link to the next EBR from the start of the outermost extended partition.
//
// The MBR extension is this system's own. It keeps the real types of hidden partitions and tells
// the boot code where a loader lives. Two older forms are read too, but never written.
#pragma once

#include <array>
#include <optional>

#include "disks/holders/chs.h"
#include "runtime/base/bytes.h"

namespace disks {

inline constexpr size_t kBootCodeSize = 426;
inline constexpr uint8_t kTableEntries = 4;

extern const std::array<uint8_t, kBootCodeSize> kMbrBootCode;

struct PartitionEntry {
  static constexpr uint8_t kActive = 0x80;
  uint8_t status;
  ChsBytes first_chs;
  uint8_t type;
  ChsBytes last_chs;
  le32 first_sector;
  le32 sector_count;

  bool IsUsed() const { return type != 0; }
  bool IsActive() const { return (status & kActive) != 0; }
};
static_assert(sizeof(PartitionEntry) == 16);

using SavedTypes = std::array<uint8_t, kTableEntries>;

struct ExtensionBlock {
  le32 loader_sector;
  SavedTypes saved_types;
  uint8_t loader_drive;
  uint8_t loader_flags;
  uint8_t loader_value;
  uint8_t balance;  // Makes the sum of the block's bytes 0.
  le16 size;
};
static_assert(sizeof(ExtensionBlock) == 14);

struct TableSector {
  static constexpr uint16_t kMagic = 0xAA55;
  std::array<uint8_t, kBootCodeSize> boot_code;
  ExtensionBlock extension;  // Boot code, unless it is valid.
  le32 disk_signature;
  le16 reserved;
  std::array<PartitionEntry, kTableEntries> entries;
  le16 magic;
};
static_assert(sizeof(TableSector) == 512);

// The boot sector that the MBR's code starts before it tries the active partition.
struct LoaderLocation {
  static constexpr uint8_t kPresent = 0x80;
  uint32_t sector = 0;
  uint8_t drive = 0;  // A BIOS number.
  uint8_t flags = 0;  // How the loaded sector is patched; see mbr_boot_code.s.
  uint8_t value = 0;

  bool IsPresent() const { return (drive & kPresent) != 0; }
  bool operator==(const LoaderLocation&) const = default;
};

struct MbrExtension {
  SavedTypes saved_types{};
  LoaderLocation loader;
};

std::optional<MbrExtension> ParseMbrExtension(const TableSector& sector,
                                              const ChsAddress& geometry);
ExtensionBlock MakeExtensionBlock(const MbrExtension& extension);
// Whether `saved_type` is the real type of a stored entry.
bool IsHiddenByExtension(const PartitionEntry& entry, uint8_t saved_type);

// Whether the sector begins as the boot sector of a FAT or NTFS volume does: a jump, sectors of
// 512 bytes and a cluster size.
bool StartsLikeVolume(const TableSector& sector);

// False also for the boot sector of a file system that fills the disk: it ends in 0xAA55 too.
bool HoldsPartitionTable(const TableSector& sector);

}  // namespace disks

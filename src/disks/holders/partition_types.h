// The type byte of a partition entry: its names and its classes.
#pragma once

#include <cstdint>

namespace disks {
namespace partition_type {

inline constexpr uint8_t kUnused = 0x00;
inline constexpr uint8_t kFat12 = 0x01;
inline constexpr uint8_t kFat16Small = 0x04;
inline constexpr uint8_t kExtended = 0x05;
inline constexpr uint8_t kFat16 = 0x06;
inline constexpr uint8_t kNtfs = 0x07;
inline constexpr uint8_t kFat32 = 0x0B;
inline constexpr uint8_t kFat32Lba = 0x0C;
inline constexpr uint8_t kFat16Lba = 0x0E;
inline constexpr uint8_t kExtendedLba = 0x0F;
inline constexpr uint8_t kDynamicDisk = 0x42;
inline constexpr uint8_t kRollbackOverlay = 0x44;
inline constexpr uint8_t kShiftingOverlay = 0x54;
inline constexpr uint8_t kRelocatingOverlay = 0x55;  // The real table lies in sector 1.
inline constexpr uint8_t kLinuxSwap = 0x82;
inline constexpr uint8_t kLinux = 0x83;
inline constexpr uint8_t kHiddenByExtension = 0xBB;
inline constexpr uint8_t kKeepvault = 0xBC;
inline constexpr uint8_t kGpt = 0xEE;
// No entry has it: a disk answers it for its partitioning when one volume fills it from sector 0,
// without a table.
inline constexpr uint8_t kWholeDiskVolume = 0xF9;

// Added to a hideable type, it hides the partition.
inline constexpr uint8_t kHiddenBit = 0x10;

}  // namespace partition_type

// Null for a type without a name.
const char* PartitionTypeName(uint8_t type);

bool IsExtendedType(uint8_t type);
// FAT12 and FAT16, without and with the LBA type.
bool IsFat16Type(uint8_t type);
bool IsFat16AnyType(uint8_t type);
bool IsFat32Type(uint8_t type);
bool IsFatType(uint8_t type);
// FAT and NTFS.
bool IsHideableType(uint8_t type);
bool IsLbaPartitionType(uint8_t type);
// An entry of such a type says that the MBR does not describe the disk.
bool IsUnsupportedPartitioningType(uint8_t type);
bool IsLdmOrGptType(uint8_t type);
// Equal, or the same width of FAT.
bool TypesCompatible(uint8_t a, uint8_t b);

}  // namespace disks

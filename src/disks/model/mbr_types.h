// The type byte of an MBR entry: its classes and its display name.
#pragma once

#include <cstdint>

namespace Fdisk {

bool IsExtendedPartitionType(uint32_t type);  // 0x05, 0x0F and 0x85.
bool IsFat12Or16ChsType(uint32_t type);
bool IsFat12Or16Type(uint32_t type);
bool IsFat32PartitionType(uint32_t type);
bool IsFatPartitionType(uint32_t type);  // Not the hidden ones.
bool IsFatOrNtfsPartitionType(uint32_t type);
bool IsFat12Or16ChsOrNtfsType(uint32_t type);
bool IsLbaPartitionType(uint32_t type);
bool IsExtendedOrServiceType(uint32_t type);
bool IsQnxPartitionType(uint32_t type);
// The whole disk belongs to another scheme or program.
bool IsForeignDiskType(uint32_t type);
bool IsDataPartitionType(uint32_t type, bool check_foreign);
bool IsSameFatFamily(uint32_t a, uint32_t b);
bool IsSameFileSystemKind(uint32_t a, uint32_t b);

// Null for a type without a name.
const char* PartitionTypeName(uint32_t type);

}  // namespace Fdisk

/*
 * Sorts MBR partition type bytes into overlapping groups by fixed lists and compares two types by
 * group. The broader tests are built from the narrower ones, so a value added to a narrow list
 * also changes the tests above it.
 */
#include "disks/model/mbr_types.h"

#include <algorithm>
#include <initializer_list>

#include "disks/holders/partition_types.h"

namespace Fdisk {
namespace {

bool IsOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
  return std::ranges::find(types, type) != types.end();
}

}  // namespace

bool IsExtendedPartitionType(uint32_t type) { return IsOneOf(type, {0x05, 0x0F, 0x85}); }
bool IsFat12Or16ChsType(uint32_t type) { return IsOneOf(type, {0x01, 0x04, 0x06}); }
bool IsFat12Or16Type(uint32_t type) { return IsFat12Or16ChsType(type) || type == 0x0E; }
bool IsFat32PartitionType(uint32_t type) { return IsOneOf(type, {0x0B, 0x0C}); }
bool IsFatPartitionType(uint32_t type) {
  return IsFat12Or16Type(type) || IsFat32PartitionType(type);
}
bool IsFatOrNtfsPartitionType(uint32_t type) { return IsFatPartitionType(type) || type == 0x07; }
bool IsFat12Or16ChsOrNtfsType(uint32_t type) { return IsFat12Or16ChsType(type) || type == 0x07; }
bool IsLbaPartitionType(uint32_t type) { return IsOneOf(type, {0x0C, 0x0E, 0x0F}); }
// Not a superset of IsExtendedPartitionType: 0x85 is extended there but is absent here.
bool IsExtendedOrServiceType(uint32_t type) {
  return IsOneOf(type, {0x05, 0x0F, 0x12, 0x84, 0xA0, 0xDE, 0xFE});
}
bool IsQnxPartitionType(uint32_t type) { return IsOneOf(type, {0x4D, 0x4E, 0x4F}); }
bool IsForeignDiskType(uint32_t type) { return IsOneOf(type, {0x42, 0x44, 0x54, 0x55, 0xEE}); }

bool IsDataPartitionType(uint32_t type, bool check_foreign) {
  // 0xEE counts as data unless check_foreign is set; 0 and the extended types never do.
  return type != 0 && !IsExtendedPartitionType(type) && !(check_foreign && IsForeignDiskType(type));
}

bool IsSameFatFamily(uint32_t a, uint32_t b) {
  // 0x06 and 0x0E match, but 0x06 and 0x0B do not, though IsSameFileSystemKind accepts both pairs.
  // A type outside the FAT lists matches only itself.
  return a == b || (IsFat12Or16Type(a) && IsFat12Or16Type(b)) ||
         (IsFat32PartitionType(a) && IsFat32PartitionType(b));
}

bool IsSameFileSystemKind(uint32_t a, uint32_t b) {
  return a == b || (IsFatPartitionType(a) && IsFatPartitionType(b));
}

// The names are those that the holders show: one table, so that a type is never spelt two ways.
const char* PartitionTypeName(uint32_t type) {
  constexpr uint32_t kLastType = 0xFF;
  // The range test must precede the cast, which would cut 0x107 to 0x07 and return the wrong name.
  return type <= kLastType ? disks::PartitionTypeName(static_cast<uint8_t>(type)) : nullptr;
}

}  // namespace Fdisk

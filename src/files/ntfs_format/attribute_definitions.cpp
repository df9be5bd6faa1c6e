/*
 * Writes a constant table of attribute rules out as consecutive AttributeDefinition records, in
 * the order of the rows. No closing entry is written: the reader in AttributeDefinitions stops at
 * the end of the bytes as well as at an end entry.
 */
#include "files/ntfs_format/attribute_definitions.h"

#include <algorithm>
#include <string_view>

#include "files/ntfs_format/records.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

constexpr uint32_t kIndexable = 0x02;
constexpr uint32_t kAlwaysResident = 0x40;
constexpr uint32_t kAlwaysLogged = 0x80;
// Read back as unsigned, this is the largest 64-bit value, which no size exceeds. The size fields
// of Definition are signed to hold it.
constexpr int64_t kUnlimited = -1;

struct Definition {
  std::string_view name;
  AttributeType type;
  uint32_t flags;
  int64_t minimum_size;
  int64_t maximum_size;
};

// Two of the types had other names in version 1.2.
constexpr Definition kDefinitions[] = {
    {"$STANDARD_INFORMATION", AttributeType::kStandardInformation, kAlwaysResident, 48, 48},
    {"$ATTRIBUTE_LIST", AttributeType::kAttributeList, kAlwaysLogged, 0, kUnlimited},
    {"$FILE_NAME", AttributeType::kFileName, kAlwaysResident | kIndexable, 68, 578},
    {"$VOLUME_VERSION", AttributeType::kObjectId, kAlwaysResident, 8, 8},
    {"$SECURITY_DESCRIPTOR", AttributeType::kSecurityDescriptor, kAlwaysLogged, 0, kUnlimited},
    {"$VOLUME_NAME", AttributeType::kVolumeName, kAlwaysResident, 2, 256},
    {"$VOLUME_INFORMATION", AttributeType::kVolumeInformation, kAlwaysResident, 12, 12},
    {"$DATA", AttributeType::kData, 0, 0, kUnlimited},
    {"$INDEX_ROOT", AttributeType::kIndexRoot, kAlwaysResident, 0, kUnlimited},
    {"$INDEX_ALLOCATION", AttributeType::kIndexAllocation, kAlwaysLogged, 0, kUnlimited},
    {"$BITMAP", AttributeType::kBitmap, kAlwaysLogged, 0, kUnlimited},
    {"$SYMBOLIC_LINK", AttributeType::kReparsePoint, kAlwaysLogged, 0, kUnlimited},
    {"$EA_INFORMATION", AttributeType::kEaInformation, kAlwaysResident, 8, 8},
    {"$EA", AttributeType::kEa, 0, 0, 65536},
};

}  // namespace

Bytes MakeAttributeDefinitions() {
  ByteWriter table;
  for (const Definition& definition : kDefinitions) {
    // Zeroed first, so that what follows a short name, and whatever field is not set below,
    // reaches the disk as zeros.
    AttributeDefinition entry{};
    // The copy does not check the length of its target, so the name of a new row must fit
    // entry.name.
    std::ranges::copy(definition.name, entry.name);
    entry.type = definition.type;
    entry.flags = definition.flags;
    entry.minimum_size = definition.minimum_size;
    entry.maximum_size = definition.maximum_size;
    table.Write(entry);
  }
  return table.Take();
}

}  // namespace ntfs

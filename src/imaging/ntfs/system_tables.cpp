#include "imaging/ntfs/system_tables.h"

#include "imaging/ntfs/geometry.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer::ntfs {
namespace {

// `count` lower-case letters from `first` on. Where the capital is the unit before, the two cases
// alternate.
struct CaseRange {
  uint16_t first;
  uint8_t count;
  int16_t to_upper;
};

constexpr CaseRange kCaseRanges[] = {
    {0x0061, 26, -32}, {0x00E0, 23, -32}, {0x00F8, 7, -32},  {0x00FF, 1, 121},  {0x0101, 24, -1},
    {0x0133, 3, -1},   {0x013A, 8, -1},   {0x014B, 23, -1},  {0x017A, 3, -1},   {0x0183, 2, -1},
    {0x0188, 1, -1},   {0x018C, 1, -1},   {0x0192, 1, -1},   {0x0199, 1, -1},   {0x01A1, 3, -1},
    {0x01A8, 1, -1},   {0x01AD, 1, -1},   {0x01B0, 1, -1},   {0x01B4, 2, -1},   {0x01B9, 1, -1},
    {0x01BD, 1, -1},   {0x01C6, 1, -2},   {0x01C9, 1, -2},   {0x01CC, 1, -2},   {0x01CE, 8, -1},
    {0x01DD, 1, -79},  {0x01DF, 9, -1},   {0x01F3, 1, -2},   {0x01F5, 1, -1},   {0x01FB, 15, -1},
    {0x0253, 1, -210}, {0x0254, 1, -206}, {0x0256, 2, -205}, {0x0259, 1, -202}, {0x025B, 1, -203},
    {0x0260, 1, -205}, {0x0263, 1, -207}, {0x0268, 1, -209}, {0x0269, 1, -211}, {0x026F, 1, -211},
    {0x0272, 1, -213}, {0x0275, 1, -214}, {0x0283, 1, -218}, {0x0288, 1, -218}, {0x028A, 2, -217},
    {0x0292, 1, -219}, {0x03AC, 1, -38},  {0x03AD, 3, -37},  {0x03B1, 17, -32}, {0x03C2, 1, -31},
    {0x03C3, 9, -32},  {0x03CC, 1, -64},  {0x03CD, 2, -63},  {0x03E3, 7, -1},   {0x0430, 32, -32},
    {0x0451, 12, -80}, {0x045E, 2, -80},  {0x0461, 17, -1},  {0x0491, 24, -1},  {0x04C2, 2, -1},
    {0x04C8, 1, -1},   {0x04CC, 1, -1},   {0x04D1, 14, -1},  {0x04EF, 4, -1},   {0x04F9, 1, -1},
    {0x0561, 38, -48}, {0x1E01, 75, -1},  {0x1EA1, 45, -1},  {0x1F00, 8, 8},    {0x1F10, 6, 8},
    {0x1F20, 8, 8},    {0x1F30, 8, 8},    {0x1F40, 6, 8},    {0x1F51, 1, 8},    {0x1F53, 1, 8},
    {0x1F55, 1, 8},    {0x1F57, 1, 8},    {0x1F60, 8, 8},    {0x1F70, 2, 74},   {0x1F72, 4, 86},
    {0x1F76, 2, 100},  {0x1F78, 2, 128},  {0x1F7A, 2, 112},  {0x1F7C, 2, 126},  {0x1FB0, 2, 8},
    {0x1FD0, 2, 8},    {0x1FE0, 2, 8},    {0x1FE5, 1, 7},    {0x2170, 16, -16}, {0x24D0, 26, -26},
    {0xFF41, 26, -32},
};

constexpr uint32_t kIndexable = 0x02;
constexpr uint32_t kAlwaysResident = 0x40;
constexpr uint32_t kAlwaysLogged = 0x80;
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

// The offsets count from this header.
struct DescriptorHeader {
  static constexpr uint16_t kSelfRelativeWithAccessList = 0x8004;

  uint8_t revision = 1;
  uint8_t reserved = 0;
  le16 control = kSelfRelativeWithAccessList;
  le32 owner;
  le32 group;
  le32 audit_list = 0;
  le32 access_list;
};
static_assert(sizeof(DescriptorHeader) == 20);

struct AccessListHeader {
  uint8_t revision = 2;
  uint8_t reserved = 0;
  le16 size;
  le16 count;
  le16 padding = 0;
};
static_assert(sizeof(AccessListHeader) == 8);

// The identifier of whom it allows follows.
struct AccessEntry {
  static constexpr uint8_t kInheritedByAll = 0x3;

  uint8_t type = 0;
  uint8_t flags;
  le16 size;
  le32 rights;
};
static_assert(sizeof(AccessEntry) == 8);

constexpr uint32_t kReadRights = 0x00120089;
constexpr uint32_t kReadWriteRights = 0x0012019F;
constexpr uint32_t kAllRights = 0x001F01FF;

// S-1-authority-parts...
Bytes MakeSid(uint32_t authority, std::initializer_list<uint32_t> parts) {
  ByteWriter sid;
  sid.Write<uint8_t>(1);
  sid.Write<uint8_t>(parts.size());
  sid.Write<be16>(0);
  sid.Write<be32>(authority);
  for (const uint32_t part : parts) sid.Write<le32>(part);
  return sid.Take();
}

Bytes MakeAccessList(uint32_t rights, uint8_t flags, std::initializer_list<Bytes> allowed) {
  ByteWriter list;
  list.Write(AccessListHeader{.count = allowed.size()});
  for (const Bytes& sid : allowed) {
    list.Write(
        AccessEntry{.flags = flags, .size = sizeof(AccessEntry) + sid.size(), .rights = rights});
    list.WriteBytes(sid);
  }
  RecordAt<AccessListHeader>(list.bytes()).size = list.size();
  return list.Take();
}

}  // namespace

Bytes MakeUpCaseTable() {
  Bytes table(kUpCaseBytes);
  const auto set = [&](size_t unit, uint16_t upper) {
    StoreRecord<le16>(table, unit * sizeof(le16), upper);
  };
  for (size_t unit = 0; unit <= UINT16_MAX; ++unit) set(unit, unit);
  for (const CaseRange& range : kCaseRanges) {
    const size_t step = range.to_upper == -1 ? 2 : 1;
    for (size_t index = 0; index < range.count; ++index) {
      const size_t unit = range.first + index * step;
      set(unit, unit + range.to_upper);
    }
  }
  return table;
}

Bytes MakeAttributeDefinitions() {
  ByteWriter table;
  for (const Definition& definition : kDefinitions) {
    AttributeDefinition entry{};
    std::ranges::copy(definition.name, entry.name);
    entry.type = definition.type;
    entry.flags = definition.flags;
    entry.minimum_size = definition.minimum_size;
    entry.maximum_size = definition.maximum_size;
    table.Write(entry);
  }
  return table.Take();
}

Bytes MakeSecurityDescriptor(Access access) {
  const Bytes everybody = MakeSid(1, {0});
  const Bytes system = MakeSid(5, {18});
  const Bytes administrators = MakeSid(5, {32, 544});
  const uint32_t system_rights = access == Access::kSystemRead ? kReadRights : kReadWriteRights;
  const Bytes list = access == Access::kEverybody
                         ? MakeAccessList(kAllRights, AccessEntry::kInheritedByAll, {everybody})
                         : MakeAccessList(system_rights, 0, {system, administrators});

  const size_t owner = sizeof(DescriptorHeader) + list.size();
  ByteWriter descriptor;
  descriptor.Write(DescriptorHeader{.owner = owner,
                                    .group = owner + administrators.size(),
                                    .access_list = sizeof(DescriptorHeader)});
  descriptor.WriteBytes(list);
  descriptor.WriteBytes(administrators);
  descriptor.WriteBytes(administrators);
  return descriptor.Take();
}

}  // namespace resizer::ntfs

#include "imaging/ntfs/system_tables.h"

#include "imaging/ntfs/geometry.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer::ntfs {
namespace {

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

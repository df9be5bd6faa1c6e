#include "disks/mapper/md_array.h"

#include <algorithm>
#include <utility>

namespace Fdisk {
namespace {

constexpr uint32_t kStripedLevel = 0;
constexpr uint32_t kMirrorLevel = 1;
constexpr uint32_t kRaid5Level = 5;
constexpr uint32_t kAbsentMemberKey = UINT32_MAX;

constexpr ErrorOrigin kMirrorMemberMissing{ErrorCode::kNoMdMember,
                                           ErrorLocation(0x656F239EB2B9E77A)};
constexpr ErrorOrigin kColumnMemberMissing{ErrorCode::kNoMdMember,
                                           ErrorLocation(0x656F239EB2B9E792)};
constexpr ErrorOrigin kStaleMemberNotKept{DM::ErrorCode::kStaleNotKept,
                                          ErrorLocation(0x656F239EB2B9E7A4)};
constexpr ErrorOrigin kMissingMemberNotKept{DM::ErrorCode::kStaleNotKept,
                                            ErrorLocation(0x656F239EB2B9E7B6)};

// md numbers the layouts otherwise than the device mapper.
constexpr DM::LayoutType kLayoutOfMdAlgorithm[DM::kLayoutCount] = {
    DM::LayoutType::kLeftAsymmetric, DM::LayoutType::kRightAsymmetric,
    DM::LayoutType::kLeftSymmetric, DM::LayoutType::kRightSymmetric};

// This system never writes an array's superblocks, so a member that misses a write would still
// read as current at the next assembly, here or by md itself, and serve the data from before it:
// such a write is not reported done, nor any later one. A role without a member at assembly would
// miss every write alike, its member being only not attached in this run, so an array that keeps
// a copy of its data takes no write at all while a role is missing. Striping keeps none: a member
// that comes back holds only what it held, which no other member stands for.
class UnkeptStaleMarks final : public DM::StaleMarkKeeper {
 public:
  explicit UnkeptStaleMarks(bool role_missing) : role_missing_(role_missing) {}
  ErrorRef KeepStalePlex(uint32_t /*plex_id*/) override { return Refuse(); }
  ErrorRef KeepStaleColumn(uint32_t /*plex_id*/, uint32_t /*column*/) override { return Refuse(); }
  ErrorRef AdmitWrite() override {
    if (!role_missing_) return NoError;
    return make_error_text(kMissingMemberNotKept,
                           "A member of the md array is missing, and its superblock cannot record "
                           "the writes that it misses: the array takes no writes");
  }

 private:
  static ErrorRef Refuse() {
    return make_error_text(kStaleMemberNotKept,
                           "A member of the md array missed a write, which its superblock cannot "
                           "record: the array takes no more writes until it is assembled anew");
  }

  bool role_missing_;
};

// The member of each role, or null.
std::vector<const MdMemberRecord*> MembersByRole(uint32_t raid_disks,
                                                 const std::vector<MdMemberRecord>& members) {
  std::vector<const MdMemberRecord*> roles(raid_disks);
  for (const MdMemberRecord& member : members) {
    if (member.role < 0 || static_cast<uint32_t>(member.role) >= raid_disks) continue;
    if (!roles[member.role]) roles[member.role] = &member;
  }
  return roles;
}

}  // namespace

NamedVars::VarContainer MdPlexProperties(const MdArrayShape& shape) {
  NamedVars::VarContainer properties;
  properties.Set(keys::PlexTypeName, static_cast<DM::PlexType>(shape.level));
  properties.Set(keys::ChunkSize, shape.chunk_size);
  if (shape.layout < DM::kLayoutCount) {
    properties.Set(keys::LayoutName, kLayoutOfMdAlgorithm[shape.layout]);
  }
  return properties;
}

std::unique_ptr<DM::DeviceMapper> AssembleMdArray(const MdArrayShape& shape,
                                                  std::vector<MdMemberRecord>& members,
                                                  const DM::MemberDisks& disks) {
  if (shape.level == kRaid5Level && shape.layout >= DM::kLayoutCount) {
    throw DM::Error(DM::ErrorCode::kUnknownLayout);
  }
  const NamedVars::VarContainer properties = MdPlexProperties(shape);
  auto mapper = DM::CreateDeviceMapper(properties, disks);
  std::ranges::stable_sort(members, {}, &MdMemberRecord::role);

  const std::vector<const MdMemberRecord*> roles = MembersByRole(shape.raid_disks, members);
  // An absent member stands for as many sectors as the smallest present one.
  uint64_t absent_length = UINT64_MAX;
  for (const MdMemberRecord* member : roles) {
    if (member) absent_length = std::min(absent_length, member->data_size);
  }
  if (absent_length == UINT64_MAX) absent_length = 0;

  const bool mirror = shape.level == kMirrorLevel;
  uint32_t plex = mirror ? 0 : DM::CreatePlex(*mapper, properties);
  for (uint32_t role = 0; role < shape.raid_disks; ++role) {
    if (mirror) plex = DM::CreatePlex(*mapper, properties);
    const uint32_t column = mirror ? 0 : role;
    const MdMemberRecord* member = roles[role];
    if (!member) {
      DM::AddSubDisk(*mapper, plex, column, 0, absent_length, kAbsentMemberKey, false);
      continue;
    }
    if (!disks.contains(member->member_key)) {
      throw Error(mirror ? kMirrorMemberMissing : kColumnMemberMissing);
    }
    DM::AddSubDisk(*mapper, plex, column, member->data_offset, member->data_size,
                   member->member_key, true);
  }
  const bool role_missing = std::ranges::find(roles, nullptr) != roles.end();
  mapper->SetStaleMarkKeeper(
      std::make_unique<UnkeptStaleMarks>(role_missing && shape.level != kStripedLevel));
  return mapper;
}

}  // namespace Fdisk

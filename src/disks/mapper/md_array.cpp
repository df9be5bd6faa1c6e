#include "disks/mapper/md_array.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Fdisk {
namespace {

constexpr uint32_t kMirrorLevel = 1;
constexpr uint32_t kRaid5Level = 5;
constexpr uint32_t kAbsentMemberKey = UINT32_MAX;

constexpr ErrorOrigin kMirrorMemberMissing{ErrorCode::kNoMdMember,
                                           ErrorLocation(0x656F239EB2B9E77A)};
constexpr ErrorOrigin kColumnMemberMissing{ErrorCode::kNoMdMember,
                                           ErrorLocation(0x656F239EB2B9E792)};
constexpr ErrorOrigin kStaleMemberNotKept{DM::ErrorCode::kStaleNotKept,
                                          ErrorLocation(0x656F239EB2B9E7A4)};

// md numbers the layouts otherwise than the device mapper.
constexpr DM::LayoutType kLayoutOfMdAlgorithm[DM::kLayoutCount] = {
    DM::LayoutType::kLeftAsymmetric, DM::LayoutType::kRightAsymmetric,
    DM::LayoutType::kLeftSymmetric, DM::LayoutType::kRightSymmetric};

// This system never writes an array's superblocks, so a member that misses a write would still
// read as current at the next assembly, here or by md itself: such a write is not reported done,
// nor any later one. A role without a member at assembly is written around as before: a member
// left out for its older superblock stays out by it at every assembly, though one whose disk is
// only not attached in this run would not.
class UnkeptStaleMarks final : public DM::StaleMarkKeeper {
 public:
  void AddAbsent(uint32_t plex_id, uint32_t column) { absent_.emplace(plex_id, column); }
  ErrorRef KeepStalePlex(uint32_t plex_id) override { return Keep(plex_id, 0); }
  ErrorRef KeepStaleColumn(uint32_t plex_id, uint32_t column) override {
    return Keep(plex_id, column);
  }

 private:
  ErrorRef Keep(uint32_t plex_id, uint32_t column) const {
    if (absent_.contains({plex_id, column})) return NoError;
    return make_error_text(kStaleMemberNotKept,
                           "A member of the md array missed a write, which its superblock cannot "
                           "record: the array takes no more writes until it is assembled anew");
  }

  std::set<std::pair<uint32_t, uint32_t>> absent_;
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
  auto marks = std::make_unique<UnkeptStaleMarks>();
  uint32_t plex = mirror ? 0 : DM::CreatePlex(*mapper, properties);
  for (uint32_t role = 0; role < shape.raid_disks; ++role) {
    if (mirror) plex = DM::CreatePlex(*mapper, properties);
    const uint32_t column = mirror ? 0 : role;
    const MdMemberRecord* member = roles[role];
    if (!member) {
      DM::AddSubDisk(*mapper, plex, column, 0, absent_length, kAbsentMemberKey, false);
      marks->AddAbsent(plex, column);
      continue;
    }
    if (!disks.contains(member->member_key)) {
      throw Error(mirror ? kMirrorMemberMissing : kColumnMemberMissing);
    }
    DM::AddSubDisk(*mapper, plex, column, member->data_offset, member->data_size,
                   member->member_key, true);
  }
  mapper->SetStaleMarkKeeper(std::move(marks));
  return mapper;
}

}  // namespace Fdisk

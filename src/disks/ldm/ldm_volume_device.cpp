#include "disks/ldm/ldm_volume_device.h"

#include <set>
#include <tuple>

#include "disks/ldm/database_sectors.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/mapper/plextor.h"
#include "disks/model/profile.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kDynamicDisk = 3;
constexpr uint32_t kStalePlex = 1;

struct Shape {
  DM::PlexType type;
  std::optional<DM::LayoutType> layout;
  bool chunked;
};

std::optional<Shape> ShapeOf(LdmVolType type) {
  switch (type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
    case LdmVolType::Mirrored:
      return Shape{DM::PlexType::kConcatenated, std::nullopt, false};
    case LdmVolType::Striped:
    case LdmVolType::Raid01:
      return Shape{DM::PlexType::kStriped, std::nullopt, true};
    case LdmVolType::Raid5:
      return Shape{DM::PlexType::kRaid5, DM::LayoutType::kLeftSymmetric, true};
    case LdmVolType::StripeSetWithParity:
      return Shape{DM::PlexType::kRaid5, DM::LayoutType::kRightAsymmetric, true};
    default:
      return std::nullopt;
  }
}

}  // namespace

LdmSimpleDisk::LdmSimpleDisk(const LdmLocation::Extents& extents, LdmVolType type,
                             uint64_t volume_size, uint32_t stripe_size, const VolumeDisks& disks)
    : SimpleDisk(kSectorSize, volume_size, ChsAddress{.sector = 63, .head = 15, .cylinder = 0}) {
  const auto shape = ShapeOf(type);
  if (!shape) return;
  NamedVars::VarContainer properties;
  properties.Set(keys::PlexTypeName, shape->type);
  if (shape->layout) properties.Set(keys::LayoutName, *shape->layout);
  if (shape->chunked) properties.Set(keys::ChunkSize, stripe_size);
  DM::MemberDisks members;
  for (const auto& [index, extent] : extents) {
    const auto found = disks.find(extent.disk);
    if (found == disks.end()) throw Error(ErrorCode::kNoDisk);
    members.emplace(static_cast<uint32_t>(extent.disk), found->second);
  }
  mapper_ = DM::CreateDeviceMapper(properties, members);
  // Plex, column and offset order; of equal pieces only the first counts.
  std::vector<std::pair<std::tuple<uint32_t, uint32_t, uint64_t>, const LdmExtent*>> order;
  std::set<std::tuple<uint32_t, uint32_t, uint64_t>> seen;
  for (const auto& [index, extent] : extents) {
    const auto key = std::make_tuple(extent.plex, extent.column, extent.column_offset);
    if (seen.insert(key).second) order.emplace_back(key, &extent);
  }
  std::ranges::stable_sort(order, {}, &decltype(order)::value_type::first);
  uint32_t plex = 0;
  std::optional<uint32_t> plex_number;
  for (const auto& [key, extent] : order) {
    if (plex_number != extent->plex) {
      plex = DM::CreatePlex(*mapper_, properties);
      plex_number = extent->plex;
    }
    const bool usable = extent->plex_flag != kStalePlex && extent->disk_state == kDynamicDisk;
    DM::AddSubDisk(*mapper_, plex, extent->column, extent->first_sector, extent->sector_count,
                   static_cast<uint32_t>(extent->disk), usable);
  }
}

ErrorRef LdmSimpleDisk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  Profile::CheckPoint check("disks/ldm/ldm_volume_device", __LINE__, "IoOp");
  if (!mapper_) {
    return make_error_text(LdmError::kNoIoForType,
                           "No support for I/O operation for such type of volume");
  }
  return mapper_->GetPlextor().GetIO().IoOp(code, first_sector, buffer, count);
}

}  // namespace Fdisk::Ldm

/*
 * Builds a plex from its properties and fills it with sub-disks. The I/O is chosen while the plex
 * still has no columns. It keeps a pointer to the column map, so columns that sub-disks add later
 * are seen without building it again.
 */
#include "disks/mapper/plex.h"

#include <algorithm>

#include "disks/mapper/raid_parity.h"
#include "disks/model/model_object.h"

namespace Fdisk::DM {
namespace {

std::unique_ptr<PlexIO> MakePlexIO(const NamedVars::VarContainer& properties,
                                   const Members& members) {
  switch (properties.GetRequired(keys::PlexTypeName)) {
    case PlexType::kConcatenated:
      return std::make_unique<SimplePlexIO>(properties, members);
    case PlexType::kStriped:
      return std::make_unique<Raid0PlexIO>(properties, members);
    case PlexType::kRaid4:
      return std::make_unique<Raid4PlexIO>(properties, members);
    case PlexType::kRaid5:
      return std::make_unique<Raid5PlexIO>(properties, members);
  }
  // A kind outside the cases leaves the plex without I/O, which callers of GetIO must expect.
  return nullptr;
}

}  // namespace

uint32_t NextObjectId() { return static_cast<uint32_t>(NewId()); }

SimplePlex::SimplePlex(const NamedVars::VarContainer& properties, const MemberDisks& disks)
    : disks_(&disks) {
  SetIO(MakePlexIO(properties, members_));
}

void SimplePlex::AddSubDisk(uint32_t column, uint64_t offset, uint64_t length, uint32_t member_key,
                            const MessageHub* hub, bool healthy) {
  const SubDiskDescriptor record{.column = column,
                                 .offset = offset,
                                 .length = length,
                                 .member_key = member_key,
                                 .failed = healthy ? 0u : 1u};
  // Inserting behind equal columns keeps the order of addition: with columns 0, 1, 1 held, a new
  // sub-disk of column 0 lands at index 1.
  sub_disks_.insert(std::ranges::upper_bound(sub_disks_, column, {}, &SubDiskDescriptor::column),
                    record);
  if (!HasMember(column)) {
    AddMember(column, std::make_unique<SubDiskUnion>(sub_disks_, *disks_, column, hub));
  }
}

}  // namespace Fdisk::DM

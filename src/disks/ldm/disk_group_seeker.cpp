/*
 * Both lookups run inside the constructor: the location visit collects the disk ids of the
 * portion's pieces, and the driver visit matches them against the driver's groups. GetDisks then
 * only hands out the stored result.
 */
#include "disks/ldm/disk_group_seeker.h"

#include <algorithm>

#include "disks/ldm/ps_ldm_driver.h"

namespace Fdisk::Utility {

std::vector<ObjectId> FindDiskGroup(std::vector<ObjectId> pieces,
                                    const std::vector<std::vector<ObjectId>>& groups) {
  std::sort(pieces.begin(), pieces.end());
  // Each group is taken by value, so sorting it leaves the driver's own list in its order.
  for (std::vector<ObjectId> members : groups) {
    if (members.empty()) continue;
    std::sort(members.begin(), members.end());
    if (std::search(members.begin(), members.end(), pieces.begin(), pieces.end()) !=
        members.end()) {
      return members;
    }
  }
  return {};
}

LdmDiskGroupSeeker::LdmDiskGroupSeeker(PSDriver& driver, const PSPortion& portion) {
  // The location goes first, because the driver visit searches with the ids that this one
  // collects.
  portion.GetLocation().Accept(static_cast<LocationVisitor&>(*this));
  driver.Accept(static_cast<PSDriverVisitor&>(*this));
}

void LdmDiskGroupSeeker::Visit(LdmLocation& location) {
  // One id per piece: a disk that holds two pieces is listed twice.
  for (const auto& [index, extent] : location.GetExtents()) location_disks_.push_back(extent.disk);
}

void LdmDiskGroupSeeker::Visit(PSLdmDriver& driver) {
  group_disks_ = FindDiskGroup(location_disks_, driver.GetDiskGroups());
}

}  // namespace Fdisk::Utility

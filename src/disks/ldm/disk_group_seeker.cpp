#include "disks/ldm/disk_group_seeker.h"

#include <algorithm>

#include "disks/ldm/ps_ldm_driver.h"

namespace Fdisk::Utility {

LdmDiskGroupSeeker::LdmDiskGroupSeeker(PSDriver& driver, const PSPortion& portion) {
  portion.GetLocation().Accept(static_cast<LocationVisitor&>(*this));
  driver.Accept(static_cast<PSDriverVisitor&>(*this));
}

void LdmDiskGroupSeeker::Visit(LdmLocation& location) {
  // One id per piece: a disk that holds two pieces is listed twice.
  for (const auto& [index, extent] : location.GetExtents()) location_disks_.push_back(extent.disk);
}

void LdmDiskGroupSeeker::Visit(PSLdmDriver& driver) {
  std::sort(location_disks_.begin(), location_disks_.end());
  for (std::vector<ObjectId> members : driver.GetDiskGroups()) {
    if (members.empty()) continue;
    std::sort(members.begin(), members.end());
    if (std::search(members.begin(), members.end(), location_disks_.begin(),
                    location_disks_.end()) != members.end()) {
      group_disks_ = std::move(members);
      return;
    }
  }
}

}  // namespace Fdisk::Utility

// Finds the disk group of a volume of dynamic disks: every present disk of the group whose members
// hold the volume's pieces.
#pragma once

#include <vector>

#include "disks/model/driver.h"
#include "disks/model/locations.h"

namespace Fdisk::Utility {

// The sorted members of the first group whose sorted members hold the sorted `pieces` as one
// contiguous run; no pieces match the first group that has members. Empty when none matches.
std::vector<ObjectId> FindDiskGroup(std::vector<ObjectId> pieces,
                                    const std::vector<std::vector<ObjectId>>& groups);

class LdmDiskGroupSeeker : public PSDriverVisitor, public LocationVisitor {
 public:
  // `driver` is the driver of `portion`; only the dynamic-disk driver has groups to search.
  LdmDiskGroupSeeker(PSDriver& driver, const PSPortion& portion);

  // Ascending; empty when no group holds the pieces' disks as one run of its sorted members.
  std::vector<ObjectId> GetDisks() const { return group_disks_; }

  using LocationVisitor::Visit;
  using PSDriverVisitor::Visit;
  void Visit(PSLdmDriver& driver) override;
  void Visit(LdmLocation& location) override;

 private:
  std::vector<ObjectId> location_disks_;
  std::vector<ObjectId> group_disks_;
};

}  // namespace Fdisk::Utility

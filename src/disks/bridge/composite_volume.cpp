#include "disks/bridge/composite_volume.h"

#include "disks/model/master.h"

namespace disks {

bool AttachComposite(da_computer& /*computer*/, vol_handler& /*handler*/,
                     const VolumeGuid& /*guid*/, const Fdisk::LdmLocation& location) {
  Fdisk::Log("Easy volume: no device mapper for a volume of %zu pieces",
             location.GetExtents().size());
  return false;
}

}  // namespace disks

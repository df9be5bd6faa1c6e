// A volume of several pieces reaches the disk layer as a disk of the device mapper.
#pragma once

#include "disks/holders/vol_handler.h"
#include "disks/model/locations.h"

namespace disks {

// Builds the device mapper of `location`, whose disks are those of the model's computer, and binds
// `handler` to its disk, which the computer keeps until the next rescan. False, with a trace, when
// the pieces make no volume or the handler refuses the disk.
bool AttachComposite(da_computer& computer, vol_handler& handler, const VolumeGuid& guid,
                     const Fdisk::LdmLocation& location, Fdisk::ObjectId stage,
                     Fdisk::ObjectId model_computer);

}  // namespace disks

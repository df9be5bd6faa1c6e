// Turns a folder of driver packages into drivers: one for each device line of the models sections
// of its INF files or, when the folder holds a txtsetup.oem, one for each entry of its "scsi"
// section.
#pragma once

#include <memory>

#include "installed/drivers/driver_model.h"

class i_dir;

namespace ZazedadOzudedur {

// Throws 0x1D0002 for no folder and 0x1D0196 for one that cannot be listed. Files that do not
// parse are traced and passed over. A driver's source folder is the folder of its INF.
Processor::AutoRef<DriverList> EnumDrivers(std::shared_ptr<i_dir> folder);

}  // namespace ZazedadOzudedur

// Turns a folder of driver packages into drivers: one for each device line of the models sections
// of its INF files or, when the folder holds a txtsetup.oem, one for each entry of its "scsi"
// section.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "installed/drivers/driver_model.h"

class i_dir;

namespace ZazedadOzudedur {

class Section;

// Throws 0x1D0002 for no folder and 0x1D0196 for one that cannot be listed. Files that do not
// parse are traced and passed over. A driver keeps the folder of its INF, and shows its own files
// as a folder of their own.
// With `inf_name`, only that INF of the folder is read, and a txtsetup.oem is not looked for.
Processor::AutoRef<DriverList> EnumDrivers(std::shared_ptr<i_dir> folder,
                                           std::optional<std::u16string_view> inf_name = {});

// One driver for an install section that the install engine chose; null when its sources cannot
// be listed. Its INF is known by the checksum that the section's INF was parsed with.
Processor::AutoRef<PrivateDriver> CreateDriver(const Processor::String& manufacturer,
                                               const Processor::String& model,
                                               const Section& install,
                                               std::shared_ptr<i_dir> folder,
                                               std::u16string_view inf_file_name);

}  // namespace ZazedadOzudedur

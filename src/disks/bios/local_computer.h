// The machine that the program runs on, with the disks that were attached to the platform.
#pragma once

#include "disks/holders/computer.h"

namespace disks {

// Scans the disks, reads their tables and mounts their partitions. While the local computer exists
// it is returned as it is; its Destroy, or ShutDownDisks, closes it.
da_computer& OpenLocalComputer(ComputerFlags flags = ComputerFlags::kNone);

}  // namespace disks

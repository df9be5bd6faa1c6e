// A record of where everything lay at one moment.
#pragma once

#include "installed/boot/disk_views.h"

namespace bwl {

// Copies the identifiers, BIOS numbers, signatures, places and numbers. The copy does no I/O. Keep
// it for as long as its disks and partitions are in use.
computers_workspace GetOfflineWorkspace(const computers_workspace& source);

}  // namespace bwl

// A GPT whose protective MBR was lost: sector 0 holds no table, yet a GPT header stands where the
// table puts its copies. Other programs read such a table, so its room is no blank disk's.
#pragma once

#include "runtime/base/simple_disk.h"

namespace disks {

// Whether sector 0 reads without a table's signature and a GPT header that passes its own
// checksum and names its own sector stands at LBA 1 or in the disk's last sector. The reads ask
// the user nothing.
bool HoldsGptWithoutProtectiveMbr(Fdisk::SimpleDisk& disk);

}  // namespace disks

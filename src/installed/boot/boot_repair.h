// After a commit, points every boot.ini, BCD store and GRUB of the local computer at the partitions
// that now hold what they named before. No entry is added or removed.
#pragma once

#include "engine/core/boot_restore.h"

namespace bwl {

// For da_api_set_boot_repair. The repair does all that it can and then throws its first failure: a
// change that could not be stored, or an unreadable configuration on a partition that has moved.
std::unique_ptr<DaBootRepair> CreateBootRestore();

}  // namespace bwl

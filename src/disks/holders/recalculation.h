// After every change the computer's lists, free space, numbers and letters are worked out anew.
#pragma once

#include <cstdint>

#include "runtime/base/flags.h"

namespace disks {

class da_computer;
class holder;
class stddisk;

enum class Recalc : uint32_t {
  kNone = 0,
  kStructure = 1,  // Drop empty EBRs: on the given disk, or without one on all disks.
  kWrite = 2,      // Write the dirty tables of the given disk.
};
STELVARIN_FLAGS(Recalc);

// Destroys the computer's free-space holders and makes new ones. False when there is no computer,
// when it is not editable, and when a table could not be written.
bool Recalculate(da_computer* computer, Recalc flags = Recalc::kNone, stddisk* disk = nullptr);
bool NotifyChanged(da_computer* computer, bool modified, stddisk* disk, bool structure);

// Whether a partition of that kind can be made in this free space.
bool IsCreatablePrimary(const holder& item);
bool IsCreatableLogical(const holder& item);

}  // namespace disks

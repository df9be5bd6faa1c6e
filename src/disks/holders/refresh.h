// Brings the model up to date with the disks. Holders of a disk that is read again are destroyed;
// a partition that is still there keeps its id, letter, volume and user data.
#pragma once

#include <cstdint>

#include "runtime/base/flags.h"

namespace disks {

class da_computer;
class stddisk;

enum class RefreshResult : uint32_t {
  kNone = 0,
  kNewTrees = 1,  // A disk was added or read again.
  kChanged = 2,   // Something that was there before has changed.
};
STELVARIN_FLAGS(RefreshResult);

// Serves the computer's requests, and reads again the registered disks that no longer match their
// baseline.
RefreshResult RefreshComputer(da_computer& computer);
// Refreshes every editable computer, mounts what has no volume yet and clears the registrations:
// the last step of a commit.
RefreshResult RefreshAllComputers();

// Replaces both trees by what the disk holds now, after its tables were written as raw sectors.
void RereadPartitions(stddisk& disk);
void RereadAllPartitions();

}  // namespace disks

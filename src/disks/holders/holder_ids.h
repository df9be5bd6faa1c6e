// The two series of partition ids. The journal stores the counter of created partitions, so that
// a replay gives them the same ids again.
#pragma once

#include <cstdint>

namespace disks {

// Odd, from 219: partitions read from a disk or an archive, and easy volumes.
uint32_t NewDiscoveredId();
// Even, from 220: partitions that an operation creates or copies to another disk.
uint32_t NewOperationId();

void SaveOperationIdCounter();
void RestoreOperationIdCounter();
uint32_t SavedOperationIdCounter();

// Only while no holder exists.
void ResetHolderIds();

}  // namespace disks

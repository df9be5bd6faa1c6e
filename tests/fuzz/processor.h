// Hostile volumes for the file-system processors.
#pragma once

#include "fuzz.h"
#include "imaging/volume/fs_type.h"
#include "runtime/base/simple_disk.h"

namespace fuzz {

// Reads the volume as one of `types`; if that succeeds, copies it into a larger or smaller
// partition, as a resizing restore does.
void ProcessVolume(Input input, uint32_t types);
// The same over `disk`, copied into a smaller partition where `shrink` says so, else a larger one.
void ProcessDisk(Fdisk::SimpleDisk& disk, uint32_t types, bool shrink);

}  // namespace fuzz

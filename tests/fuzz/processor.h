// Hostile volumes for the file-system processors.
#pragma once

#include "fuzz.h"
#include "imaging/volume/fs_type.h"

namespace fuzz {

// Reads the volume as one of `types`; if that succeeds, copies it into a larger or smaller
// partition, as a resizing restore does.
void ProcessVolume(Input input, uint32_t types);

}  // namespace fuzz

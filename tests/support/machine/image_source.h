// Image files as the disks of an emulated computer, with BIOS numbers from 0x80.
#pragma once

#include "disks/holders/emulated_computer.h"
#include "support/scratch.h"

namespace support {

std::unique_ptr<disks::EmulationSource> ImageSource(const std::vector<Path>& images);

}  // namespace support

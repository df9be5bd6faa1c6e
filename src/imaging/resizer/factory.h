// The one place that names every file-system processor.
#pragma once

#include <memory>

#include "imaging/volume/fs_processor.h"

namespace resizer {

// The TypeBit of each type that has a processor.
uint32_t TypesWithProcessor();

// A new, unplaced processor. Throws InvalidFileSystem for a type that has none.
std::unique_ptr<FSProcessor> CreateFSProcessor(FsType type);

}  // namespace resizer

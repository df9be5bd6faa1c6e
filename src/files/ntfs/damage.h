// How the driver refuses what it has read from the volume.

#pragma once

#include <source_location>

#include "runtime/base/file_error.h"

namespace ntfs {

// The place is made into the error's tag only on a refusal: the tag hashes the file's name, and
// the checks run for every attribute that a write of a file looks at.
inline void RequireSound(bool sound,
                         const std::source_location& place = std::source_location::current()) {
  if (!sound) throw Common::Error(ErrorOrigin(FileError::kDamaged, ErrorLocation(place)));
}

}  // namespace ntfs

// How the driver refuses what it has read from the volume.

#pragma once

#include "runtime/base/file_error.h"

namespace ntfs {

inline void RequireSound(bool sound, ErrorLocation location = std::source_location::current()) {
  if (!sound) throw Common::Error(ErrorOrigin(FileError::kDamaged, location));
}

}  // namespace ntfs

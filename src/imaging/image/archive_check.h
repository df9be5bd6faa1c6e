// Verifies an image without restoring it.

#pragma once

#include "imaging/image/image_list.h"

namespace resizer {

// Unpacks every stored chunk once and compares its hash, where the stream has hashes. Throws the
// first fault that it meets.
void CheckArchive(ImageFile& file, const ImageList& list, const CancelFlag* cancel,
                  const ProgressCallback& progress);

}  // namespace resizer

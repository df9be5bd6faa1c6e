// Copies backup points into a new image, without unpacking a chunk. Only the chunks that those
// points refer to are copied, each once.

#pragma once

#include "imaging/image/builder_imp.h"
#include "imaging/image/image_list.h"

namespace resizer {

// `points` are item indexes. The target is closed after each point, so after a failure it holds
// those that were complete.
void ExportPoints(ImageFile& file, const ImageList& list, BackupImageBuilderImp& target,
                  std::span<const uint32_t> points, const CancelFlag* cancel,
                  const ProgressCallback& progress);

}  // namespace resizer

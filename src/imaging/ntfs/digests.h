// Lets an incremental image pass over the data of files whose records have not changed.
#pragma once

#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// See FSProcessor::GetChangedMetadata; the items are FILE records. `skip_list` names, in the low
// halves of the entries whose high half is 0, records that must count as changed. A failure leaves
// `items` and `digests` as they were.
void DigestFiles(const Volume& volume, std::span<const uint64_t> skip_list, Bitmap& items,
                 DigestArray& digests, Bitmap& unchanged_clusters);

}  // namespace resizer::ntfs

// Verifies an image without restoring it.

#pragma once

#include "imaging/image/image_list.h"

namespace resizer {

// Unpacks every stored chunk once and compares its hash, where the stream has hashes. Throws the
// first fault that it meets; one in an item's stored values names the item and the value.
// A restore hands the stored description of a partition to its file system's processor, which
// refuses values that do not fit together, and writes the file system in place only where the
// partition holds it. Throws kImageCorrupted, saying which value is wrong, where either would
// refuse, so that neither the check passes nor the restore begins what cannot be restored. Reads
// nothing.
void CheckStoredValues(const PartitionItem& item);
// CheckStoredValues, and kImageCorrupted where the partition's stream header says otherwise.
void CheckStoredDescription(ImageFile& file, const PartitionItem& item);
// The restore writes the item's count of sectors and completes the volume as the item's type.
// Throws kImageCorrupted unless the boot sector or superblock in `stream`, the partition's stored
// sectors, is of that type and fits in that count.
void CheckStoredVolume(const PartitionItem& item, Fdisk::SimpleDisk& stream);

void CheckArchive(ImageFile& file, const ImageList& list, const CancelFlag* cancel,
                  const ProgressCallback& progress);

}  // namespace resizer

// Presents the partitions of an image as the drives of a name space of their own.
#pragma once

#include "files/driver/mount_manager.h"
#include "operations/model/holder.h"

namespace DaProcessor {

// A partition has the letter that it had, or else the first free one from C on. Those that a disk
// imaged whole holds in its GPT, as they were found on the disk, come after the rest, with free
// letters too: the image keeps no letter of theirs. A swap partition, or one of the GPT that holds
// no volume, is no drive. Null when the archive has no partition. The archive must stay open for
// as long as the drives are there.
std::unique_ptr<MountManager> CreatePartitionMounter(const AutoRef<Holder>& archive);

}  // namespace DaProcessor

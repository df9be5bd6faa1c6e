// From a partition to its files and back, whether or not it has a drive letter.
#pragma once

#include <optional>
#include <vector>

#include "disks/holders/holder.h"
#include "files/driver/file_system_driver.h"

namespace disks {

// The root directory of the partition with this id, on any computer. A mounted volume is served by
// its own driver; any other gets one from `creator`. Null for an unknown id, a locked volume and a
// file system that is refused.
std::unique_ptr<rio_dir> volume_root_dir(DriverCreator creator, uint32_t holder_key);
// The same; where it gives null because a driver knows the file system but cannot mount it,
// `refusal` says why.
std::unique_ptr<rio_dir> volume_root_dir(RefusingDriverCreator creator, uint32_t holder_key,
                                         ErrorRef& refusal);

// The partition on which a directory lies, or null.
holder* ResolveLocation(file_object& object);

struct LocationExtents {
  std::vector<VolumeLocation> locations;
  uint8_t unsupported_partitioning = 0;  // Of the disk with the first piece.
};

// None when the object lies on no partition; empty when that partition has left the model.
std::optional<LocationExtents> ResolveLocationExtents(file_object& object);

}  // namespace disks

// The first read of each disk that failed for good: nobody chose to pass over its sector, or there
// was nobody to ask, as while the disks are first read. A path that cannot be found on such a disk
// is said to be unreadable there, not missing: the disk, not the name, is at fault. Once that
// sector reads, as when the user has mended the disk and its tables or volumes are read again, the
// disk is no longer blamed, and its next failed read is kept in its place.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/base/error.h"

namespace disks {

struct ReadFault {
  uint64_t sector;  // Counted from the start of the disk.
  ErrorRef error;
};

// `disk` is the handle of the disk that the sector lies on; later faults of a disk are not kept.
void NoteReadFault(uint32_t disk, uint64_t sector, const ErrorRef& error);
std::optional<ReadFault> FirstReadFault(uint32_t disk);
// Sectors `first` to `first + count - 1` of `disk` have been read.
void NoteSectorsRead(uint32_t disk, uint64_t first, uint64_t count);

}  // namespace disks

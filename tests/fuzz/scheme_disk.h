// A hostile disk in memory as the storage model's scheme drivers meet it.
#pragma once

#include "disks/model/portion.h"
#include "support/test_disk.h"

namespace fuzz {

// The drivers only read: a write to the disk, or a read outside it, ends the run.
void AllowOnlyReadsInside(support::MemoryDisk& disk);

// The first layer of a refresh: one portion over the whole disk, at location `location`.
Fdisk::PortionMap WholeDiskLayer(Fdisk::SimpleDisk& disk, Fdisk::ObjectId location);

}  // namespace fuzz

// Hostile volumes for the drivers and processors: the input, padded to whole sectors, is the
// volume.
#pragma once

#include <functional>
#include <memory>

#include "files/driver/file_system_driver.h"
#include "fuzz.h"
#include "support/test_disk.h"

namespace fuzz {

std::unique_ptr<support::MemoryDisk> VolumeOf(Input input);

using DriverCreator = std::shared_ptr<FileSystemDriver> (*)(Fdisk::SimpleDisk&, uint64_t, uint64_t,
                                                            ConstByteSpan);
// The NTFS driver as the drivers' factory makes it: a volume whose boot sector it refuses, or
// whose first sector fails, is mounted through the boot sector's copy in its last sector.
std::shared_ptr<FileSystemDriver> CreateNtfsDriver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector);

// Mounts, reads everything, then changes the root folder (deletes, cuts and renames what it held,
// adds a folder and a file) and flushes. With `keeps_others`, a change that succeeds must also
// leave every file that it did not touch as it read before.
void DriveVolume(Input input, DriverCreator create, bool keeps_others = false);
// The same over `disk`; `before_read_back`, where given, runs once the change is flushed and the
// driver gone, before the volume is mounted again to read it back.
void DriveDisk(support::MemoryDisk& disk, DriverCreator create, bool keeps_others,
               const std::function<void()>& before_read_back = {});

}  // namespace fuzz

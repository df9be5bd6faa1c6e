// Mounts a volume with whichever driver knows its file system.

#pragma once

#include "files/driver/file_system_driver.h"

// A DriverCreator. Null when the first sector cannot be read or no driver accepts the volume.
std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector = {});

// Mounts a volume with whichever driver knows its file system.

#pragma once

#include "files/driver/file_system_driver.h"

// A DriverCreator. Null when the first sector cannot be read or no driver accepts the volume.
std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector = {});
// The same; where it gives null because a driver knows the volume's file system but cannot mount
// it, `refusal` is set to the reason that driver gave, and is left empty otherwise.
std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count, ErrorRef& refusal);

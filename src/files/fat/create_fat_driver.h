// The read/write driver for FAT12, FAT16 and FAT32.

#pragma once

#include "files/driver/file_system_driver.h"

// A DriverCreator.
std::shared_ptr<FileSystemDriver> CreateFATDriver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                  uint64_t sector_count,
                                                  ConstByteSpan first_sector = {});

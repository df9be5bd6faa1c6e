// The read/write driver for ext2, and for ext3 whose journal needs no recovery.
#pragma once

#include "files/driver/file_system_driver.h"

// A DriverCreator.
std::shared_ptr<FileSystemDriver> CreateExt2Driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector = {});
// A RefusingDriverCreator: the refusal names a superblock that is the file system's and damaged
// beyond what a copy of it mends.
std::shared_ptr<FileSystemDriver> CreateExt2DriverOrRefusal(Fdisk::SimpleDisk& device,
                                                            uint64_t start_sector,
                                                            uint64_t sector_count,
                                                            ConstByteSpan first_sector,
                                                            ErrorRef& refusal);

// The read/write driver for NTFS.

#pragma once

#include "files/driver/file_system_driver.h"
#include "runtime/base/file_request.h"

// A DriverCreator.
std::shared_ptr<FileSystemDriver> create_ntfs_driver(Fdisk::SimpleDisk& device,
                                                     uint64_t start_sector, uint64_t sector_count,
                                                     ConstByteSpan first_sector = {});

// To an NTFS file: reads all that it has besides its contents, to see that it can be read.
struct ReadAllAttributesRequest : TaggedRequest<RequestTag("IBSI")> {};

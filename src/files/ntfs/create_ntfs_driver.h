// The read/write driver for NTFS.

#pragma once

#include "files/driver/file_system_driver.h"
#include "runtime/base/file_request.h"

// A DriverCreator.
std::shared_ptr<FileSystemDriver> create_ntfs_driver(Fdisk::SimpleDisk& device,
                                                     uint64_t start_sector, uint64_t sector_count,
                                                     ConstByteSpan first_sector = {});

// The same through the copy of the boot sector in the volume's last sector, for a first sector that
// is zeroed, that could not be read, which the caller then does not give, or that is no NTFS boot
// sector where the copy describes exactly this partition and its MFT is in place. Tried after every
// other file system.
std::shared_ptr<FileSystemDriver> create_ntfs_driver_from_copy(Fdisk::SimpleDisk& device,
                                                               uint64_t start_sector,
                                                               uint64_t sector_count,
                                                               ConstByteSpan first_sector = {});

// RefusingDriverCreators of the two: an NTFS volume whose MFT cannot be read in either of its
// copies is refused with why.
std::shared_ptr<FileSystemDriver> create_ntfs_driver_or_refusal(Fdisk::SimpleDisk& device,
                                                                uint64_t start_sector,
                                                                uint64_t sector_count,
                                                                ConstByteSpan first_sector,
                                                                ErrorRef& refusal);
std::shared_ptr<FileSystemDriver> create_ntfs_driver_from_copy_or_refusal(
    Fdisk::SimpleDisk& device, uint64_t start_sector, uint64_t sector_count,
    ConstByteSpan first_sector, ErrorRef& refusal);

// To an NTFS file: reads all that it has besides its contents, to see that it can be read.
struct ReadAllAttributesRequest : TaggedRequest<RequestTag("IBSI")> {};

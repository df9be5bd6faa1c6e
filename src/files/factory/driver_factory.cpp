#include "files/factory/driver_factory.h"

#include "files/ext2/ext2_driver.h"
#include "files/fat/create_fat_driver.h"
#include "files/ntfs/create_ntfs_driver.h"
#include "runtime/base/file_error.h"
#include "runtime/base/simple_disk.h"

namespace {

// The order decides when a volume could pass for more than one file system.
// An NTFS volume is read through the copy of its boot sector only where nothing else is found.
constexpr DriverCreator kCreators[] = {CreateFATDriver, create_ntfs_driver, CreateExt2Driver,
                                       create_ntfs_driver_from_copy};

}  // namespace

std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector) {
  Bytes sector;
  if (first_sector.empty()) {
    sector.resize(device.sector_size());
    ErrorRef unread;
    {
      const Fdisk::UnaskedReads unasked;
      const uint64_t passed_over = device.passed_over_reads();
      unread = device.Read(start_sector, sector);
      // Zeros that a Skip put in the sector's place, as an image holds them, are no sector read.
      if (!unread && device.passed_over_reads() != passed_over)
        unread = make_error(FileError::kRead);
    }
    if (unread) {
      // Only what lies elsewhere on the volume can tell what it holds: FAT32 and NTFS keep copies
      // of their boot sectors, ext2 its superblock further on.
      for (const DriverCreator create :
           {CreateFATDriver, CreateExt2Driver, create_ntfs_driver_from_copy}) {
        if (auto driver = create(device, start_sector, sector_count, {})) return driver;
      }
      // Where no copy stands in, the sector is read again in the usual way, which asks the user
      // about it: a question about a sector that a copy stood in for would be asked for nothing.
      if (device.Read(start_sector, sector)) return nullptr;
    }
    first_sector = sector;
  }
  for (const DriverCreator create : kCreators) {
    if (auto driver = create(device, start_sector, sector_count, first_sector)) return driver;
  }
  return nullptr;
}

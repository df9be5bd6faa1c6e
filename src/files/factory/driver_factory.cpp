#include "files/factory/driver_factory.h"

#include "files/ext2/ext2_driver.h"
#include "files/fat/create_fat_driver.h"
#include "files/ntfs/create_ntfs_driver.h"

namespace {

// The order decides when a volume could pass for more than one file system.
constexpr DriverCreator kCreators[] = {CreateFATDriver, create_ntfs_driver, CreateExt2Driver};

}  // namespace

std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector) {
  Bytes sector;
  if (first_sector.empty()) {
    sector.resize(device.sector_size());
    // FAT32 keeps a copy of its boot sector, by which that driver alone reads such a volume.
    if (device.Read(start_sector, sector))
      return CreateFATDriver(device, start_sector, sector_count, {});
    first_sector = sector;
  }
  for (const DriverCreator create : kCreators) {
    if (auto driver = create(device, start_sector, sector_count, first_sector)) return driver;
  }
  return nullptr;
}

#include "files/factory/driver_factory.h"

#include "files/ext2/ext2_driver.h"
#include "files/fat/create_fat_driver.h"
#include "files/ntfs/create_ntfs_driver.h"
#include "framework/text/format_message.h"
#include "runtime/base/file_error.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace {

// A creator that never refuses with a reason.
template <DriverCreator kCreate>
std::shared_ptr<FileSystemDriver> WithoutRefusal(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                 uint64_t sector_count, ConstByteSpan first_sector,
                                                 ErrorRef& /*refusal*/) {
  return kCreate(device, start_sector, sector_count, first_sector);
}

// The order decides when a volume could pass for more than one file system.
// An NTFS volume is read through the copy of its boot sector only where nothing else is found.
constexpr RefusingDriverCreator kCreators[] = {
    WithoutRefusal<CreateFATDriver>, create_ntfs_driver_or_refusal, CreateExt2DriverOrRefusal,
    create_ntfs_driver_from_copy_or_refusal};
// Those that read a volume whose first sector is lost, through what lies elsewhere on it.
constexpr RefusingDriverCreator kCopyCreators[] = {WithoutRefusal<CreateFATDriver>,
                                                   CreateExt2DriverOrRefusal,
                                                   create_ntfs_driver_from_copy_or_refusal};

// The driver that `create` makes; null where it refuses the volume, with the reason of a driver
// that knows the volume but cannot mount it kept in `refusal` where none is kept yet.
std::shared_ptr<FileSystemDriver> Created(RefusingDriverCreator create, Fdisk::SimpleDisk& device,
                                          uint64_t start_sector, uint64_t sector_count,
                                          ConstByteSpan first_sector, ErrorRef& refusal) {
  ErrorRef refused;
  auto driver = create(device, start_sector, sector_count, first_sector, refused);
  if (refused && !refusal) refusal = refused;
  return driver;
}

std::shared_ptr<FileSystemDriver> Mounted(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                          uint64_t sector_count, ConstByteSpan first_sector,
                                          ErrorRef& refusal) {
  refusal = {};
  // Each driver, and the look for a copy of a lost first sector, reads the volume's first sectors
  // in its own way: a sector that fails there fails once.
  const Fdisk::ProbeReads probe;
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
      for (const RefusingDriverCreator create : kCopyCreators) {
        if (auto driver = Created(create, device, start_sector, sector_count, {}, refusal)) {
          refusal = {};
          return driver;
        }
      }
      if (refusal) return nullptr;
      // Where no copy stands in, the sector is read again in the usual way, which asks the user
      // about it: a question about a sector that a copy stood in for would be asked for nothing.
      // Where it fails still, or a Skip put zeros in its place, nothing tells what the volume
      // holds: it is refused for that sector, which is named, rather than taken for no file system.
      const uint64_t passed_over = device.passed_over_reads();
      ErrorRef failed = device.Read(start_sector, sector);
      if (!failed && device.passed_over_reads() != passed_over)
        failed = make_error(FileError::kRead);
      if (failed) {
        refusal = make_error_wtext(
            FileError::kRead,
            Processor::format_message(CatalogueText(texts::kFirstSectorUnread), start_sector));
        return nullptr;
      }
    }
    first_sector = sector;
  }
  for (const RefusingDriverCreator create : kCreators) {
    if (auto driver = Created(create, device, start_sector, sector_count, first_sector, refusal)) {
      refusal = {};
      return driver;
    }
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector) {
  ErrorRef refusal;
  return Mounted(device, start_sector, sector_count, first_sector, refusal);
}

std::shared_ptr<FileSystemDriver> create_fs_driver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count, ErrorRef& refusal) {
  return Mounted(device, start_sector, sector_count, {}, refusal);
}

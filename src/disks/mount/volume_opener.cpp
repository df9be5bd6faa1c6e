#include "disks/mount/volume_opener.h"

#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "disks/mount/mounted_volume.h"
#include "files/driver/driver_registry.h"
#include "runtime/base/file_request.h"

namespace disks {
namespace {

void KeepWriteError(const ErrorRef& error) { VolumeMountManager::Instance().KeepWriteError(error); }

// Mounts the sectors [first, first + count) of a device.
using Mounting = std::function<std::shared_ptr<FileSystemDriver>(Fdisk::SimpleDisk& device,
                                                                 uint64_t first, uint64_t count)>;

std::shared_ptr<FileSystemDriver> MountOwnDevice(const Mounting& creator,
                                                 std::shared_ptr<Fdisk::SimpleDisk> device) {
  auto driver = creator(*device, 0, device->sector_count());
  if (driver)
    driver->SetCloseHook([device](bool, const ErrorRef& error) { KeepWriteError(error); });
  return driver;
}

std::shared_ptr<FileSystemDriver> MountOnDisk(const Mounting& creator, const holder& item) {
  auto* disk = dynamic_cast<smart_op_disk*>(item.Disk());
  if (!disk) return nullptr;
  auto device = std::make_shared<DriverDevice>(*disk);
  auto driver = creator(*device, item.Begin(), item.Size());
  if (!driver) return nullptr;
  driver->SetCloseHook(
      [device, begin = item.Begin(), size = item.Size()](bool modified, const ErrorRef& error) {
        if (!device->Target()) return;
        KeepWriteError(error);
        if (modified) device->Target()->RegisterBriskRange(begin, size);
      });
  return driver;
}

uint32_t HolderKeyOf(file_object& object) {
  if (!object.ok()) return 0;
  HolderKeyRequest request;
  object.QueryExtension(request);
  return stream_take_error(object) ? 0 : request.holder_key;
}

std::unique_ptr<rio_dir> RootOf(const Mounting& creator, uint32_t holder_key) {
  const holder* item = FindHolderById(holder_key);
  if (!item) return nullptr;

  // A volume that may have a driver of its own must never get a second one.
  const auto volume = std::dynamic_pointer_cast<VolumeMountManager::VolHandler>(item->Volume());
  if (volume && volume->GetLockTarget() != 0 && !(volume->lock.marked && volume->IsLocked())) {
    return volume->OpenPath(u"/");
  }

  const auto driver = DriverRegistry::Open(holder_key, [&] {
    std::unique_ptr<Fdisk::SimpleDisk> device = item->ArchiveItem();
    return device ? MountOwnDevice(creator, std::move(device)) : MountOnDisk(creator, *item);
  });
  return driver ? driver->GetRoot() : nullptr;
}

}  // namespace

std::unique_ptr<rio_dir> volume_root_dir(DriverCreator creator, uint32_t holder_key) {
  return RootOf([creator](Fdisk::SimpleDisk& device, uint64_t first,
                          uint64_t count) { return creator(device, first, count, {}); },
                holder_key);
}

std::unique_ptr<rio_dir> volume_root_dir(RefusingDriverCreator creator, uint32_t holder_key,
                                         ErrorRef& refusal) {
  refusal = NoError;
  return RootOf(
      [creator, &refusal](Fdisk::SimpleDisk& device, uint64_t first, uint64_t count) {
        return creator(device, first, count, {}, refusal);
      },
      holder_key);
}

holder* ResolveLocation(file_object& object) { return FindHolderById(HolderKeyOf(object)); }

std::optional<LocationExtents> ResolveLocationExtents(file_object& object) {
  const uint32_t key = HolderKeyOf(object);
  if (key == 0) return std::nullopt;
  const holder* item = FindHolderById(key);
  if (!item) return LocationExtents{};
  if (item->Locations().empty()) return std::nullopt;

  const stddisk* disk = FindDiskByHandle(item->Locations().front().disk_ordinal);
  return LocationExtents{{item->Locations().begin(), item->Locations().end()},
                         disk ? disk->GetUnsupported() : uint8_t{0}};
}

}  // namespace disks

#include "installed/boot/engine_views.h"

#include <cinttypes>

#include "disks/holders/boot_record.h"
#include "disks/holders/computer.h"
#include "disks/holders/holder.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/structure_sectors.h"
#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "installed/boot/trace.h"

namespace bwl {
namespace {

DiskView ViewOfDisk(uint32_t handle);

template <typename Identifier>
std::optional<Identifier> UnlessZero(uint32_t value) {
  return value == 0 ? std::nullopt : std::optional(Identifier{value});
}

ErrorRef Transfer(Fdisk::SimpleDisk& device, Fdisk::IoCode code, uint64_t sector, ByteSpan buffer) {
  return code == Fdisk::IoCode::kRead ? device.Read(sector, buffer) : device.Write(sector, buffer);
}

ErrorRef NoDevice(Fdisk::IoCode code, uint64_t sector) {
  const std::string text =
      Format("%s error: disk %d (%s), partition %d, sector %" PRIu64,
             code == Fdisk::IoCode::kRead ? "Read" : "Write", da_api_get(DaId::disk_num).Number(),
             da_api_get(DaId::computer_local) ? "local" : "archive",
             da_api_get(DaId::number).Number(), sector);
  return make_error_text(ErrorCode::kNoDevice, text.c_str());
}

class partition_info_impl final : public partition_info {
 public:
  explicit partition_info_impl(uint32_t id) : id_(id) {}

  partition_identifier identifier() const override { return partition_identifier{id_}; }
  std::optional<partition_identifier> restored_from() const override {
    return UnlessZero<partition_identifier>(Get(DaId::restored));
  }
  DiskView disk() const override { return ViewOfDisk(Get(DaId::cur_disk)); }
  uint64_t begin() const override { return Get(DaId::begin); }
  uint64_t size() const override { return Get(DaId::size); }
  uint8_t type() const override { return Get(DaId::type); }
  resizer::FsType fs() const override { return resizer::FsType{Get(DaId::fs)}; }

  uint32_t number(uint32_t scheme) const override {
    da_api_set(DaId::sort_numbers, scheme);
    return Get(DaId::number);
  }

  char letter(uint32_t scheme) const override {
    da_api_set(DaId::sort_letters, scheme);
    return static_cast<char>(Get(DaId::letter));
  }

  FatLayout fat_layout() const override {
    return {Get(DaId::block), Get(DaId::boot), Get(DaId::fat), Get(DaId::fats),
            Get(DaId::root_entries)};
  }

  std::unique_ptr<rio_dir> root_dir() const override {
    return disks::volume_root_dir(create_fs_driver, id_);
  }

  ErrorRef io(Fdisk::IoCode code, uint64_t sector, ByteSpan buffer) const override {
    da_api_set(DaId::id, id_);
    const disks::holder* item = da_api_current_holder();
    if (!item) return NoDevice(code, sector);
    if (const auto own = item->ArchiveItem()) return Transfer(*own, code, sector, buffer);
    if (item->Disk()) return Transfer(*item->Disk(), code, item->Begin() + sector, buffer);
    return item->Volume() ? Transfer(*item->Volume(), code, sector, buffer)
                          : NoDevice(code, sector);
  }

 private:
  uint32_t Get(DaId property) const {
    da_api_set(DaId::id, id_);
    return da_api_get(property);
  }

  uint32_t id_;
};

class disk_info_impl final : public disk_info {
 public:
  explicit disk_info_impl(uint32_t handle) : handle_(handle) {}

  disk_identifier identifier() const override { return disk_identifier{handle_}; }
  std::optional<disk_identifier> restored_from() const override {
    return UnlessZero<disk_identifier>(Get(DaId::disk_restored));
  }
  ComputerView computer() const override { return ViewOfComputer(Get(DaId::computer)); }
  uint32_t signature() const override { return Get(DaId::disk_nt_serial); }
  uint32_t sector_size() const override { return Get(DaId::sector_size); }

  uint32_t bios_number() const override {
    return Get(DaId::disk_has_bios_num) ? Get(DaId::disk_bios_num) : 0;
  }

  std::vector<PartitionView> partitions() const override {
    std::vector<PartitionView> found;
    if (const disks::stddisk* disk = Object()) {
      for (const disks::holder* item : disk->Holders()) {
        if (item->Id() != 0) found.push_back(ViewOfPartition(item->Id()));
      }
    }
    return found;
  }

  ChsAddress geometry() const override {
    const disks::stddisk* disk = Object();
    return disk ? disk->geometry() : ChsAddress{};
  }

  uint32_t boot_area_sectors() const override {
    const disks::stddisk* disk = Object();
    return disk && !disks::MustBeImagedWhole(*disk) ? disks::BootAreaSectors(*disk) : 0;
  }

  ErrorRef io(Fdisk::IoCode code, uint64_t sector, ByteSpan buffer) const override {
    disks::stddisk* disk = Object();
    return disk ? Transfer(*disk, code, sector, buffer) : NoDevice(code, sector);
  }

  ErrorRef smart_lock(const disk_info& source, uint32_t sector) const override {
    disks::stddisk* locked = disk_info_impl(ToNumber(source.identifier())).Object();
    if (!locked || !disks::LockDiskWithRetry(locked, disks::LockBits::kLock)) {
      const std::string text =
          Format("Smart lock disk %d error", da_api_get(DaId::disk_num).Number());
      return make_error_text(ErrorCode::kLockRefused, text.c_str());
    }
    disks::stddisk* disk = Object();
    const disks::LoaderLocation location{.sector = sector, .drive = locked->bios.Number()};
    const bool stored = disk && disks::StoreLoaderLocation(*disk, location, false, true);
    disks::ReleaseDiskLockIfUnused(locked);
    return stored ? NoError : NoDevice(Fdisk::IoCode::kWrite, 0);
  }

  uint32_t Get(DaId property) const {
    da_api_set(DaId::cur_disk, handle_);
    return da_api_get(property);
  }

 private:
  disks::stddisk* Object() const {
    da_api_set(DaId::cur_disk, handle_);
    return da_api_current_disk();
  }

  uint32_t handle_;
};

class computer_info_impl final : public computer_info {
 public:
  computer_info_impl(uint32_t handle, int32_t point) : handle_(handle), point_(point) {}

  bool is_local() const override {
    da_api_set(DaId::computer, handle_);
    return da_api_get(DaId::computer_local) != 0;
  }

  std::vector<DiskView> disks() const override {
    da_api_set(DaId::computer, handle_);
    if (point_ != kDaNoPoint) da_api_set(DaId::archive_pit_cur, point_);
    da_api_set(DaId::cur_disk, 0);
    std::vector<DiskView> found;
    for (da_api_set(DaId::disk_next); const uint32_t disk = da_api_get(DaId::cur_disk);
         da_api_set(DaId::disk_next)) {
      found.push_back(ViewOfDisk(disk));
    }
    return found;
  }

  PartitionView find_partition_of(file_object& object) const override {
    da_api_set(DaId::computer, handle_);
    da_api_set(DaId::find_dir, &object);
    return ViewOfPartition(da_api_get(DaId::id));
  }

 private:
  uint32_t handle_;
  int32_t point_;
};

DiskView ViewOfDisk(uint32_t handle) { return std::make_shared<disk_info_impl>(handle); }

std::vector<int32_t> PointsOf(uint32_t computer) {
  da_api_set(DaId::computer, computer);
  if (!da_api_get(DaId::computer_archive)) return {kDaNoPoint};
  std::vector<int32_t> points;
  for (da_api_set(DaId::archive_pit_cur, kDaNoPoint);;) {
    da_api_set(DaId::archive_pit_next);
    const auto point = da_api_get(DaId::archive_pit_cur).As<int32_t>();
    if (point == kDaNoPoint) return points;
    points.push_back(point);
  }
}

}  // namespace

computers_workspace CreateComputersWorkspace() {
  computers_workspace computers;
  for (const disks::da_computer* computer : disks::Computers()) {
    for (const int32_t point : PointsOf(computer->Handle())) {
      computers.push_back(std::make_shared<computer_info_impl>(computer->Handle(), point));
    }
  }
  return computers;
}

ComputerView ViewOfComputer(uint32_t handle) {
  return std::make_shared<computer_info_impl>(handle, kDaNoPoint);
}

PartitionView ViewOfPartition(uint32_t id) {
  return id == 0 ? nullptr : std::make_shared<partition_info_impl>(id);
}

EngineSelectionScope::EngineSelectionScope() {
  selection_.emplace(std::initializer_list<DaId>{DaId::computer, DaId::cur_disk, DaId::holder,
                                                 DaId::sort_numbers, DaId::sort_letters});
}

std::string DescribeEngineDisk(const disk_info& disk) {
  const disk_info_impl view(ToNumber(disk.identifier()));
  const char* computer = view.Get(DaId::computer_local)     ? "local"
                         : view.Get(DaId::computer_remote)  ? "remote"
                         : view.Get(DaId::computer_archive) ? "archive"
                                                            : "unknown";
  return Format("Computer - %s, disk - %d, type - %s, bios num - %d, size - %" PRIu64 " sectors",
                computer, view.Get(DaId::cur_disk),
                view.Get(DaId::easy_vol_disk) ? "dynamic" : "fixed", view.Get(DaId::disk_bios_num),
                uint64_t{view.Get(DaId::disk_size1)} + 1);
}

std::string ShortPartitionId(uint32_t id) {
  const partition_info_impl partition(id);
  const uint32_t bios_number = partition.disk()->bios_number();
  return Format("#%d-%d", bios_number == 0 ? 0 : bios_number - disks::kFirstBiosDisk + 1,
                partition.number(0));
}

std::string DescribeEnginePartition(uint32_t id) {
  return Format("Partition %d %s", id, ShortPartitionId(id).c_str());
}

}  // namespace bwl

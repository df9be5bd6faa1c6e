// A volume that a device mapper assembles from several members, as one sector device.
#pragma once

#include <memory>

#include "disks/mapper/device_mapper.h"

namespace Fdisk {

class CompoundDisk final : public SimpleDisk {
 public:
  // Shares the device mapper, which lives as long as its last holder.
  CompoundDisk(std::shared_ptr<DM::DeviceMapper> mapper, uint64_t last_sector, uint32_t sector_size,
               const ChsAddress& geometry);

  // A request past the last sector is refused; the device mapper splits the rest over the members.
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  DM::DeviceMapper& GetDeviceMapper() const { return *mapper_; }

 private:
  std::shared_ptr<DM::DeviceMapper> mapper_;
};

}  // namespace Fdisk

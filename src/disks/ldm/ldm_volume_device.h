// A volume of dynamic disks as a sector device: its extents become the plexes and sub-disks of a
// device-mapper volume, one plex per plex of the volume, which maps each request onto the disks.
// A mirror is several concatenated plexes, RAID 0+1 several striped ones.
#pragma once

#include <memory>

#include "disks/mapper/device_mapper.h"
#include "disks/model/disk.h"
#include "disks/model/locations.h"

namespace Fdisk::Ldm {

// The disks of the volume's extents, by disk id; a missing disk is its missing-disk object's.
using VolumeDisks = std::map<ObjectId, SimpleDisk*>;

class LdmSimpleDisk final : public SimpleDisk {
 public:
  LdmSimpleDisk(const LdmLocation::Extents& extents, LdmVolType type, uint64_t volume_size,
                uint32_t stripe_size, const VolumeDisks& disks);

  // A volume type without a mapping fails every request with kNoIoForType.
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

 private:
  std::unique_ptr<DM::DeviceMapper> mapper_;
};

}  // namespace Fdisk::Ldm

// A volume of dynamic disks that spans several of them, made a disk of the first-generation model:
//
//   descriptor = BuildCompositeDescriptor(location)             (one plex block per plex)
//   mapper = CompositeVolumeFactory::Build(descriptor)           (finds the disks)
//   disk = CompositeVolumeFactory::CreateDMStdDisk(mapper, descriptor.volume_size, 512)
//
// The device mapper reaches each member by a single attempt, without questions; the disk's own
// tolerant loop asks about a sector that the volume as a whole cannot serve.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "disks/holders/stddisk.h"
#include "disks/holders/vol_handler.h"
#include "disks/mapper/device_mapper.h"
#include "disks/model/locations.h"

namespace Fdisk {

inline constexpr uint32_t kAbsentCompositeDisk = 0xFFFFFFFF;

struct CompositeEntry {
  uint32_t column = 0;
  uint32_t disk = kAbsentCompositeDisk;  // The first-generation disk's ordinal.
  uint64_t lock_target = 0;              // 0 when absent.
  uint64_t start = 0;
  uint64_t size = 0;
  bool healthy = false;

  bool operator==(const CompositeEntry&) const = default;
};

struct CompositePlex {
  DM::PlexType type = DM::PlexType::kConcatenated;
  DM::LayoutType layout = DM::LayoutType::kLeftAsymmetric;  // Of a RAID-5 plex.
  uint32_t columns = 0;
  uint64_t chunk_size = 0;
  std::vector<CompositeEntry> entries;  // In column order, and by offset within a column.

  bool operator==(const CompositePlex&) const = default;
};

struct CompositeDescriptor {
  uint64_t volume_size = 0;
  // The volume's GUID with its first three fields turned to big-endian, as volume handlers show it.
  disks::VolumeGuid volume_guid{};
  std::vector<CompositePlex> plexes;
};

// What the builder needs of the first-generation disk behind a disk of the model.
struct CompositeDiskIdentity {
  uint32_t ordinal = 0;
  uint64_t lock_target = 0;
};
// Null when the model's disk has no first-generation disk.
using CompositeDiskResolver = std::function<std::optional<CompositeDiskIdentity>(ObjectId disk)>;

CompositeDescriptor BuildCompositeDescriptor(const LdmLocation& location,
                                             const CompositeDiskResolver& identify);
// The same for the local model, whose disks carry their first-generation disk's ordinal as id.
CompositeDescriptor BuildCompositeDescriptor(const LdmLocation& location);

// The disk with this lock target among the disks of all computers; none for 0.
disks::stddisk* FindStdDiskByLockTarget(uint64_t target);

namespace CompositeVolumeFactory {

// A first-generation disk whose sectors are the device mapper's volume.
class DMStdDisk final : public disks::stddisk {
 public:
  DMStdDisk(std::unique_ptr<DM::DeviceMapper> mapper, uint64_t size, uint32_t sector_size);
  ~DMStdDisk() override;

  // Refuses a request past the volume's end.
  ErrorRef RawIo(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

  DM::DeviceMapper& GetDeviceMapper() const { return *mapper_; }

 private:
  std::unique_ptr<DM::DeviceMapper> mapper_;
};

// Writes the ordinals of the disks found (by lock target, else by ordinal) into the entries; an
// entry whose disk is not found names a disk that is not there, and fails every request.
std::unique_ptr<DM::DeviceMapper> Build(CompositeDescriptor& descriptor);

std::unique_ptr<DMStdDisk> CreateDMStdDisk(std::unique_ptr<DM::DeviceMapper> mapper, uint64_t size,
                                           uint32_t sector_size);

}  // namespace CompositeVolumeFactory
}  // namespace Fdisk

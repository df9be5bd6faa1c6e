/*
 * Turns a dynamic volume of several extents into one disk that a volume handler can take. The
 * location becomes a descriptor, the descriptor a device mapper, and the mapper a disk with the
 * default sector size. While the descriptor is built, each disk id can be resolved through a
 * callback into the ordinal and lock target of the attached disk.
 */
#include "disks/bridge/composite_volume.h"

#include "disks/holders/lookups.h"
#include "disks/mapper/composite_volume.h"
#include "disks/model/master.h"
#include "disks/model/old_disk.h"

namespace disks {

bool AttachComposite(da_computer& computer, vol_handler& handler, const VolumeGuid& guid,
                     const Fdisk::LdmLocation& location, Fdisk::ObjectId stage,
                     Fdisk::ObjectId model_computer) {
  namespace Factory = Fdisk::CompositeVolumeFactory;
  // A disk that a disk group names but that is not attached has no disk of the disk layer.
  const auto identify = [&](Fdisk::ObjectId id) -> std::optional<Fdisk::CompositeDiskIdentity> {
    const Fdisk::DiskMap& disks = Fdisk::Utility::GetComputer(stage, model_computer).GetDisks();
    const auto found = disks.find(id);
    // Both an id that the model does not know and a disk of another class end as null here, and so
    // as no identity.
    const auto* old_disk =
        found == disks.end() ? nullptr : dynamic_cast<const Fdisk::Old::Disk*>(found->second);
    if (old_disk == nullptr) return std::nullopt;
    return Fdisk::CompositeDiskIdentity{.ordinal = old_disk->GetOldDisk().GetOrdinal(),
                                        .lock_target = old_disk->GetOldDisk().GetLockTarget()};
  };
  try {
    Fdisk::CompositeDescriptor descriptor = Fdisk::BuildCompositeDescriptor(location, identify);
    std::unique_ptr<Fdisk::DM::DeviceMapper> mapper = Factory::Build(descriptor);
    std::unique_ptr<Factory::DMStdDisk> disk =
        Factory::CreateDMStdDisk(std::move(mapper), descriptor.volume_size, kDefaultSectorSize);
    // A refusal falls through to the trace and to the same false that a thrown error gives.
    if (handler.AttachDmDisk(computer, guid, std::move(disk))) return true;
    Fdisk::Log("Easy volume: the volume refuses the disk of its %zu pieces",
               location.GetExtents().size());
  } catch (const Common::Error& error) {
    Fdisk::Log("Easy volume: the %zu pieces make no volume (0x%08X)", location.GetExtents().size(),
               error.Code());
  }
  return false;
}

}  // namespace disks

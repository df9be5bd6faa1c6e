/*
 * Gives disks and volumes their starting properties and derives a cylinder count and a track end
 * from a disk's geometry. The constructors write straight into the property container, so derived
 * classes start with those keys present. A geometry without sectors per track is accepted and
 * leads to neither a division nor an alignment.
 */
#include "disks/model/disk.h"

#include "disks/model/chs_helpers.h"

namespace Fdisk {

// With 63 sectors per track, highest head 254 and last sector 1000000 this gives 1000000 / 255 =
// 3921, then 3921 / 63 = 62 cylinders. The sum is wider than uint8_t, so head 255 gives a divisor
// of 256, not 0.
AdvancedLocus::AdvancedLocus(uint8_t sectors_per_track, uint8_t highest_head, uint64_t last_sector)
    : geometry{.sector = sectors_per_track,
               .head = highest_head,
               .cylinder = sectors_per_track == 0
                               ? 0
                               : last_sector / (highest_head + 1u) / sectors_per_track},
      last_sector(last_sector) {}

uint64_t GetTrackAlignedEnd(const AdvancedLocus& locus) {
  uint64_t end = locus.last_sector;
  if (locus.geometry.sector != 0) {
    ChsAlignLba(static_cast<uint32_t>(disks::Rounding::kDownToTrackEnd), end, locus.geometry);
  }
  return end;
}

Disk::Disk() {
  NamedVars::VarContainer& vars = GetVars();
  vars.Set(keys::SectorSize, 0);
  vars.Set(keys::BIOS_NUMBER, 0);
  vars.Set(keys::AdvancedLocus, AdvancedLocus());
  vars.Set(keys::HDInterfaceType, HDInterfaceType::Unknown);
  vars.Set(keys::HDInterfaceHost, 0);
  vars.Set(keys::HDInterfaceBus, 0);
  vars.Set(keys::HDInterfaceTarget, 0);
  vars.Set(keys::Model, std::string());
  vars.Set(keys::PhysicalName, std::u16string());
  vars.Set(keys::HWSerialNumber, std::u16string());
  vars.Set(keys::NtSerial, 0);
  vars.Set(keys::Ordinal, 0);
}

Volume::Volume(uint32_t status) : status_(status) { GetVars().Set(keys::Size, 0); }

Volume::Volume(ObjectId stage, ObjectId computer, ObjectId portion, uint32_t status)
    : status_(status) {
  NamedVars::VarContainer& vars = GetVars();
  vars.Set(keys::StageID, stage);
  vars.Set(keys::ComputerID, computer);
  vars.Set(keys::PortionID, portion);
  vars.Set(keys::Size, 0);
}

DiskMissing::DiskMissing() : device_(nullptr, SimpleDiskRestricted::Mode::kRefuse) {}

}  // namespace Fdisk

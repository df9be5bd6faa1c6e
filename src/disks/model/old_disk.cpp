/*
 * Describes a disk of the disk layer in the storage model's terms. The constructor copies sector
 * size, geometry, interface address and number into named properties once, so later changes of the
 * disk do not reach them, while sector access goes through to the disk itself.
 */
#include "disks/model/old_disk.h"

#include "disks/holders/stddisk.h"
#include "disks/model/master.h"

namespace Fdisk::Old {

Disk::Disk(disks::stddisk& disk)
    : disk_(disk), device_(&disk, SimpleDiskRestricted::Mode::kPassThrough) {
  // Not drawn from NewId, so it can equal the id of an object of another kind.
  SetId(ObjectId{disk.GetOrdinal()});
  const disks::DiskInterface& interface = disk.GetInterface();
  NamedVars::VarContainer& vars = GetVars();
  vars.Set(keys::SectorSize, disk.sector_size());
  vars.Set(keys::AdvancedLocus,
           AdvancedLocus(disk.geometry().sector, disk.geometry().head, disk.last_sector()));
  vars.Set(keys::HDInterfaceHost, interface.host);
  vars.Set(keys::HDInterfaceBus, interface.bus);
  vars.Set(keys::HDInterfaceTarget, interface.target);
  vars.Set(keys::HDInterfaceType, static_cast<HDInterfaceType>(interface.type));
  vars.Set(keys::DiskNumber, disk.GetBriskApiNumber());
  Log("Fdisk2: Use Disk %u host= %u bus = %u target = %u", disk.GetOrdinal(), interface.host,
      interface.bus, interface.target);
}

}  // namespace Fdisk::Old

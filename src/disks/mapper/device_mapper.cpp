/*
 * Holds the building steps of a device mapper as free functions: the mapper comes first, then a
 * plex, then the sub-disks that refer to the plex by its id.
 */
#include "disks/mapper/device_mapper.h"

namespace Fdisk::DM {

std::unique_ptr<DeviceMapper> CreateDeviceMapper(const NamedVars::VarContainer& properties,
                                                 const MemberDisks& members) {
  return std::make_unique<DeviceMapper>(properties, members);
}

uint32_t CreatePlex(DeviceMapper& mapper, const NamedVars::VarContainer& properties) {
  if (properties.GetOr(keys::Composite, false)) return 0;
  return mapper.GetPlextor().AddPlex(properties, mapper.GetMemberDisks());
}

uint32_t AddSubDisk(DeviceMapper& mapper, uint32_t plex_id, uint32_t column, uint64_t offset,
                    uint64_t length, uint32_t member_key, bool present) {
  // The visitor carries the arguments into the plex, whose Accept leads to VisitSimplePlex and so
  // to the plex's own AddSubDisk.
  BuildSubDisk visitor(column, offset, length, member_key, mapper.GetObservers(), present);
  mapper.GetPlextor().GetPlex(plex_id).Accept(visitor);
  return 0;
}

void NotifyObservers(const DeviceMapper& mapper, const Message& message) {
  mapper.GetObservers().NotifyObservers(message);
}

}  // namespace Fdisk::DM

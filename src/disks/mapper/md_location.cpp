/*
 * Assembles an md array when the location is constructed and wraps the resulting mapper in a
 * CompoundDisk, through which the array's sectors are reached.
 */
#include "disks/mapper/md_location.h"

namespace Fdisk {

MDLocation::MDLocation(uint32_t raid_disks, uint64_t size, uint32_t level,
                       const DM::MemberDisks& member_disks, std::vector<MdMemberRecord> members,
                       uint32_t chunk_size, uint32_t sector_size, uint32_t layout,
                       std::unique_ptr<MessageReceiver> receiver)
    : members_(std::move(members)),
      raid_disks_(raid_disks),
      size_(size),
      sector_size_(sector_size),
      level_(level),
      layout_(layout),
      receiver_(std::move(receiver)),
      member_disks_(member_disks) {
  const MdArrayShape shape{
      .raid_disks = raid_disks, .level = level, .chunk_size = chunk_size, .layout = layout};
  properties_ = MdPlexProperties(shape);
  // Uses members_ because the parameter has already been moved from; the assembly sorts this
  // vector in place.
  std::shared_ptr<DM::DeviceMapper> mapper = AssembleMdArray(shape, members_, member_disks_);
  // A location without a receiver works but reports nothing. The observer joins after assembly,
  // and must do so before the mapper is moved into the device below.
  if (receiver_) {
    observer_ = std::make_shared<DM::MethodObserver<MessageReceiver, const DM::Message*>>(
        *receiver_, &MessageReceiver::Receive);
    mapper->GetObservers().AddObserver(observer_);
  }
  // Four sectors a track and three heads.
  geometry_ = {.sector = 4, .head = 2, .cylinder = std::max<uint64_t>(size / 8, 1) - 1};
  device_ = std::make_shared<CompoundDisk>(std::move(mapper), size - 1, sector_size, geometry_);
}

std::unique_ptr<PortionLocation> MDLocation::Clone() const {
  // The copy duplicates the member list but only the pointers to device, receiver and observer.
  return std::make_unique<MDLocation>(*this);
}

}  // namespace Fdisk

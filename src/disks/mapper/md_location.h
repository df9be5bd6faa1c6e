// The location of an md array that the system assembles itself from the member portions that the
// md driver found. It offers the array's sectors, and tells the driver of each member that fails.
#pragma once

#include <memory>
#include <vector>

#include "disks/mapper/compound_disk.h"
#include "disks/mapper/md_array.h"
#include "disks/model/portion.h"

namespace Fdisk {

class MDLocation final : public PortionLocation {
 public:
  // Hears the device mapper's messages; the md driver's copies and queues them.
  class MessageReceiver {
   public:
    virtual ~MessageReceiver() = default;
    // The message lives only for the call.
    virtual void Receive(const DM::Message* message) = 0;
    virtual std::unique_ptr<MessageReceiver> Clone() const = 0;
  };

  // Assembles the array over `member_disks`, keyed by the members' portion ids, which must outlive
  // the location and its clones. Throws as AssembleMdArray says.
  MDLocation(uint32_t raid_disks, uint64_t size, uint32_t level,
             const DM::MemberDisks& member_disks, std::vector<MdMemberRecord> members,
             uint32_t chunk_size, uint32_t sector_size, uint32_t layout,
             std::unique_ptr<MessageReceiver> receiver);

  void Accept(LocationVisitor& visitor) override { visitor.Visit(*this); }
  // Shares the array device, the receiver and the device mapper.
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override { return device_.get(); }

  CompoundDisk& GetDevice() const { return *device_; }
  // Sorted by role.
  const std::vector<MdMemberRecord>& GetMembers() const { return members_; }
  uint32_t GetRaidDisks() const { return raid_disks_; }
  uint64_t GetSize() const { return size_; }
  uint32_t GetLevel() const { return level_; }
  uint32_t GetLayout() const { return layout_; }
  uint32_t GetSectorSize() const { return sector_size_; }
  const DM::MemberDisks& GetMemberDisks() const { return member_disks_; }
  const ChsAddress& GetGeometry() const { return geometry_; }

 private:
  std::vector<MdMemberRecord> members_;
  uint32_t raid_disks_;
  uint64_t size_;
  uint32_t sector_size_;
  uint32_t level_;
  uint32_t layout_;
  NamedVars::VarContainer properties_;
  std::shared_ptr<MessageReceiver> receiver_;
  // The device mapper holds it weakly; it lives as long as the receiver's holders.
  std::shared_ptr<DM::MessageObserver> observer_;
  DM::MemberDisks member_disks_;
  ChsAddress geometry_;
  std::shared_ptr<CompoundDisk> device_;
};

}  // namespace Fdisk

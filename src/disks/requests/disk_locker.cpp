#include "disks/requests/disk_locker.h"

#include <algorithm>

#include "disks/ldm/disk_group_seeker.h"
#include "disks/mapper/md_location.h"
#include "disks/model/locations.h"

namespace Fdisk::Utility {

class DiskLocker::Impl : public LocationVisitor {
 public:
  Impl(ObjectId stage, ObjectId computer) : computer_(&GetComputer(stage, computer)) {
    disks_ = computer_->GetDisks();
  }

  void Add(const PSPortion& portion) {
    current_portion_ = &portion;
    current_driver_ = &computer_->GetPSDriverFactory().GetDriver(portion.GetDriverId());
    portion.GetLocation().Accept(*this);
  }

  Computer& computer() const { return *computer_; }
  const DiskMap& disks() const { return disks_; }
  const std::vector<ObjectId>& set() const { return set_; }

  void Visit(MbrLocation& location) override { AddDisk(location.GetDiskId()); }
  void Visit(GptLocation& location) override { AddDisk(location.GetDiskId()); }
  void Visit(SFLocation& location) override { AddDisk(location.GetDiskId()); }
  void Visit(RawLocation& location) override { AddDisk(location.GetDiskId()); }
  void Visit(ApplePTLocation& location) override { AddDisk(location.GetDiskId()); }
  void Visit(LdmLocation& /*location*/) override {
    const LdmDiskGroupSeeker seeker(*current_driver_, *current_portion_);
    for (const ObjectId disk : seeker.GetDisks()) AddDisk(disk);
  }
  void Visit(MDLocation& location) override {
    for (const MdMemberRecord& member : location.GetMembers()) {
      if (member.role != -1) AddDisk(member.disk);
    }
  }
  void Visit(MDLiveLocation& /*location*/) override {}
  void Visit(UnsupportedLocation& location) override {
    for (const LocationExtentRecord& extent : location.GetExtents()) AddDisk(extent.disk);
  }

 private:
  void AddDisk(ObjectId disk) {
    if (std::find(set_.begin(), set_.end(), disk) == set_.end()) set_.push_back(disk);
  }

  Computer* computer_;
  DiskMap disks_;
  std::vector<ObjectId> set_;
  const PSPortion* current_portion_ = nullptr;
  PSDriver* current_driver_ = nullptr;
};

DiskLocker::DiskLocker(ObjectId stage, ObjectId computer, ObjectId portion)
    : impl_(std::make_unique<Impl>(stage, computer)) {
  impl_->Add(GetPortion(stage, computer, portion));
}

DiskLocker::DiskLocker(ObjectId stage, ObjectId computer, std::vector<ObjectId> portions)
    : impl_(std::make_unique<Impl>(stage, computer)) {
  const PSManager& manager = impl_->computer().GetPSManager();
  for (const ObjectId portion : portions) impl_->Add(manager.FindPortion(portion));
}

DiskLocker::~DiskLocker() = default;

const std::vector<ObjectId>& DiskLocker::GetDiskSet() const { return impl_->set(); }

ErrorRef DiskLocker::Lock() {
  std::map<ObjectId, Disk*> locked;
  for (const ObjectId id : impl_->set()) {
    const auto found = impl_->disks().find(id);
    if (found == impl_->disks().end()) continue;
    const ErrorRef error = found->second->Lock();
    if (error.Code() == 0) {
      locked.emplace(id, found->second);
      continue;
    }
    for (const auto& [locked_id, disk] : locked) {
      if (ErrorRef undo = disk->Unlock(); undo.Code() != 0) throw Error(undo);
    }
    return error;
  }
  return NoError;
}

ErrorRef DiskLocker::Unlock() {
  for (const ObjectId id : impl_->set()) {
    const auto found = impl_->disks().find(id);
    if (found == impl_->disks().end()) continue;
    if (ErrorRef error = found->second->Unlock(); error.Code() != 0) throw Error(error);
  }
  return NoError;
}

ErrorRef DiskLocker::LockDisks(ObjectId stage, ObjectId computer, ObjectId portion) {
  return DiskLocker(stage, computer, portion).Lock();
}

ErrorRef DiskLocker::UnlockDisks(ObjectId stage, ObjectId computer, ObjectId portion) {
  return DiskLocker(stage, computer, portion).Unlock();
}

ErrorRef DiskLocker::LockDisks(ObjectId stage, ObjectId computer, std::vector<ObjectId> portions) {
  return DiskLocker(stage, computer, std::move(portions)).Lock();
}

ErrorRef DiskLocker::UnlockDisks(ObjectId stage, ObjectId computer,
                                 std::vector<ObjectId> portions) {
  return DiskLocker(stage, computer, std::move(portions)).Unlock();
}

}  // namespace Fdisk::Utility

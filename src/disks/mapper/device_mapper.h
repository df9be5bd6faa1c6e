// A volume over several member devices, built in three steps:
//
//   auto mapper = CreateDeviceMapper(volume_properties, members);
//   const uint32_t plex = CreatePlex(*mapper, plex_properties);
//   AddSubDisk(*mapper, plex, column, offset, length, member_key, present);
//
// and then read and written through GetPlextor().GetIO().
#pragma once

#include <memory>
#include <vector>

#include "disks/mapper/plextor.h"

namespace Fdisk::DM {

class DeviceMapper {
 public:
  // The member devices must outlive the device mapper, unless it is given them to keep.
  DeviceMapper(const NamedVars::VarContainer& properties, MemberDisks members)
      : plextor_(properties), members_(std::move(members)) {}
  DeviceMapper(const DeviceMapper&) = delete;
  DeviceMapper& operator=(const DeviceMapper&) = delete;

  Plextor& GetPlextor() { return plextor_; }
  const MemberDisks& GetMemberDisks() const { return members_; }
  MessageHub& GetObservers() { return observers_; }
  const MessageHub& GetObservers() const { return observers_; }

  // Keeps a device that stands between the device mapper and a member.
  void KeepDevice(std::unique_ptr<SimpleDisk> device) { kept_.push_back(std::move(device)); }
  // Keeps the keeper of the volume's stale marks and hands it to the volume's I/O.
  void SetStaleMarkKeeper(std::unique_ptr<StaleMarkKeeper> keeper) {
    keeper_ = std::move(keeper);
    plextor_.GetIO().SetStaleMarkKeeper(keeper_.get());
  }

 private:
  MessageHub observers_;
  std::vector<std::unique_ptr<SimpleDisk>> kept_;
  std::unique_ptr<StaleMarkKeeper> keeper_;
  Plextor plextor_;
  MemberDisks members_;
};

std::unique_ptr<DeviceMapper> CreateDeviceMapper(const NamedVars::VarContainer& properties,
                                                 const MemberDisks& members);

// The new plex's id; 0 and nothing built when the properties say "Composite".
uint32_t CreatePlex(DeviceMapper& mapper, const NamedVars::VarContainer& properties);

// Throws DM::Error kNoSuchPlex. A sub-disk that is not present fails every request that reaches it.
uint32_t AddSubDisk(DeviceMapper& mapper, uint32_t plex_id, uint32_t column, uint64_t offset,
                    uint64_t length, uint32_t member_key, bool present);

void NotifyObservers(const DeviceMapper& mapper, const Message& message);

class BuildSubDisk final : public PlexVisitor {
 public:
  BuildSubDisk(uint32_t column, uint64_t offset, uint64_t length, uint32_t member_key,
               const MessageHub& hub, bool present)
      : column_(column),
        offset_(offset),
        length_(length),
        member_key_(member_key),
        hub_(&hub),
        present_(present) {}

  void VisitSimplePlex(SimplePlex& plex) override {
    plex.AddSubDisk(column_, offset_, length_, member_key_, hub_, present_);
  }

 private:
  uint32_t column_;
  uint64_t offset_;
  uint64_t length_;
  uint32_t member_key_;
  const MessageHub* hub_;
  bool present_;
};

}  // namespace Fdisk::DM

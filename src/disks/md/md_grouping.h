// The md arrays among the MBR partitions of type 0xFD of a layer: each member's superblock is read
// in the first version that accepts it, and members whose superblocks match form one array. A
// strategy then sees each array with its members.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "disks/mapper/messages.h"
#include "disks/md/superblock.h"
#include "disks/model/driver.h"

namespace Fdisk::MD {

// One array found on the disks; it lives only for its grouping run.
class MDDevice : public std::enable_shared_from_this<MDDevice> {
 public:
  explicit MDDevice(const MDCandidateDisk& first)
      : super_(first.super().Clone()), place_(first.place().Clone()) {}

  const std::vector<MDCandidateDisk>& members() const { return members_; }
  void AddMember(const MDCandidateDisk& member) { members_.push_back(member); }
  // The superblock that gives the array's shape: of the newest members, the one whose shape most
  // of them share, the first of equals.
  void ChooseTemplate();
  const MDSuperWrapper& super() const { return *super_; }
  // The member's superblock gives the array's level, members, layout, chunk and size.
  bool HasShapeOf(const MDSuperWrapper& member) const;

  int32_t GetLevel() const { return super_->GetLevel(); }
  uint32_t GetRaidDisks() const { return super_->GetRaidDisks(); }
  Uuid GetUuid() const { return super_->GetUuid(); }
  uint32_t GetLayout() const { return super_->GetLayout(); }
  uint32_t GetChunkSize() const { return super_->GetChunkSize() / 512; }  // Sectors.
  uint32_t GetSectorSize() const { return 512; }
  // None for an array that the device mapper cannot serve: an unknown level or layout, or a
  // striped level without a chunk size.
  std::optional<uint64_t> GetSize() const;

  void KeepMessage(const DM::Message& message) { message_ = message.Clone(); }
  const DM::Message* message() const { return message_.get(); }

 private:
  std::vector<MDCandidateDisk> members_;
  std::unique_ptr<MDSuperWrapper> super_;
  std::unique_ptr<MDSuperPlaceWrapper> place_;
  std::unique_ptr<DM::Message> message_;
};

class ProcessStrategy {
 public:
  virtual ~ProcessStrategy() = default;
  virtual void BeginDevice(MDDevice& /*device*/) {}
  virtual void AddMember(const MDCandidateDisk& /*member*/) {}
  virtual void EndDevice(MDDevice& /*device*/) {}
};

// Reads the members of `layer` and hands each array to `strategy`.
void GroupDevices(const PortionMap& layer, ProcessStrategy& strategy);

// The layer of md portions: one portion with an MDLocation for each array that can be served.
PortionMap BuildHeadLayer(const PortionMap& layer, ObjectId driver);

// The member portions and the sectors of their superblocks: the md driver's store.
class StoreLayerBuilder : public ProcessStrategy, public StoreLocation {
 public:
  explicit StoreLayerBuilder(const PortionMap& layer) : layer_(layer) {}

  void AddMember(const MDCandidateDisk& member) override;
  PortionMap GetPortions() const override { return members_; }
  std::map<ObjectId, std::vector<uint64_t>> GetStoredSectors() const { return sectors_; }

 private:
  PortionMap layer_;
  PortionMap members_;
  std::map<ObjectId, std::vector<uint64_t>> sectors_;
};

// The md code's trace: printf rules, level 1, its own category.
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);

}  // namespace Fdisk::MD

// The Apple partition-map driver: it claims the whole disks left unclaimed whose block 0 and map
// read, and presents every map entry, free space included, as a portion.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "disks/apple/apple_map.h"
#include "disks/model/driver.h"

namespace Fdisk {

class PSAppleDriver : public PSDriver {
 public:
  // The whole disks that carry a map, and the sectors of block 0 and the map.
  class AppleStoreLocation : public StoreLocation {
   public:
    PortionMap GetPortions() const override { return portions; }
    std::map<ObjectId, std::vector<uint64_t>> GetStoredSectors() const { return sectors; }

    PortionMap portions;
    std::map<ObjectId, std::vector<uint64_t>> sectors;
  };

  PSAppleDriver();
  ~PSAppleDriver() override;

  void Accept(PSDriverVisitor& visitor) override { visitor.Visit(*this); }
  using PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& raw, const PortionMap& head) override;
  PortionMap& GetPortions() override { return portions_; }
  Location* GetStoreLocation() override { return store_.get(); }
  using PSDriver::Deploy;
  using PSDriver::Remove;
  // A new map in memory on each whole disk given.
  ErrorRef Deploy(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  // The map of each whole disk given is erased at Commit.
  ErrorRef Remove(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  IdResult CreatePortion(const NamedVars::VarContainer& request) override;
  ErrorRef DeletePortion(const NamedVars::VarContainer& request) override;
  ErrorRef ChangePortion(const NamedVars::VarContainer& request) override;
  ErrorRef Commit() override;

 private:
  void Clear();
  void RebuildPortions();
  PSPortion MakePortion(ObjectId disk, const ApplePT::MapEntry& entry, SimpleDisk& device) const;
  ApplePT::ApplePartitionsBase& RequireMap(ObjectId disk);

  PortionMap portions_;
  PortionMap input_;
  std::map<ObjectId, std::map<uint64_t, ObjectId>> starts_;
  std::map<ObjectId, std::unique_ptr<ApplePT::ApplePartitionsBase>> maps_;
  std::unique_ptr<AppleStoreLocation> store_;
};

}  // namespace Fdisk

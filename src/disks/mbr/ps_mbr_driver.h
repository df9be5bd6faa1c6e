// The MBR scheme driver: it claims every whole disk whose MBR and chain of EBRs read, and presents
// the disk's data partitions and free regions. Changes stay in memory until Commit.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "disks/mbr/disk_layout.h"
#include "disks/model/driver.h"

namespace Fdisk {

class PSMbrDriver : public PSDriver {
 public:
  // The whole disks that the driver holds, and the sectors of their EBRs.
  class StoreMbrLocation : public StoreLocation {
   public:
    explicit StoreMbrLocation(PSMbrDriver& driver) : driver_(&driver) {}
    PortionMap GetPortions() const override;
    // By raw portion id; the MBR itself is not listed. Reading errors are thrown.
    std::map<ObjectId, std::vector<uint64_t>> GetStoredSectors() const;

   private:
    PSMbrDriver* driver_;
  };

  PSMbrDriver();
  ~PSMbrDriver() override;

  void Accept(PSDriverVisitor& visitor) override { visitor.Visit(*this); }
  using PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& raw, const PortionMap& head) override;
  PortionMap& GetPortions() override { return portions_; }
  Location* GetStoreLocation() override { return &store_; }
  // An empty table in memory for each disk that has none; written with its first partition.
  ErrorRef Deploy(PSDriverFactory& factory, const DiskMap& disks, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Deploy(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  // Sector 0 of each disk becomes zeros at the next Commit.
  ErrorRef Remove(PSDriverFactory& factory, const DiskMap& disks, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Remove(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  IdResult CreatePortion(const NamedVars::VarContainer& request) override;
  ErrorRef DeletePortion(const NamedVars::VarContainer& request) override;
  ErrorRef ChangePortion(const NamedVars::VarContainer& request) override;
  // Writes the layouts that requests, Deploy or Remove changed. Write failures are thrown.
  ErrorRef Commit() override;

  // Reads one disk's tables into the driver, as ProcessDisks would; a disk it holds stays as it is.
  ErrorRef LoadDisk(ObjectId disk, SimpleDisk& device);
  const Mbr::DiskLayout* GetLayout(ObjectId disk) const;

 private:
  void Clear();
  void RebuildPortions();
  Mbr::DiskLayout& RequireLayout(ObjectId disk);
  PSPortion& RequirePortion(ObjectId portion);
  PSPortion MakePortion(ObjectId disk, const Mbr::Partition& record, Mbr::DiskLayout& layout);

  PortionMap portions_;
  PortionMap head_copy_;
  std::map<ObjectId, std::map<uint64_t, ObjectId>> portion_ids_;
  std::map<ObjectId, std::unique_ptr<Mbr::DiskLayout>> layouts_;
  std::set<ObjectId> touched_;  // The disks that Commit writes.
  StoreMbrLocation store_;
};

}  // namespace Fdisk

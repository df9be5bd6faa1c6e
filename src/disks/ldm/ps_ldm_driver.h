// The scheme driver of dynamic disks. At each rescan it reads the disk groups (ldm_model.h) and
// replaces what it understands of the dynamic disks, their MBR portions and their GPT portions of
// the two LDM types, by one portion per volume and one reserved portion per disk listing its free
// space. Every other portion passes unchanged. Disks that a group names but that are absent
// become missing disks of the computer.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "disks/ldm/ldm_model.h"
#include "disks/model/driver.h"

namespace Fdisk {

class PSLdmDriver : public PSDriver {
 public:
  // What the driver keeps of the disks it reads: their raw portions and the database's sectors.
  class LdmDriverLocation : public StoreLocation {
   public:
    LdmDriverLocation(PortionMap portions, std::map<ObjectId, std::set<uint64_t>> sectors)
        : portions_(std::move(portions)), sectors_(std::move(sectors)) {}
    PortionMap GetPortions() const override { return portions_; }
    std::map<ObjectId, std::set<uint64_t>> GetStoredSectors() const { return sectors_; }

   private:
    PortionMap portions_;
    std::map<ObjectId, std::set<uint64_t>> sectors_;
  };

  void Accept(PSDriverVisitor& visitor) override { visitor.Visit(*this); }
  using PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& raw, const PortionMap& head) override;
  PortionMap& GetPortions() override { return head_; }
  Location* GetStoreLocation() override;
  ErrorRef ReprocessDisks(const PortionMap& lower) override;
  DiskMap& GetDisks() override { return missing_map_; }
  IdResult CreatePortion(const NamedVars::VarContainer& request) override;
  ErrorRef DeletePortion(const NamedVars::VarContainer& request) override;
  ErrorRef ChangePortion(const NamedVars::VarContainer& request) override;
  ErrorRef Commit() override;

  // The disk ids of each group's present disks.
  std::vector<std::vector<ObjectId>> GetDiskGroups() const;
  const Ldm::LdmComputer& GetComputer() const { return computer_; }

 private:
  void BuildHeadLayer();

  Ldm::LdmComputer computer_;
  PortionMap head_;
  PortionMap lower_;
  PortionMap raw_;
  std::vector<std::unique_ptr<DiskMissing>> missing_;
  DiskMap missing_map_;
  std::unique_ptr<LdmDriverLocation> location_;
  std::map<ObjectId, SimpleDisk*> devices_;
};

}  // namespace Fdisk

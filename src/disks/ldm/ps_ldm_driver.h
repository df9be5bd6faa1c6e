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
#include "disks/ldm/ldm_volume_device.h"
#include "disks/ldm/stale_marks.h"
#include "disks/ldm/volume_operations.h"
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

  PSLdmDriver() { live_->computer = &computer_; }
  PSLdmDriver(const PSLdmDriver&) = delete;
  PSLdmDriver& operator=(const PSLdmDriver&) = delete;
  // The devices of its volumes may outlive it, and then mark only the disks.
  ~PSLdmDriver() override {
    const MutexGuard guard(live_->mutex);
    live_->computer = nullptr;
  }
  // A deep copy of the database in memory; the missing-disk objects are shared.
  std::unique_ptr<PSDriver> Clone() const override;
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
  // Make the named disks members of a group (or, with "ImportForeign", import them from their
  // group), and take them out again. Only the disks of the raw layer or the disk map are acted on.
  ErrorRef Deploy(PSDriverFactory& factory, const DiskMap& disks, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Deploy(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Remove(PSDriverFactory& factory, const DiskMap& disks, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Remove(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  bool IsModified() const override { return !unchanged_; }

  // The disk ids of each group's present disks.
  std::vector<std::vector<ObjectId>> GetDiskGroups() const;
  const Ldm::LdmComputer& GetComputer() const { return computer_; }

 private:
  struct VolumeOfPortion {
    Ldm::LdmDiskGroup* group = nullptr;
    Ldm::LdmRecord* volume = nullptr;
  };
  void BuildHeadLayer();
  // The steps of BuildHeadLayer, in their order.
  void AddVolumePortion(const Ldm::LdmVolumeEntry& entry);
  void CollectVolumePieces(const Ldm::LdmVolumeEntry& entry, LdmLocation::Extents& extents,
                           Ldm::VolumeDisks& disks) const;
  void AddFreeSpacePortions();
  void KeepLowerPortions();
  // Throws Fdisk::Error with the code of what is not found.
  VolumeOfPortion FindVolumeOfPortion(ObjectId portion, bool break_mirror = false);
  // The request's disks as the volume operations name them; throws Fdisk::Error.
  std::vector<Ldm::LdmSpaceRequest> SpaceRequests(const std::vector<LdmOpRequest>& requests,
                                                  bool one_group, Ldm::LdmDiskGroup** group);
  ErrorRef DeployDisks(PSDriverFactory& factory, const std::set<ObjectId>& named,
                       const PortionMap& portions, const NamedVars::VarContainer& request);
  ErrorRef RemoveDisks(PSDriverFactory& factory, const std::set<ObjectId>& named,
                       const PortionMap& portions, const NamedVars::VarContainer& request);
  // The devices of every disk of the model, missing ones included.
  Ldm::VolumeDisks Devices() const;

  Ldm::LdmComputer computer_;
  PortionMap head_;
  PortionMap lower_;
  PortionMap raw_;
  std::vector<std::shared_ptr<DiskMissing>> missing_;
  DiskMap missing_map_;
  std::unique_ptr<LdmDriverLocation> location_;
  std::map<ObjectId, SimpleDisk*> devices_;
  bool unchanged_ = true;
  // Its mutex is held by every request and rescan, so that a stale mark, which rewrites the
  // database and the records, never runs beside one.
  std::shared_ptr<Ldm::LiveDatabase> live_ = std::make_shared<Ldm::LiveDatabase>();
};

}  // namespace Fdisk

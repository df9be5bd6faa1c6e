// The top of the storage model. One master owns the stages, a stage owns computers, and a computer
// owns its disks, its volumes, its scheme manager and its drivers. The local computer rebuilds all
// of that from the disk layer's disks at every refresh.
//
// The model is used from one thread at a time and takes no locks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "disks/model/disk.h"
#include "disks/model/driver.h"
#include "disks/model/error_simulation.h"
#include "disks/model/ps_manager.h"

namespace Fdisk {

class Stage;

class Master {
 public:
  class Error : public Fdisk::Error {
   public:
    using Fdisk::Error::Error;
  };

  // Replaces the whole model; returns the id of the new real stage.
  static ObjectId Create();
  // Null before Create.
  static Master* Instance();
  static void Destroy();

  Master();
  ~Master();
  Master(const Master&) = delete;
  Master& operator=(const Master&) = delete;

  ObjectId GetCurrentStageId() const { return current_stage_; }
  // Throws Master::Error(kNoStage).
  Stage& GetStage(ObjectId id) const;
  // Replaces a stage of the same id.
  ObjectId AddStage(std::unique_ptr<Stage> stage);
  ErrorRef DeleteStage(ObjectId id);

 private:
  std::map<ObjectId, std::unique_ptr<Stage>> stages_;
  ObjectId current_stage_{};
};

// A disk's interface address, which selects its simulated faults.
struct DiskIdentity {
  HDInterfaceType type = HDInterfaceType::Unknown;
  uint32_t host = 0;
  uint32_t bus = 0;
  uint32_t target = 0;

  auto operator<=>(const DiskIdentity& other) const {
    if (type != other.type) {
      return static_cast<int32_t>(type) <=> static_cast<int32_t>(other.type);
    }
    return std::tie(host, bus, target) <=> std::tie(other.host, other.bus, other.target);
  }
  bool operator==(const DiskIdentity&) const = default;
};

class Computer : public IdObject, public PropertyObject {
 public:
  using Volumes = std::map<ObjectId, std::unique_ptr<Volume>>;
  using ErrorSimulationTable =
      std::map<DiskIdentity, std::vector<ErrorSimulation::ErrorSimulationRecord>>;

  // Stores "StageID" on itself.
  explicit Computer(ObjectId stage);
  ~Computer() override;

  ObjectId GetStageId() const { return stage_; }
  // Those that the computer owns and those that drivers present.
  const DiskMap& GetDisks() const { return disks_; }
  const Volumes& GetVolumes() const { return volumes_; }
  PSManager& GetPSManager() { return manager_; }
  PSDriverFactory& GetPSDriverFactory() { return factory_; }

  // Replaces a disk of the same id; returns the id. With simulated faults configured, a disk whose
  // address has some is registered wrapped in a simulator.
  ObjectId AddDisk(std::unique_ptr<Disk> disk);
  // Nothing in the product configures faults: only tests do.
  void SetErrorSimulation(ErrorSimulationTable table) { simulation_ = std::move(table); }
  void AddSimulatedError(const DiskIdentity& identity,
                         const ErrorSimulation::ErrorSimulationRecord& record);
  // The disk itself, or the disk wrapped with the faults of its address. Throws Fdisk::Error when
  // a fault overlaps another of the same operation or lies outside the disk.
  std::unique_ptr<Disk> ApplyErrorSimulation(std::unique_ptr<Disk> disk) const;
  void RemoveDisk(ObjectId id);
  void ClearDisks();
  // Disks that stay owned by the drivers that present them; ids taken already are left alone.
  void AddDriverDisks(const DiskMap& disks);
  // Forgets the drivers' disks, before the drivers go.
  void DropDriverDisks();
  // Replaces a volume of the same id; returns the id. Without a volume does nothing and returns 0.
  ObjectId AddVolume(std::unique_ptr<Volume> volume);
  void RemoveVolume(ObjectId id);
  void ClearVolumes();

  virtual void Refresh() {}
  // Replaces the volumes by one for each portion of the top layer that is not reserved.
  void GenerateVolumes();

 private:
  ObjectId stage_;
  DiskMap disks_;
  std::vector<std::unique_ptr<Disk>> owned_disks_;  // In the order of AddDisk.
  Volumes volumes_;
  ErrorSimulationTable simulation_;
  PSManager manager_;
  PSDriverFactory factory_;
};

// The computer of the disk layer's disks.
class LocalComputer : public Computer {
 public:
  using Computer::Computer;

  void ClearOldDiskList();
  void AddOldDisk(disks::stddisk& disk);
  // Makes a disk for each disk of "OldDiskList", runs the scheme manager and makes a volume for
  // each portion of the top layer that is not reserved. Disks keep the ordinals of the disk layer;
  // volumes get new ids every time.
  void Refresh() override;
};

// How the real stage carries out its requests. The operations stand above the scheme drivers, so
// they hand the model their implementation; without one the real stage refuses every request.
// A Stage::Error thrown on the way becomes the returned error; every other exception passes.
class StageRequests {
 public:
  virtual ~StageRequests() = default;
  virtual IdResult Create(const NamedVars::VarContainer& request) = 0;
  virtual ErrorRef Delete(const NamedVars::VarContainer& request) = 0;
  virtual ErrorRef Change(const NamedVars::VarContainer& request) = 0;
  virtual ErrorRef ClearDisk(const NamedVars::VarContainer& request) = 0;
};
// Null takes it away again. Nothing in the product installs one.
void SetStageRequests(StageRequests* requests);

// The volume that a created portion gets; none unless a maker has been set.
using VolumeMaker = std::function<std::unique_ptr<Volume>(const NamedVars::VarContainer& request)>;
void SetVolumeMaker(VolumeMaker maker);
std::unique_ptr<Volume> MakeVolume(const NamedVars::VarContainer& request);

class Stage : public IdObject, public PropertyObject {
 public:
  class Error : public Common::Error {
   public:
    using Common::Error::Error;
  };

  using Computers = std::map<ObjectId, std::unique_ptr<Computer>>;

  Stage() = default;
  ~Stage() override;

  const Computers& GetComputers() const { return computers_; }
  // Throws Stage::Error(kNoComputer).
  Computer& GetComputer(ObjectId id) const;
  // Replaces the current computer.
  ObjectId CreateLocalComputer();
  // Hands a new virtual stage to the master.
  static ObjectId CreateVirtStage();

  // Requests on portions and disks; a stage that carries out none answers kNotSupported (Create
  // with id 0).
  virtual IdResult Create(const NamedVars::VarContainer& request);
  virtual ErrorRef Delete(const NamedVars::VarContainer& request);
  virtual ErrorRef Change(const NamedVars::VarContainer& request);
  virtual ErrorRef ClearDisk(const NamedVars::VarContainer& request);

 private:
  ObjectId current_computer_{};
  Computers computers_;
};

// Where operations run on the disks themselves.
class RealStage : public Stage {
 public:
  IdResult Create(const NamedVars::VarContainer& request) override;
  ErrorRef Delete(const NamedVars::VarContainer& request) override;
  ErrorRef Change(const NamedVars::VarContainer& request) override;
  ErrorRef ClearDisk(const NamedVars::VarContainer& request) override;
};

// Where no operation reaches a disk.
class VirtStage : public Stage {};

// Traces a formatted text of at most 1023 characters.
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);

namespace Utility {

// These throw when the object is absent: the stage Master::Error, the computer Stage::Error, the
// others Fdisk::Error.
Stage& GetStage(ObjectId stage);
Computer& GetComputer(ObjectId stage, ObjectId computer);
Volume& GetVolume(ObjectId stage, ObjectId computer, ObjectId volume);
// In the top layer of the computer's scheme manager.
const PSPortion& GetPortion(ObjectId stage, ObjectId computer, ObjectId portion);
Disk& GetDisk(ObjectId stage, ObjectId computer, ObjectId disk);

}  // namespace Utility
}  // namespace Fdisk

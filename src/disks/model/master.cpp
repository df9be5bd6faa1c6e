/*
 * Keeps the one global model and rebuilds a computer's disks, portions and volumes from a list of
 * disk-layer disks. Refresh runs in a fixed order: disks are registered, the scheme manager builds
 * its layers over them, and volumes are made from the top layer. Objects refer to each other by
 * id, and the Utility lookups walk from the master through stage and computer, throwing at the
 * first id that is absent. Requests on the real stage go through one replaceable handler, whose
 * stage errors become returned errors.
 */
#include "disks/model/master.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "disks/model/model_errors.h"
#include "disks/model/old_disk.h"
#include "disks/model/old_volume.h"
#include "disks/model/trace_text.h"
#include "framework/text/trace.h"

namespace Fdisk {
namespace {

constexpr int kTraceLevel = 1;
constexpr int kTraceCategory = 16;

constinit std::unique_ptr<Master> master;
constinit StageRequests* stage_requests = nullptr;

// The function-local static is built at the first call, so a maker can be set even during static
// initialization.
VolumeMaker& volume_maker() {
  static VolumeMaker maker;
  return maker;
}

ErrorRef NotSupported() { return make_error(ErrorCode::kNotSupported); }

// A Stage::Error of the request becomes its answer.
template <typename Request>
auto Route(Request request) -> decltype(request(*stage_requests)) {
  using Result = decltype(request(*stage_requests));
  // The decltype above never evaluates its operand, so naming the null handler there is harmless;
  // this test must still come before the real call.
  if (stage_requests == nullptr) {
    if constexpr (std::is_same_v<Result, IdResult>) {
      return IdResult{NotSupported(), ObjectId{}};
    } else {
      return NotSupported();
    }
  }
  // Only Stage::Error is turned into an answer. A computer that Stage::GetComputer fails to find
  // is thus returned as an error, while a missing disk, volume or portion from the Utility lookups
  // throws Fdisk::Error and passes to the caller.
  try {
    return request(*stage_requests);
  } catch (const Stage::Error& error) {
    if constexpr (std::is_same_v<Result, IdResult>) {
      return IdResult{error, ObjectId{}};
    } else {
      return ErrorRef(error);
    }
  }
}

}  // namespace

void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  TraceFormatted(kTraceLevel, kTraceCategory, format, arguments);
  va_end(arguments);
}

ObjectId Master::Create() {
  // The old model is destroyed before the new one is built, so the two never exist together.
  // Instance() returns null in between, also to destructors of the old model.
  master.reset();
  master = std::make_unique<Master>();
  return master->GetCurrentStageId();
}

Master* Master::Instance() { return master.get(); }

void Master::Destroy() { master.reset(); }

Master::Master() {
  auto stage = std::make_unique<RealStage>();
  // The id is taken before the stage is moved into the map.
  current_stage_ = stage->GetId();
  stages_.emplace(current_stage_, std::move(stage));
}

Master::~Master() = default;

Stage& Master::GetStage(ObjectId id) const {
  const auto found = stages_.find(id);
  if (found == stages_.end()) throw Error({ErrorCode::kNoStage, ErrorLocation(0x1B4D2E6A50C3A101)});
  return *found->second;
}

ObjectId Master::AddStage(std::unique_ptr<Stage> stage) {
  const ObjectId id = stage->GetId();
  // emplace leaves an existing entry alone, so the old stage has to go first; it is destroyed here
  // with all its computers.
  stages_.erase(id);
  stages_.emplace(id, std::move(stage));
  return id;
}

ErrorRef Master::DeleteStage(ObjectId id) {
  if (stages_.erase(id) == 0) {
    return make_error({ErrorCode::kNoStage, ErrorLocation(0x1B4D2E6A50C3A102)});
  }
  return NoError;
}

// The pointer is not owned: the handler must stay alive until another one or null replaces it.
void SetStageRequests(StageRequests* requests) { stage_requests = requests; }

void SetVolumeMaker(VolumeMaker maker) { volume_maker() = std::move(maker); }

std::unique_ptr<Volume> MakeVolume(const NamedVars::VarContainer& request) {
  // An empty maker gives null, which Computer::AddVolume accepts and answers with id 0.
  return volume_maker() ? volume_maker()(request) : nullptr;
}

Stage::~Stage() = default;

IdResult Stage::Create(const NamedVars::VarContainer& /*request*/) {
  return {NotSupported(), ObjectId{}};
}
ErrorRef Stage::Delete(const NamedVars::VarContainer& /*request*/) { return NotSupported(); }
ErrorRef Stage::Change(const NamedVars::VarContainer& /*request*/) { return NotSupported(); }
ErrorRef Stage::ClearDisk(const NamedVars::VarContainer& /*request*/) { return NotSupported(); }

IdResult RealStage::Create(const NamedVars::VarContainer& request) {
  return Route([&](StageRequests& requests) { return requests.Create(request); });
}
ErrorRef RealStage::Delete(const NamedVars::VarContainer& request) {
  return Route([&](StageRequests& requests) { return requests.Delete(request); });
}
ErrorRef RealStage::Change(const NamedVars::VarContainer& request) {
  return Route([&](StageRequests& requests) { return requests.Change(request); });
}
ErrorRef RealStage::ClearDisk(const NamedVars::VarContainer& request) {
  return Route([&](StageRequests& requests) { return requests.ClearDisk(request); });
}

Computer& Stage::GetComputer(ObjectId id) const {
  const auto found = computers_.find(id);
  if (found == computers_.end()) {
    throw Error({ErrorCode::kNoComputer, ErrorLocation(0x1B4D2E6A50C3A103)});
  }
  return *found->second;
}

ObjectId Stage::CreateLocalComputer() {
  // A zero id means that no local computer was made yet. Erasing destroys the former computer, so
  // references to it or its disks end here.
  if (current_computer_ != ObjectId{}) computers_.erase(current_computer_);
  auto computer = std::make_unique<LocalComputer>(GetId());
  current_computer_ = computer->GetId();
  computers_.emplace(current_computer_, std::move(computer));
  return current_computer_;
}

ObjectId Stage::CreateVirtStage() {
  Master* root = Master::Instance();
  if (root == nullptr)
    throw Master::Error({ErrorCode::kNoStage, ErrorLocation(0x1B4D2E6A50C3A104)});
  return root->AddStage(std::make_unique<VirtStage>());
}

// GetId() can be used in the initializers because the IdObject base is complete before the members
// are built.
Computer::Computer(ObjectId stage)
    : stage_(stage), manager_(stage, GetId()), factory_(stage, GetId()) {
  GetVars().Set(keys::StageID, stage);
}

Computer::~Computer() {
  // Cleared here because members are destroyed in reverse order: left to that, the disks and
  // volumes would outlive the manager and the factory.
  ClearDisks();
  ClearVolumes();
}

void Computer::AddSimulatedError(const DiskIdentity& identity,
                                 const ErrorSimulation::ErrorSimulationRecord& record) {
  // Records add up for an address and affect only disks added afterwards, as the wrapping happens
  // in AddDisk.
  simulation_[identity].push_back(record);
}

std::unique_ptr<Disk> Computer::ApplyErrorSimulation(std::unique_ptr<Disk> disk) const {
  // An address part that the disk lacks counts as Unknown or 0, so such a disk matches records
  // filed under those defaults.
  const NamedVars::VarContainer& vars = disk->GetVars();
  const DiskIdentity identity{
      .type = vars.GetOr(keys::HDInterfaceType, HDInterfaceType::Unknown),
      .host = vars.GetOr(keys::HDInterfaceHost, 0),
      .bus = vars.GetOr(keys::HDInterfaceBus, 0),
      .target = vars.GetOr(keys::HDInterfaceTarget, 0),
  };
  const auto found = simulation_.find(identity);
  if (found == simulation_.end()) return disk;
  // A disk that has not been told its sector size yet goes by its device's.
  uint32_t sector_size = vars.GetOr(keys::SectorSize, 0);
  // This has to be settled before the next step moves the disk into the simulator and leaves
  // `disk` null.
  if (sector_size == 0) sector_size = disk->GetSimpleDisk()->sector_size();
  auto simulator = std::make_unique<ErrorSimulation::DiskErrorSimulator>(std::move(disk));
  for (const ErrorSimulation::ErrorSimulationRecord& record : found->second) {
    std::unique_ptr<ErrorSimulation::ErrorDescription> description =
        ErrorSimulation::MakeDescription(record, sector_size);
    if (description == nullptr) {
      Log("Simulated error of unknown kind %u skipped", record.kind);
      continue;
    }
    simulator->GetMapper().AddRule(record.operation, record.first_sector, record.sector_count,
                                   std::move(description));
  }
  return simulator;
}

ObjectId Computer::AddDisk(std::unique_ptr<Disk> disk) {
  // Wrapping comes first, so the id and pointer registered below are those of the simulator when
  // there is one. If a rule is refused, the exception leaves the registered disks as they were.
  if (!simulation_.empty()) disk = ApplyErrorSimulation(std::move(disk));
  const ObjectId id = disk->GetId();
  if (disks_.contains(id)) RemoveDisk(id);
  if (disks_.contains(id)) throw Error({ErrorCode::kNoDisk, ErrorLocation(0x1B4D2E6A50C3A105)});
  // The map holds a bare pointer to whatever owned_disks_ or a driver owns, which lets both kinds
  // be looked up alike.
  disks_.emplace(id, disk.get());
  owned_disks_.push_back(std::move(disk));
  return id;
}

void Computer::RemoveDisk(ObjectId id) {
  // The lookup entry goes before the disk is freed. For a disk that a driver presents, only the
  // entry goes.
  disks_.erase(id);
  std::erase_if(owned_disks_, [&](const auto& disk) { return disk->GetId() == id; });
}

void Computer::ClearDisks() {
  disks_.clear();
  owned_disks_.clear();
}

void Computer::AddDriverDisks(const DiskMap& disks) {
  for (const auto& [id, disk] : disks) disks_.emplace(id, disk);
}

void Computer::DropDriverDisks() {
  // Ownership is judged by pointer, not by id. If an owned disk has id 7 and a driver offered
  // another with id 7, AddDriverDisks kept the owned one, and it stays here too.
  std::erase_if(disks_, [&](const auto& entry) {
    return std::none_of(owned_disks_.begin(), owned_disks_.end(),
                        [&](const auto& disk) { return disk.get() == entry.second; });
  });
}

void Computer::GenerateVolumes() {
  // Read before the old volumes are cleared, so a computer without its stage keeps them.
  const ObjectId stage = GetVars().GetRequired(keys::StageID);
  ClearVolumes();
  for (const auto& [id, portion] : GetPSManager().GetTopLayer()) {
    if (portion.IsReserved()) continue;
    // A portion whose volume cannot be made is logged and left out, and the loop goes on with the
    // rest.
    try {
      AddVolume(std::make_unique<Old::Volume>(stage, GetId(), id));
    } catch (const Common::Error& error) {
      Log("Error 0x%08X on Create volume", error.Code());
    }
  }
}

ObjectId Computer::AddVolume(std::unique_ptr<Volume> volume) {
  if (volume == nullptr) return ObjectId{};
  const ObjectId id = volume->GetId();
  volumes_.erase(id);
  volumes_.emplace(id, std::move(volume));
  return id;
}

void Computer::RemoveVolume(ObjectId id) { volumes_.erase(id); }

void Computer::ClearVolumes() { volumes_.clear(); }

void LocalComputer::ClearOldDiskList() {
  GetVars().Set(keys::OldDiskList, std::vector<disks::stddisk*>());
}

void LocalComputer::AddOldDisk(disks::stddisk& disk) {
  std::vector<disks::stddisk*> list = GetVars().GetOr(keys::OldDiskList, {});
  // Only the pointer is kept: the disk-layer disk must still exist when Refresh wraps it. Adding
  // it twice gives two entries.
  list.push_back(&disk);
  GetVars().Set(keys::OldDiskList, std::move(list));
}

void LocalComputer::Refresh() {
  Log("Retreiving Fdisk ver1 disk set to Fdisk ver2 disk set...");
  // A computer without its stage fails before it changes anything.
  (void)GetVars().GetRequired(keys::StageID);
  ClearDisks();
  ClearVolumes();
  for (disks::stddisk* disk : GetVars().GetRequired(keys::OldDiskList)) {
    AddDisk(std::make_unique<Old::Disk>(*disk));
  }

  Log("Refreshing Drivers...");
  GetPSManager().Clear();
  GetPSManager().Refresh(PSManager::RefreshMode::kFull);

  Log("Generating Volumes...");
  // Has to follow the manager's refresh, since it makes the volumes from the top layer that the
  // refresh leaves.
  GenerateVolumes();
}

namespace Utility {

Stage& GetStage(ObjectId stage) {
  Master* root = Master::Instance();
  if (root == nullptr)
    throw Master::Error({ErrorCode::kNoStage, ErrorLocation(0x1B4D2E6A50C3A106)});
  return root->GetStage(stage);
}

Computer& GetComputer(ObjectId stage, ObjectId computer) {
  return GetStage(stage).GetComputer(computer);
}

Volume& GetVolume(ObjectId stage, ObjectId computer, ObjectId volume) {
  const Computer::Volumes& volumes = GetComputer(stage, computer).GetVolumes();
  const auto found = volumes.find(volume);
  if (found == volumes.end()) {
    throw Error({ErrorCode::kNoVolume, ErrorLocation(0x74A0C4682A7EBF07)});
  }
  return *found->second;
}

const PSPortion& GetPortion(ObjectId stage, ObjectId computer, ObjectId portion) {
  const PortionMap& top = GetComputer(stage, computer).GetPSManager().GetTopLayer();
  const auto found = top.find(portion);
  if (found == top.end()) throw Error({ErrorCode::kNoPortion, ErrorLocation(0x74A0C4682A7EBF18)});
  return found->second;
}

Disk& GetDisk(ObjectId stage, ObjectId computer, ObjectId disk) {
  // This map also has the disks that drivers present, so their ids resolve here as well.
  const DiskMap& disks = GetComputer(stage, computer).GetDisks();
  const auto found = disks.find(disk);
  if (found == disks.end()) throw Error({ErrorCode::kNoDisk, ErrorLocation(0x74A0C4682A7EBEF7)});
  return *found->second;
}

}  // namespace Utility
}  // namespace Fdisk

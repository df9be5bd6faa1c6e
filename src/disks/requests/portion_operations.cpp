#include "disks/requests/portion_operations.h"

#include <algorithm>

#include "disks/mapper/md_location.h"
#include "disks/model/file_system.h"

namespace Fdisk::Operation {
namespace {

constexpr ErrorLocation kReservedChangePlace{0xD7898D077E221760};
constexpr ErrorLocation kNoLayersPlace{0x950A70D5CDC6B761};
constexpr ErrorLocation kNoRawPortionPlace{0x950A70D5CDC6B78F};

struct Ids {
  ObjectId stage;
  ObjectId computer;
};

Ids StageAndComputer(const NamedVars::VarContainer& request) {
  const ObjectId stage = request.GetRequired(keys::StageID);
  const ObjectId computer = request.GetRequired(keys::ComputerID);
  return {stage, computer};
}

// For destructors, which must not throw.
void ReleaseQuietly(std::unique_ptr<Utility::DiskLocker>& locker, const char* operation) noexcept {
  if (locker == nullptr) return;
  try {
    (void)locker->Unlock();  // it raises its failures and answers no error
  } catch (const Common::Error& error) {
    Log("%s: the disks could not be released (0x%08X)", operation, error.Code());
  } catch (...) {
    Log("%s: the disks could not be released", operation);
  }
  locker.reset();
}

// After `failure`: a release that fails too is thrown, with the failure as its cause.
void ReleaseAfter(std::unique_ptr<Utility::DiskLocker>& locker, const ErrorRef& failure) {
  if (locker == nullptr) return;
  std::unique_ptr<Utility::DiskLocker> held = std::move(locker);
  try {
    (void)held->Unlock();  // it raises its failures and answers no error
  } catch (const Common::Error& error) {
    throw Error(ErrorRef(error).CausedBy(failure));
  }
}

std::unique_ptr<Utility::DiskLocker> LockPortion(ObjectId stage, ObjectId computer,
                                                 ObjectId portion) {
  auto locker = std::make_unique<Utility::DiskLocker>(stage, computer, portion);
  if (ErrorRef error = locker->Lock()) throw Error(error);
  return locker;
}

// Registers the model's volume for a new portion and formats it from the request; without a
// volume or a file system there is nothing to do.
ObjectId MakeAndFormatVolume(Computer& computer, const NamedVars::VarContainer& volume_request,
                             const NamedVars::VarContainer& format_request) {
  std::unique_ptr<Volume> made = MakeVolume(volume_request);
  if (made == nullptr) return ObjectId{};
  const ObjectId id = computer.AddVolume(std::move(made));
  Volume& volume = Utility::GetVolume(computer.GetStageId(), computer.GetId(), id);
  if (FileSystem* file_system = volume.GetFileSystem()) {
    if (ErrorRef error = file_system->Format(format_request)) throw Error(error);
  }
  return id;
}

}  // namespace

void InvalidatePortion(Computer& computer, ObjectId portion, ErrorLocation missing_place) {
  InvalidateDiskVisitor visitor(computer.GetDisks(), missing_place);
  const PortionMap& top = computer.GetPSManager().GetTopLayer();
  const auto found = top.find(portion);
  if (found == top.end()) throw Error(ErrorCode::kNoPortion);
  found->second.GetLocation().Accept(visitor);
}

void InvalidateDiskVisitor::InvalidateDisk(ObjectId disk) {
  const auto found = disks_.find(disk);
  if (found == disks_.end()) throw Error({ErrorCode::kNoDisk, missing_place_});
  if (ErrorRef error = found->second->Invalidate()) throw Error(error);
}

void InvalidateDiskVisitor::Visit(LdmLocation& location) {
  for (const auto& [index, extent] : location.GetExtents()) InvalidateDisk(extent.disk);
}

Create::Create(const NamedVars::VarContainer& request) {
  const auto [stage, computer] = StageAndComputer(request);
  const ObjectId portion = request.GetRequired(keys::PortionID);
  stage_ = stage;
  computer_ = computer;
  Computer& machine = Utility::GetComputer(stage, computer);
  PSManager& manager = machine.GetPSManager();
  locker_ = LockPortion(stage, computer, portion);
  portion_ = portion;
  try {
    const IdResult created = manager.CreatePortion(request);
    if (created.error) throw Error(created.error);
    portion_ = created.id;
    NamedVars::VarContainer volume_request = request;
    volume_request.Set(keys::PortionID, created.id);
    volume_ = MakeAndFormatVolume(machine, volume_request, request);
  } catch (const Common::Error& error) {
    // The disks are those that were locked, whatever the new portion is.
    ReleaseAfter(locker_, error);
    throw;
  }
}

Create::~Create() { ReleaseQuietly(locker_, "Create"); }

Delete::Delete(const NamedVars::VarContainer& request) : request_(request) {
  const auto [stage, computer] = StageAndComputer(request);
  const ObjectId volume = request.GetRequired(keys::VolumeID);
  const ObjectId portion =
      Utility::GetVolume(stage, computer, volume).GetVars().Get(keys::PortionID);
  if (Utility::GetPortion(stage, computer, portion).IsReserved()) {
    throw Error(ErrorCode::kNoPortion);
  }
  locker_ = LockPortion(stage, computer, portion);
}

Delete::~Delete() { ReleaseQuietly(locker_, "Delete"); }

ErrorRef Delete::Run() {
  ErrorRef result;
  try {
    const auto [stage, computer] = StageAndComputer(request_);
    const ObjectId volume_id = request_.GetRequired(keys::VolumeID);
    Computer& machine = Utility::GetComputer(stage, computer);
    Volume& volume = Utility::GetVolume(stage, computer, volume_id);
    const ObjectId portion = volume.GetVars().Get(keys::PortionID);
    if (ErrorRef status = volume.SetStatus(1)) Log("Delete: status 0x%08X", status.Code());
    machine.RemoveVolume(volume.GetId());
    request_.Set(keys::PortionID, portion);
    result = machine.GetPSManager().DeletePortion(request_);
  } catch (const Common::Error& error) {
    ReleaseAfter(locker_, error);
    throw;
  }
  ReleaseAfter(locker_, result);
  return result;
}

Change::Change(const NamedVars::VarContainer& request) {
  const auto [stage, computer] = StageAndComputer(request);
  const ObjectId volume = request.GetRequired(keys::VolumeID);
  stage_ = stage;
  computer_ = computer;
  Computer& machine = Utility::GetComputer(stage, computer);
  const ObjectId portion =
      Utility::GetVolume(stage, computer, volume).GetVars().Get(keys::PortionID);
  portion_ = portion;
  PSManager& manager = machine.GetPSManager();
  if (Utility::GetPortion(stage, computer, portion).IsReserved()) {
    throw Error({ErrorCode::kNoPortion, kReservedChangePlace});
  }
  locker_ = LockPortion(stage, computer, portion);
  NamedVars::VarContainer changed = request;
  changed.Set(keys::PortionID, portion);
  changed.Set(keys::portion, portion);
  try {
    if (ErrorRef error = manager.ChangePortion(changed)) throw Error(error);
    InvalidatePortion(machine, portion, ErrorLocation(0xD7898D077E221728));
  } catch (const Common::Error& error) {
    // The first failure is what the caller hears of.
    ReleaseQuietly(locker_, "Change");
    throw;
  }
}

Change::~Change() { ReleaseQuietly(locker_, "Change"); }

std::vector<ObjectId> LayerByDiskCuller::Cull(const PortionMap& table, ObjectId disk) {
  found_.clear();
  disk_ = disk;
  for (const auto& [id, portion] : table) {
    match_ = false;
    portion.GetLocation().Accept(*this);
    if (match_) found_.push_back(portion.GetId());
  }
  return found_;
}

void LayerByDiskCuller::Visit(LdmLocation& location) {
  const auto& extents = location.GetExtents();
  match_ = std::any_of(extents.begin(), extents.end(),
                       [&](const auto& entry) { return entry.second.disk == disk_; });
}

void LayerByDiskCuller::Visit(MDLocation& location) {
  const auto& members = location.GetMembers();
  match_ = std::any_of(members.begin(), members.end(),
                       [&](const MdMemberRecord& member) { return member.disk == disk_; });
}

void LayerByDiskCuller::Visit(UnsupportedLocation& location) {
  const auto& extents = location.GetExtents();
  match_ = std::any_of(extents.begin(), extents.end(),
                       [&](const LocationExtentRecord& extent) { return extent.disk == disk_; });
}

std::vector<ObjectId> CullByDisk(const PortionMap& table, ObjectId disk) {
  return LayerByDiskCuller().Cull(table, disk);
}

RawPortionSearcher::Found RawPortionSearcher::Search(const PortionMap& table, ObjectId disk) {
  disk_ = disk;
  found_ = false;
  for (const auto& [id, portion] : table) {
    portion.GetLocation().Accept(*this);
    if (found_) return {true, portion.GetId()};
  }
  return {};
}

void RawPortionSearcher::Visit(RawLocation& location) {
  if (location.GetDiskId() == disk_) found_ = true;
}

RawPortionSearcher::Found FindRawPortion(const PortionMap& table, ObjectId disk) {
  return RawPortionSearcher().Search(table, disk);
}

namespace {

// How each scheme's removal is given the disk: the MBR and Apple drivers act on whole-disk
// portions, the GPT and dynamic-disk drivers on a disk map; the others get the layer's portions.
class RemovalByDriver : public PSDriverVisitor {
 public:
  enum class Form { kLayerPortions, kRawPortion, kDiskMap };

  void Visit(PSMbrDriver& /*driver*/) override { form = Form::kRawPortion; }
  void Visit(PSAppleDriver& /*driver*/) override { form = Form::kRawPortion; }
  void Visit(PSGptDriver& /*driver*/) override { form = Form::kDiskMap; }
  void Visit(PSLdmDriver& /*driver*/) override { form = Form::kDiskMap; }

  Form form = Form::kLayerPortions;
};

}  // namespace

ClearDisk::ClearDisk(const NamedVars::VarContainer& request) {
  const auto [stage, computer] = StageAndComputer(request);
  const ObjectId disk = request.GetRequired(keys::DiskID);
  Computer& machine = Utility::GetComputer(stage, computer);
  PSManager& manager = machine.GetPSManager();
  const std::vector<ObjectId> layer_ids = manager.GetLayerList();
  if (layer_ids.empty()) throw Error({ErrorCode::kNoDriver, kNoLayersPlace});
  const std::map<ObjectId, PortionMap>& tables = manager.GetLayers();
  PSDriverFactory& factory = machine.GetPSDriverFactory();

  std::vector<PSDriver*> drivers;
  std::vector<ObjectId> on_disk;
  std::map<ObjectId, PortionMap> to_remove;
  LayerByDiskCuller culler;
  for (const ObjectId id : layer_ids) {
    const auto table = tables.find(id);
    if (table == tables.end()) continue;
    drivers.push_back(&factory.GetDriver(id));
    const std::vector<ObjectId> ids = culler.Cull(table->second, disk);
    on_disk.insert(on_disk.end(), ids.begin(), ids.end());
    PortionMap& picked = to_remove[id];
    for (const ObjectId portion : ids) picked.emplace(portion, table->second.at(portion));
  }

  locker_ = std::make_unique<Utility::DiskLocker>(stage, computer, on_disk);
  if (ErrorRef error = locker_->Lock()) {
    locker_.reset();
    throw Error(error);
  }
  ErrorRef failure;
  try {
    failure = RemoveFromLayers(machine, disk, drivers, to_remove);
    // The refresh replaces the drivers and the disks they present, which the locker names.
    ReleaseAfter(locker_, failure);
    // No volume may keep a portion that the refresh takes away.
    machine.ClearVolumes();
    manager.Refresh(PSManager::RefreshMode::kFull);
    machine.GenerateVolumes();
  } catch (const Common::Error& error) {
    ReleaseAfter(locker_, error);
    throw;
  }
  if (failure) throw Error(failure);
}

ErrorRef ClearDisk::RemoveFromLayers(Computer& machine, ObjectId disk,
                                     const std::vector<PSDriver*>& drivers,
                                     const std::map<ObjectId, PortionMap>& to_remove) {
  PSManager& manager = machine.GetPSManager();
  const PortionMap& raw = manager.GetRawLayer();
  const RawPortionSearcher::Found raw_portion = FindRawPortion(raw, disk);
  if (!raw_portion.found) throw Error({ErrorCode::kNoPortion, kNoRawPortionPlace});
  PortionMap whole_disk;
  whole_disk.emplace(raw_portion.portion, raw.at(raw_portion.portion));
  DiskMap disk_map;
  if (const auto found = machine.GetDisks().find(disk); found != machine.GetDisks().end()) {
    disk_map.emplace(disk, found->second);
  }

  NamedVars::VarContainer removal;
  removal.Set(keys::RealOperation, true);
  removal.Set(keys::RemoveCleanup, true);
  PSDriverFactory& factory = machine.GetPSDriverFactory();
  ErrorRef first;
  for (PSDriver* driver : drivers) {
    RemovalByDriver kind;
    driver->Accept(kind);
    const PortionMap& portions = to_remove.at(driver->GetId());
    ErrorRef result;
    try {
      switch (kind.form) {
        case RemovalByDriver::Form::kRawPortion:
          result = driver->Remove(factory, raw, whole_disk, removal);
          break;
        case RemovalByDriver::Form::kDiskMap:
          result = driver->Remove(factory, disk_map, portions, removal);
          break;
        case RemovalByDriver::Form::kLayerPortions:
          result = driver->Remove(factory, raw, portions, removal);
          break;
      }
      // A driver without a removal of its own has nothing to write.
      if (!result) result = driver->Commit();
    } catch (const Common::Error& error) {
      result = error;
    }
    if (result && !result.Is(ErrorCode::kNotSupported)) {
      Log("ClearDisk: driver %u failed (0x%08X)", static_cast<uint32_t>(driver->GetId()),
          result.Code());
      if (!first) first = result;
    }
  }
  return first;
}

ClearDisk::~ClearDisk() { ReleaseQuietly(locker_, "ClearDisk"); }

namespace {

class OperationRequests : public StageRequests {
 public:
  IdResult Create(const NamedVars::VarContainer& request) override {
    const Operation::Create create(request);
    return {NoError, create.GetVolumeId()};
  }
  ErrorRef Delete(const NamedVars::VarContainer& request) override {
    Operation::Delete deletion(request);
    return deletion.Run();
  }
  ErrorRef Change(const NamedVars::VarContainer& request) override {
    const Operation::Change change(request);
    return NoError;
  }
  ErrorRef ClearDisk(const NamedVars::VarContainer& request) override {
    const Operation::ClearDisk clear(request);
    return NoError;
  }
};

OperationRequests operation_requests;

}  // namespace

void InstallStageRequests() { SetStageRequests(&operation_requests); }

void RemoveStageRequests() { SetStageRequests(nullptr); }

}  // namespace Fdisk::Operation

namespace Fdisk::Operations {

Operation::Operation(const NamedVars::VarContainer& request, bool reserved_refused,
                     bool portion_checked)
    : request_(request) {
  const ObjectId stage = request_.GetRequired(keys::StageID);
  const ObjectId computer = request_.GetRequired(keys::ComputerID);
  const ObjectId portion = request_.GetRequired(keys::PortionID);
  if (portion_checked) {
    const PSPortion& found = Utility::GetPortion(stage, computer, portion);
    if (reserved_refused && found.IsReserved()) {
      throw Error({ErrorCode::kNoPortion, ErrorLocation(0xD7898D077E2217BF)});
    }
  }
  auto locker = std::make_unique<Utility::DiskLocker>(stage, computer, portion);
  if (ErrorRef error = locker->Lock()) throw Error(error);
  locker_ = std::move(locker);
}

Operation::~Operation() {
  if (locker_ == nullptr) return;
  try {
    (void)locker_->Unlock();  // it raises its failures and answers no error
  } catch (const Common::Error& error) {
    Log("Operation: the disks could not be released (0x%08X)", error.Code());
  } catch (...) {
    Log("Operation: the disks could not be released");
  }
}

ErrorRef Create::Execute() {
  const ObjectId stage = request_.Get(keys::StageID);
  const ObjectId computer = request_.Get(keys::ComputerID);
  Computer& machine = Utility::GetComputer(stage, computer);
  const IdResult created = machine.GetPSManager().CreatePortion(request_);
  if (created.error) return created.error;
  portion_ = created.id;
  request_.Set(keys::PortionID, created.id);
  if (std::unique_ptr<Volume> made = MakeVolume(request_)) {
    const ObjectId id = machine.AddVolume(std::move(made));
    if (FileSystem* file_system = Utility::GetVolume(stage, computer, id).GetFileSystem()) {
      if (ErrorRef error = file_system->Format(request_)) return error;
    }
  }
  done_ = true;
  return NoError;
}

ObjectId Create::GetPortionId() const {
  if (!done_) throw Error({ErrorCode::kNoVolume, ErrorLocation(0x19E77B6C9864B7E1)});
  return portion_;
}

ErrorRef Delete::Execute() {
  const ObjectId stage = request_.Get(keys::StageID);
  const ObjectId computer = request_.Get(keys::ComputerID);
  // A request without its portion fails here, before the manager is asked.
  (void)request_.Get(keys::PortionID);
  return Utility::GetComputer(stage, computer).GetPSManager().DeletePortion(request_);
}

ErrorRef Change::Execute() {
  const ObjectId stage = request_.Get(keys::StageID);
  const ObjectId computer = request_.Get(keys::ComputerID);
  const ObjectId portion = request_.Get(keys::PortionID);
  Computer& machine = Utility::GetComputer(stage, computer);
  if (ErrorRef error = machine.GetPSManager().ChangePortion(request_)) return error;
  Fdisk::Operation::InvalidatePortion(machine, portion, ErrorLocation(0xD7898D077E22178A));
  return NoError;
}

}  // namespace Fdisk::Operations

#include "disks/apple/ps_apple_driver.h"

#include "disks/model/layer_rebuild.h"
#include "disks/model/location_visitors.h"
#include "disks/model/master.h"

namespace Fdisk {

namespace {

using ApplePTLocationVisitor = GetExtentVisitor<ApplePTLocation>;

}  // namespace

PSAppleDriver::PSAppleDriver() : store_(std::make_unique<AppleStoreLocation>()) {}

PSAppleDriver::~PSAppleDriver() { Clear(); }

void PSAppleDriver::Clear() {
  maps_.clear();
  portions_.clear();
  starts_.clear();
  store_ = std::make_unique<AppleStoreLocation>();
}

ApplePT::ApplePartitionsBase& PSAppleDriver::RequireMap(ObjectId disk) {
  const auto map = maps_.find(disk);
  if (map == maps_.end()) throw ApplePT::Error(ApplePT::ErrorCode::kNoDiskMap);
  return *map->second;
}

PSPortion PSAppleDriver::MakePortion(ObjectId disk, const ApplePT::MapEntry& entry,
                                     SimpleDisk& device) const {
  auto location =
      std::make_unique<ApplePTLocation>(disk, entry.start(), entry.size(), entry.type(), device);
  return PSPortion(GetId(), std::move(location), entry.IsFree(),
                   PSPortion::AccessMode::kPassThrough);
}

ErrorRef PSAppleDriver::ProcessDisks(const PortionMap& /*raw*/, const PortionMap& head) {
  Clear();
  input_ = head;
  for (const auto& [id, portion] : head) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    SimpleDisk* device = raw.found ? portion.GetLocation().GetSimpleDisk() : nullptr;
    if (device == nullptr) {
      portions_.emplace(id, portion);
      continue;
    }
    auto map = std::make_unique<ApplePT::ApplePartitionsSafe>(*device);
    if (ErrorRef error = map->Load()) {
      // Sector 0 of most disks is no Apple block 0: only a damaged map is worth a trace.
      if (!error.Is(ApplePT::ErrorCode::kNoDriverDescriptor)) {
        Log("Disk %u has a damaged Apple map (0x%X)", static_cast<unsigned>(raw.disk),
            error.Code());
      }
      portions_.emplace(id, portion);
      continue;
    }
    store_->portions.emplace(id, portion);
    std::vector<uint64_t>& sectors = store_->sectors[id];
    for (uint64_t sector = 0; sector <= map->GetEntryCount(); ++sector) sectors.push_back(sector);
    maps_.insert_or_assign(raw.disk, std::move(map));
  }
  RebuildPortions();
  return NoError;
}

void PSAppleDriver::RebuildPortions() {
  // Free space takes a new portion whenever it is listed.
  RebuildLayer(
      GetId(), maps_, portions_, starts_,
      [](const ApplePT::ApplePartitionsBase& map) { return map.GetEntries(); },
      [](const ApplePT::MapEntry& entry) { return !entry.IsFree(); },
      [this](ObjectId disk, const ApplePT::ApplePartitionsBase& map,
             const ApplePT::MapEntry& entry) { return MakePortion(disk, entry, map.GetDisk()); });
}

ErrorRef PSAppleDriver::Deploy(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                               const PortionMap& portions,
                               const NamedVars::VarContainer& /*request*/) {
  for (const auto& [id, portion] : portions) {
    ObjectId disk{};
    SimpleDisk* device = WholeDiskOf(portion, disk);
    if (device == nullptr) continue;
    auto map = std::make_unique<ApplePT::ApplePartitionsSafe>(*device);
    map->CreateNewMap();
    maps_.insert_or_assign(disk, std::move(map));
  }
  RebuildPortions();
  return NoError;
}

ErrorRef PSAppleDriver::Remove(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                               const PortionMap& portions,
                               const NamedVars::VarContainer& /*request*/) {
  for (const auto& [id, portion] : portions) {
    ObjectId disk{};
    SimpleDisk* device = WholeDiskOf(portion, disk);
    if (device == nullptr) continue;
    maps_.insert_or_assign(disk, std::make_unique<ApplePT::ApplePartitionsRemover>(*device));
  }
  return NoError;
}

IdResult PSAppleDriver::CreatePortion(const NamedVars::VarContainer& request) {
  try {
    const ApplePT::ApplePartitionType type = request.GetRequired(keys::ApplePartitionType);
    const uint64_t size = request.GetRequired(keys::Size);
    const uint64_t start = request.GetRequired(keys::Start);
    const std::string name = request.GetRequired(keys::AppleFriendlyName);
    const uint32_t status = request.GetRequired(keys::Attributes);
    const ObjectId disk = request.GetRequired(keys::DiskID);
    ApplePT::ApplePartitionsBase& map = RequireMap(disk);
    if (start > UINT32_MAX || size > UINT32_MAX)
      throw ApplePT::Error(ApplePT::ErrorCode::kBadExtent);
    map.AddNewEntry(start, size, status, type, name);
    PSPortion portion =
        MakePortion(disk, ApplePT::MakeEntry(start, size, status, type, name), map.GetDisk());
    const ObjectId id = portion.GetId();
    portions_.emplace(id, std::move(portion));
    starts_[disk][start] = id;
    RebuildPortions();
    return {NoError, id};
  } catch (const Common::Error& error) {
    return {error, ObjectId{}};
  }
}

ErrorRef PSAppleDriver::DeletePortion(const NamedVars::VarContainer& request) {
  try {
    const ObjectId id = request.GetRequired(keys::PortionID);
    const auto portion = portions_.find(id);
    if (portion == portions_.end()) return make_error(ApplePT::ErrorCode::kNoSuchEntry);
    ApplePTLocationVisitor location;
    portion->second.GetLocation().Accept(location);
    if (!location.found) return make_error(ApplePT::ErrorCode::kNoSuchEntry);
    RequireMap(location.disk).DeleteEntry(location.start);
    starts_[location.disk].erase(location.start);
    portions_.erase(id);
    RebuildPortions();
  } catch (const Common::Error& error) {
    return error;
  }
  return NoError;
}

ErrorRef PSAppleDriver::ChangePortion(const NamedVars::VarContainer& request) {
  try {
    const ObjectId id = request.GetRequired(keys::PortionID);
    if (!portions_.contains(id)) return make_error(ApplePT::ErrorCode::kNoSuchEntry);
    const auto current = [&] {
      ApplePTLocationVisitor location;
      portions_.at(id).GetLocation().Accept(location);
      if (!location.found) throw ApplePT::Error(ApplePT::ErrorCode::kNoSuchEntry);
      return location;
    };
    ApplePTLocationVisitor location = current();
    ApplePT::ApplePartitionsBase& map = RequireMap(location.disk);
    const uint64_t start = request.GetOr(keys::Start, location.start);
    const uint64_t size = request.GetOr(keys::Size, location.size);
    if (start != location.start || size != location.size) {
      std::unique_ptr<ApplePT::ApplePartitionsBase> copy = map.Clone();
      copy->ChangeEntry(location.start, start, size);
      maps_.at(location.disk) = std::move(copy);
      // The portion takes a location over the moved entry, and keeps its id.
      ApplePT::ApplePartitionsBase& changed = *maps_.at(location.disk);
      PSPortion portion = MakePortion(location.disk, changed.GetEntries()[changed.FindEntry(start)],
                                      changed.GetDisk());
      portion.SetId(id);
      portions_.insert_or_assign(id, std::move(portion));
      starts_[location.disk].erase(location.start);
      starts_[location.disk][start] = id;
    }
    ApplePT::ApplePartitionsBase& changed = *maps_.at(location.disk);
    location = current();
    if (request.Has(keys::ApplePartitionType)) {
      changed.SetEntryType(location.start, request.Get(keys::ApplePartitionType));
    }
    if (request.Has(keys::Attributes)) {
      changed.SetEntryStatus(location.start, request.Get(keys::Attributes));
    }
    if (request.Has(keys::NumberInOrder)) {
      changed.SetEntryPosition(location.start, request.Get(keys::NumberInOrder));
    }
    if (request.Has(keys::AppleFriendlyName)) {
      changed.SetEntryName(location.start, request.Get(keys::AppleFriendlyName));
    }
    RebuildPortions();
  } catch (const Common::Error& error) {
    RebuildPortions();
    return error;
  }
  return NoError;
}

ErrorRef PSAppleDriver::Commit() {
  for (const auto& [disk, map] : maps_) map->Write();
  return NoError;
}

}  // namespace Fdisk

/*
 * Builds and keeps the layers of portions of one computer and sends portion requests to the driver
 * that owns the portion. A full refresh runs the raw driver over the disks and then the scheme
 * drivers in passes; Enter stores each result under its driver's id, and two optional ids mark the
 * raw and the top layer. The refresh after a clear keeps the raw layer and needs the driver list
 * that an earlier full refresh left. Create, delete and change find the portion in the top layer,
 * call its driver and then commit, without touching the stored layers.
 */
#include "disks/model/ps_manager.h"

#include "disks/model/master.h"
#include "disks/model/model_errors.h"
#include "disks/model/profile.h"
#include "disks/model/raw_driver.h"

namespace Fdisk {
namespace {

constexpr char kFile[] = "disks/model/ps_manager";

[[noreturn]] void ThrowNoLayer(uint64_t location) {
  throw Error({ErrorCode::kNoLayer, ErrorLocation(location)});
}

}  // namespace

// The two ids must go with the map: GetRawLayer and GetTopLayer look them up with at(), which
// would throw std::out_of_range for an id whose layer is gone.
void PSManager::Clear() {
  layers_.clear();
  layer_list_.clear();
  raw_layer_.reset();
  top_layer_.reset();
}

const PortionMap& PSManager::GetLayer(ObjectId driver) const {
  const auto found = layers_.find(driver);
  if (found == layers_.end()) ThrowNoLayer(0xCB0EB6AB4A44FD01);
  return found->second;
}

const PortionMap& PSManager::GetRawLayer() const {
  if (!raw_layer_) ThrowNoLayer(0xCB0EB6AB4A44FD02);
  return layers_.at(*raw_layer_);
}

const PortionMap& PSManager::GetTopLayer() const {
  if (top_layer_) return layers_.at(*top_layer_);
  if (!raw_layer_) ThrowNoLayer(0xCB0EB6AB4A44FD03);
  return layers_.at(*raw_layer_);
}

const PSPortion& PSManager::FindPortion(ObjectId portion) const {
  for (const auto& [driver, layer] : layers_) {
    if (const auto found = layer.find(portion); found != layer.end()) return found->second;
  }
  throw Error({ErrorCode::kNoPortion, ErrorLocation(0xCB0EB6AB4A44FD04)});
}

const PortionMap& PSManager::Enter(PSDriver& driver) {
  // emplace never overwrites, so a driver id that is still in the map throws and the old layer
  // stays. References into a std::map survive later insertions, which lets RefreshAll keep
  // pointers to earlier layers while it adds new ones.
  const auto [entry, added] = layers_.emplace(driver.GetId(), driver.GetPortions());
  if (!added) ThrowNoLayer(0xCB0EB6AB4A44FD05);
  return entry->second;
}

void PSManager::Refresh(RefreshMode mode) {
  const Profile::CheckPoint check_point(kFile, __LINE__, "Refresh");
  switch (mode) {
    case RefreshMode::kNothing:
      return;
    case RefreshMode::kFull:
      Clear();
      RefreshAll(Utility::GetComputer(stage_, computer_).GetPSDriverFactory());
      return;
    case RefreshMode::kAfterClear:
      RefreshAfterClear(Utility::GetComputer(stage_, computer_).GetPSDriverFactory());
      return;
  }
  // Every enumerator returns above, so this is reached just for a value cast from outside the
  // enumeration.
  throw Error({ErrorCode::kBadRefreshMode, ErrorLocation(0xCB0EB6AB4A44FD06)});
}

void PSManager::RefreshAll(PSDriverFactory& factory) {
  Computer& computer = Utility::GetComputer(stage_, computer_);
  // The drivers' own disks die with the drivers.
  computer.DropDriverDisks();
  factory.Reset();
  PSRawDriver& raw_driver = factory.GetDefaultDriver();
  // A driver that fails leaves whatever layer it made, and the refresh goes on.
  (void)raw_driver.ProcessDisks(computer.GetDisks(), PortionMap());
  // Must be set before the passes, since each driver there is given GetRawLayer(), which throws
  // without it.
  raw_layer_ = raw_driver.GetId();
  const PortionMap* latest = &Enter(raw_driver);
  computer.AddDriverDisks(raw_driver.GetDisks());

  // Within a pass each driver reads the layer that the one before it left. With drivers A and B, A
  // reads the raw layer and B reads A's; if B's layer differs from the raw one, a second pass
  // starts from B's. So a pass that changes something needs another one to confirm that nothing
  // more changes.
  for (int pass = 1;; ++pass) {
    const PortionMap* start = latest;
    for (PSDriver* driver : factory.RegisterDrivers()) {
      try {
        (void)driver->ProcessLayers(GetRawLayer(), *latest);
      } catch (const Common::Error& error) {
        // What comes from disks must not end the refresh of every other disk.
        Log("Refresh: driver %u failed (0x%08X)", static_cast<uint32_t>(driver->GetId()),
            error.Code());
      }
      // Also reached after a failure caught above, so a partial layer becomes the input of the
      // next driver or, after the last one, the top layer.
      latest = &Enter(*driver);
      top_layer_ = driver->GetId();
      computer.AddDriverDisks(driver->GetDisks());
      layer_list_.push_back(driver->GetId());
    }
    if (SameLayer(*start, *latest)) break;
    // Tested after the comparison, so a sixteenth pass that settles ends without the log line.
    if (pass == kMaxPasses) {
      Log("Refresh: the layers still change after %d passes; the last one stays", pass);
      break;
    }
  }

  factory.RemoveEmptyDrivers();
  // Just the list is trimmed, because RefreshAfterClear asks the factory for every id in it. The
  // layers stay in the map, so the top layer can still be found when its driver was removed.
  std::erase_if(layer_list_, [&](ObjectId id) { return !factory.GetDrivers().contains(id); });
}

void PSManager::RefreshAfterClear(PSDriverFactory& factory) {
  if (layer_list_.empty()) throw Error({ErrorCode::kNoDriver, ErrorLocation(0xCB0EB6AB4A44FD07)});
  // The raw layer stays; every other layer is read again by its driver over it.
  const std::vector<ObjectId> drivers = std::exchange(layer_list_, {});
  // The old layers have to go before the loop, or Enter would refuse their drivers' ids.
  std::erase_if(layers_, [&](const auto& entry) { return entry.first != raw_layer_; });
  // Its layer was just erased. If no driver below finds anything, the top stays unset and
  // GetTopLayer falls back to the raw layer.
  top_layer_.reset();
  Computer& computer = Utility::GetComputer(stage_, computer_);
  for (const ObjectId id : drivers) {
    PSDriver& driver = factory.GetDriver(id);
    // As in a full refresh, a driver that fails keeps whatever layer it made.
    (void)driver.ReprocessDisks(GetRawLayer());
    // A result equal to the raw layer means that the driver found nothing. It gets no layer and no
    // place in the list, so the next refresh after a clear does not ask it either.
    if (SameLayer(driver.GetPortions(), GetRawLayer())) continue;
    Enter(driver);
    top_layer_ = id;
    computer.AddDriverDisks(driver.GetDisks());
    layer_list_.push_back(id);
  }
  std::erase_if(layer_list_, [&](ObjectId id) { return !factory.GetDrivers().contains(id); });
}

// The result refers into the stored top layer and holds until the next clear or refresh.
const PSPortion& PSManager::TopPortion(const NamedVars::VarContainer& request) const {
  const ObjectId id = request.GetRequired(keys::PortionID);
  const PortionMap& top = GetTopLayer();
  const auto found = top.find(id);
  if (found == top.end()) throw Error({ErrorCode::kNoPortion, ErrorLocation(0xCB0EB6AB4A44FD08)});
  return found->second;
}

PSDriver& PSManager::DriverOf(const PSPortion& portion) const {
  return Utility::GetComputer(stage_, computer_)
      .GetPSDriverFactory()
      .GetDriver(portion.GetDriverId());
}

IdResult PSManager::CreatePortion(const NamedVars::VarContainer& request) {
  PSDriver& driver = DriverOf(TopPortion(request));
  try {
    IdResult result = driver.CreatePortion(request);
    // A returned error is thrown so that it meets the errors the driver throws itself in one
    // catch, which wraps both alike. It also skips the commit.
    if (result.error) throw Error(result.error);
    if (ErrorRef error = driver.Commit()) throw Error(error);
    return result;
  } catch (const Common::Error& error) {
    return {
        make_error_text(ErrorCode::kCreateFailed, "manager can not create portion").CausedBy(error),
        ObjectId{}};
  }
}

ErrorRef PSManager::DeletePortion(const NamedVars::VarContainer& request) {
  const PSPortion& portion = TopPortion(request);
  // Checked before the driver is asked. The code is the same as for an unknown portion; the
  // location tells the two apart.
  if (portion.IsReserved()) {
    throw Error({ErrorCode::kNoPortion, ErrorLocation(0xCB0EB6AB4A44FD09)});
  }
  PSDriver& driver = DriverOf(portion);
  try {
    if (ErrorRef error = driver.DeletePortion(request)) throw Error(error);
    if (ErrorRef error = driver.Commit()) throw Error(error);
    return NoError;
  } catch (const Common::Error& error) {
    return make_error_text(ErrorCode::kDeleteFailed, "manager can not delete portion")
        .CausedBy(error);
  }
}

ErrorRef PSManager::ChangePortion(const NamedVars::VarContainer& request) {
  PSDriver& driver = DriverOf(TopPortion(request));
  // A plain Common::Error of the driver, such as a missing property, passes to the caller.
  try {
    if (ErrorRef error = driver.ChangePortion(request)) throw Error(error);
    if (ErrorRef error = driver.Commit()) throw Error(error);
    return NoError;
  } catch (const Error& error) {
    return make_error_text(ErrorCode::kChangeFailed, "manager can not change portion")
        .CausedBy(error);
  }
}

}  // namespace Fdisk

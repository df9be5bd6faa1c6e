/*
 * Supplies the default answers of a scheme driver and the factory that owns a computer's drivers.
 * Start-up stores the makers in one list that the factories share; RegisterDrivers runs them, and
 * Register stamps each result with the factory's ids and files it under its own id. The raw driver
 * is held apart from that map, so RemoveEmptyDrivers cannot delete it and Reset replaces it.
 */
#include "disks/model/driver.h"

#include "disks/model/model_errors.h"
#include "disks/model/raw_driver.h"

namespace Fdisk {
namespace {

// Start-up sets the list before the first computer is made.
constinit std::vector<DriverMaker> driver_makers;

ErrorRef NotSupported(uint64_t location) {
  return make_error({ErrorCode::kNotSupported, ErrorLocation(location)});
}

}  // namespace

// The return value has no room for an error, so this throws where the other defaults return one.
std::unique_ptr<PSDriver> PSDriver::Clone() const {
  throw Error({ErrorCode::kNotSupported, ErrorLocation(0x4BAA472FB3DD63AE)});
}

ErrorRef PSDriver::ProcessDisks(const DiskMap& /*disks*/, const PortionMap& /*seed*/) {
  return NotSupported(0x4BAA472FB3DD63B3);
}

ErrorRef PSDriver::ProcessDisks(const PortionMap& /*raw*/, const PortionMap& /*head*/) {
  return NotSupported(0x4BAA472FB3DD63B8);
}

// The call is virtual, so a driver that overrides the second ProcessDisks has its layers processed
// without overriding this as well.
ErrorRef PSDriver::ProcessLayers(const PortionMap& raw, const PortionMap& head) {
  return ProcessDisks(raw, head);
}

ErrorRef PSDriver::ReprocessDisks(const PortionMap& /*raw*/) {
  return NotSupported(0x4BAA472FB3DD63C2);
}

ErrorRef PSDriver::Deploy(PSDriverFactory& /*factory*/, const DiskMap& /*disks*/,
                          const PortionMap& /*portions*/,
                          const NamedVars::VarContainer& /*request*/) {
  return NotSupported(0x4BAA472FB3DD63C7);
}

ErrorRef PSDriver::Deploy(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                          const PortionMap& /*portions*/,
                          const NamedVars::VarContainer& /*request*/) {
  return NotSupported(0x4BAA472FB3DD63CC);
}

ErrorRef PSDriver::Remove(PSDriverFactory& /*factory*/, const DiskMap& /*disks*/,
                          const PortionMap& /*portions*/,
                          const NamedVars::VarContainer& /*request*/) {
  return NotSupported(0x4BAA472FB3DD63D1);
}

ErrorRef PSDriver::Remove(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                          const PortionMap& /*portions*/,
                          const NamedVars::VarContainer& /*request*/) {
  return NotSupported(0x4BAA472FB3DD63D6);
}

// Replaces the whole list. Drivers already made are not touched; the next RegisterDrivers uses the
// new makers.
void SetDriverMakers(std::span<const DriverMaker> makers) {
  driver_makers.assign(makers.begin(), makers.end());
}

PSDriverFactory::PSDriverFactory(ObjectId stage, ObjectId computer)
    : stage_(stage), computer_(computer) {
  Reset();
}

PSDriverFactory::~PSDriverFactory() = default;

// Pointers and references obtained earlier from RegisterDrivers, GetDriver or GetDefaultDriver
// dangle after this call.
void PSDriverFactory::Reset() {
  drivers_.clear();
  default_driver_ = std::make_unique<PSRawDriver>();
}

std::vector<PSDriver*> PSDriverFactory::RegisterDrivers() {
  std::vector<PSDriver*> made;
  for (const DriverMaker maker : driver_makers) {
    std::unique_ptr<PSDriver> driver = maker();
    // The plain pointer is taken before the move empties the unique_ptr. The factory keeps
    // ownership, so the caller must not delete what it gets.
    made.push_back(driver.get());
    Register(std::move(driver));
  }
  return made;
}

// If the id is already filed, the new driver takes its place and the older one is destroyed.
void PSDriverFactory::Register(std::unique_ptr<PSDriver> driver) {
  driver->GetVars().Set(keys::StageID, stage_);
  driver->GetVars().Set(keys::ComputerID, computer_);
  const ObjectId id = driver->GetId();
  drivers_.insert_or_assign(id, std::move(driver));
}

PSDriver& PSDriverFactory::GetDriver(ObjectId id) const {
  if (default_driver_->GetId() == id) return *default_driver_;
  const auto found = drivers_.find(id);
  if (found == drivers_.end()) {
    throw Error({ErrorCode::kNoDriver, ErrorLocation(0x4BAA472FB3DD63FB)});
  }
  return *found->second;
}

void PSDriverFactory::RemoveEmptyDrivers() {
  std::erase_if(drivers_, [](const auto& entry) {
    const StoreLocation* store = entry.second->GetStoreLocation();
    return store != nullptr && store->GetPortions().empty();
  });
}

}  // namespace Fdisk

// The frame of the partition-scheme drivers. A driver reads its scheme inside the portions of the
// layer below, presents what it finds as portions of its own, and changes its tables on request.
// The drivers of a computer live in its factory.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "disks/model/portion.h"

namespace Fdisk {

class PSDriverFactory;
class PSMbrDriver;
class PSLdmDriver;
class PSGptDriver;
class PSRawDriver;
class PSAppleDriver;
class PSMDDriver;

// An error value and the id of the object made; the id is 0 on failure.
struct IdResult {
  ErrorRef error;
  ObjectId id{};
};

// The per-driver store of a scheme driver.
class StoreLocation {
 public:
  virtual ~StoreLocation() = default;
  // The portions that the store holds.
  virtual PortionMap GetPortions() const = 0;
};

class PSDriverVisitor {
 public:
  virtual ~PSDriverVisitor() = default;
  virtual void Visit(PSMbrDriver& /*driver*/) {}
  virtual void Visit(PSLdmDriver& /*driver*/) {}
  virtual void Visit(PSGptDriver& /*driver*/) {}
  virtual void Visit(PSRawDriver& /*driver*/) {}
  virtual void Visit(PSAppleDriver& /*driver*/) {}
  virtual void Visit(PSMDDriver& /*driver*/) {}
};

// What the base does not support it answers with kNotSupported.
class PSDriver : public IdObject, public PropertyObject {
 public:
  using Location = StoreLocation;

  // A new id, no properties, no disks.
  PSDriver() = default;

  // A new driver that copies this one. The base throws.
  virtual std::unique_ptr<PSDriver> Clone() const;
  // Calls the visit of the driver's own class.
  virtual void Accept(PSDriverVisitor& visitor) = 0;
  // From the disks themselves, with `seed` as the first portions.
  virtual ErrorRef ProcessDisks(const DiskMap& disks, const PortionMap& seed);
  // Inside the portions of the layer below (`head`), with the whole disks at hand.
  virtual ErrorRef ProcessDisks(const PortionMap& raw, const PortionMap& head);
  virtual PortionMap& GetPortions() = 0;
  // Null while the driver has no store.
  virtual Location* GetStoreLocation() { return nullptr; }
  // One layer of a refresh; the base runs the second ProcessDisks.
  virtual ErrorRef ProcessLayers(const PortionMap& raw, const PortionMap& head);
  // After a disk was cleared.
  virtual ErrorRef ReprocessDisks(const PortionMap& raw);
  // Lay portions onto the disks, or take them off. What each form does is the driver's.
  virtual ErrorRef Deploy(PSDriverFactory& factory, const DiskMap& disks,
                          const PortionMap& portions, const NamedVars::VarContainer& request);
  virtual ErrorRef Deploy(PSDriverFactory& factory, const PortionMap& raw,
                          const PortionMap& portions, const NamedVars::VarContainer& request);
  virtual ErrorRef Remove(PSDriverFactory& factory, const DiskMap& disks,
                          const PortionMap& portions, const NamedVars::VarContainer& request);
  virtual ErrorRef Remove(PSDriverFactory& factory, const PortionMap& raw,
                          const PortionMap& portions, const NamedVars::VarContainer& request);
  virtual IdResult CreatePortion(const NamedVars::VarContainer& request) = 0;
  virtual ErrorRef DeletePortion(const NamedVars::VarContainer& request) = 0;
  virtual ErrorRef ChangePortion(const NamedVars::VarContainer& request) = 0;
  // Writes the driver's changes to the disks.
  virtual ErrorRef Commit() = 0;
  virtual bool IsModified() const { return false; }
  // The disks that the driver adds to its computer, such as md arrays. The driver owns them.
  virtual DiskMap& GetDisks() { return disks_; }

 private:
  DiskMap disks_;
};

// Makes a scheme driver. Start-up hands the factories the makers in the order in which the drivers
// are layered.
using DriverMaker = std::unique_ptr<PSDriver> (*)();
void SetDriverMakers(std::span<const DriverMaker> makers);

class PSDriverFactory {
 public:
  PSDriverFactory(ObjectId stage, ObjectId computer);
  ~PSDriverFactory();
  PSDriverFactory(const PSDriverFactory&) = delete;
  PSDriverFactory& operator=(const PSDriverFactory&) = delete;

  // Deletes every driver and makes a new raw driver.
  void Reset();
  // One new driver of each maker, in order, registered with the stage and computer ids; drivers of
  // earlier calls stay.
  std::vector<PSDriver*> RegisterDrivers();
  // The raw driver, or a registered one; throws kNoDriver.
  PSDriver& GetDriver(ObjectId id) const;
  PSRawDriver& GetDefaultDriver() const { return *default_driver_; }
  const std::map<ObjectId, std::unique_ptr<PSDriver>>& GetDrivers() const { return drivers_; }
  // Deletes the drivers whose store holds nothing; those without a store stay.
  void RemoveEmptyDrivers();

 private:
  void Register(std::unique_ptr<PSDriver> driver);

  std::map<ObjectId, std::unique_ptr<PSDriver>> drivers_;
  std::unique_ptr<PSRawDriver> default_driver_;
  ObjectId stage_;
  ObjectId computer_;
};

}  // namespace Fdisk

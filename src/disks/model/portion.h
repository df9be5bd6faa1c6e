// A portion is a region that a partitioning scheme defines: a whole disk, an MBR or GPT partition,
// an entry of an Apple map, an md array, a volume of dynamic disks. Its location says where it lies
// in its scheme and offers its sectors as a device numbered from the portion's first sector.
//
// Code that needs facts of one scheme hands a LocationVisitor to the location; it never tests the
// location's class.
#pragma once

#include <map>
#include <memory>

#include "disks/model/model_errors.h"
#include "disks/model/model_object.h"
#include "runtime/base/simple_disk.h"

namespace Fdisk {

class Disk;
class MbrLocation;
class GptLocation;
class LdmLocation;
class SFLocation;
class RawLocation;
class ApplePTLocation;
class MDLocation;
class MDLiveLocation;
class UnsupportedLocation;

// One visit per kind; each does nothing unless overridden.
class LocationVisitor {
 public:
  virtual ~LocationVisitor() = default;
  virtual void Visit(MbrLocation& /*location*/) {}
  virtual void Visit(GptLocation& /*location*/) {}
  virtual void Visit(LdmLocation& /*location*/) {}
  virtual void Visit(SFLocation& /*location*/) {}
  virtual void Visit(RawLocation& /*location*/) {}
  virtual void Visit(ApplePTLocation& /*location*/) {}
  virtual void Visit(MDLocation& /*location*/) {}
  virtual void Visit(MDLiveLocation& /*location*/) {}
  virtual void Visit(UnsupportedLocation& /*location*/) {}
};

class PortionLocation {
 public:
  virtual ~PortionLocation() = default;

  // Calls the visit of the location's own kind, and nothing else.
  virtual void Accept(LocationVisitor& visitor) = 0;
  virtual std::unique_ptr<PortionLocation> Clone() const = 0;
  // Null for a kind without sectors of its own.
  virtual SimpleDisk* GetSimpleDisk() = 0;

 protected:
  PortionLocation() = default;
  PortionLocation(const PortionLocation&) = default;
  PortionLocation& operator=(const PortionLocation&) = default;
};

// The location of a portion built without one: it has no device and accepts no visitor.
class DummyLocation : public PortionLocation {
 public:
  void Accept(LocationVisitor& visitor) override;
  std::unique_ptr<PortionLocation> Clone() const override;
  SimpleDisk* GetSimpleDisk() override;
};

class PSPortion : public IdObject {
 public:
  using Location = PortionLocation;
  using AccessMode = SimpleDiskRestricted::Mode;

  // A new id. The portion's device is its location's behind `mode`.
  PSPortion(ObjectId driver, std::unique_ptr<Location> location, bool reserved,
            AccessMode mode = AccessMode::kRefuse);
  // A portion map indexed with an id that it does not hold ends here: throws kNotSupported.
  PSPortion();
  // The same id, driver and flag; a clone of the location and a device of its own over the clone.
  PSPortion(const PSPortion& from);
  PSPortion& operator=(const PSPortion& from);
  PSPortion(PSPortion&&) = default;
  PSPortion& operator=(PSPortion&&) = default;
  ~PSPortion() override;

  ObjectId GetDriverId() const { return driver_; }
  // A region internal to its scheme: no volume is made for it.
  bool IsReserved() const { return reserved_; }
  Location& GetLocation() const { return *location_; }
  SimpleDiskRestricted& GetDisk() const { return *device_; }

 private:
  ObjectId driver_;
  bool reserved_;
  std::unique_ptr<Location> location_;
  // Destroyed before the location that it stands on.
  std::unique_ptr<SimpleDiskRestricted> device_;
};

// A layer: the portions of one driver, by their own ids.
using PortionMap = std::map<ObjectId, PSPortion>;
// The disks of a computer, not owned.
using DiskMap = std::map<ObjectId, Disk*>;

// Two layers are the same when they hold the same ids.
bool SameLayer(const PortionMap& a, const PortionMap& b);

}  // namespace Fdisk

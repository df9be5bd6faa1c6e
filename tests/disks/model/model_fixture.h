// A model with one local computer, whose disks are memory disks, and scheme drivers that a test
// describes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "disks/model/master.h"
#include "support/test_disk.h"

namespace model_test {

class MemoryModelDisk : public Fdisk::DiskMissing {
 public:
  MemoryModelDisk(uint32_t id, uint64_t sectors) : device(Bytes(sectors * 512)) {
    SetId(Fdisk::ObjectId{id});
  }
  Fdisk::SimpleDisk* GetSimpleDisk() override { return &device; }

  support::MemoryDisk device;
};

// What a driver does with the layer below; `serial` counts the drivers of this kind made so far.
using Behaviour = std::function<void(Fdisk::PSDriver& self, const Fdisk::PortionMap& head,
                                     Fdisk::PortionMap& out, int serial)>;

class ScriptedDriver : public Fdisk::PSDriver, public Fdisk::StoreLocation {
 public:
  ScriptedDriver(Behaviour behaviour, int serial, bool stored)
      : behaviour_(std::move(behaviour)), serial_(serial), stored_(stored) {}

  void Accept(Fdisk::PSDriverVisitor& /*visitor*/) override {}
  using Fdisk::PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const Fdisk::PortionMap& /*raw*/, const Fdisk::PortionMap& head) override {
    portions_.clear();
    behaviour_(*this, head, portions_, serial_);
    return {};
  }
  ErrorRef ReprocessDisks(const Fdisk::PortionMap& raw) override { return ProcessDisks(raw, raw); }
  Fdisk::PortionMap& GetPortions() override { return portions_; }
  Location* GetStoreLocation() override { return stored_ ? this : nullptr; }
  Fdisk::PortionMap GetPortions() const override { return portions_; }
  Fdisk::IdResult CreatePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef DeletePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef ChangePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef Commit() override { return {}; }

 private:
  Behaviour behaviour_;
  int serial_;
  bool stored_;
  Fdisk::PortionMap portions_;
};

// Up to five kinds of scripted drivers, registered as start-up registers the real ones.
struct DriverKind {
  Behaviour behaviour;
  bool stored = false;
};
void UseDrivers(std::vector<DriverKind> kinds);

class ModelTest : public testing::Test {
 protected:
  ModelTest();
  ~ModelTest() override;

  Fdisk::Computer& computer() const;
  MemoryModelDisk& AddDisk(uint32_t id, uint64_t sectors);

  Fdisk::ObjectId stage_;
  Fdisk::ObjectId computer_;
};

// Copies the layer below unchanged.
void PassThrough(Fdisk::PSDriver& self, const Fdisk::PortionMap& head, Fdisk::PortionMap& out,
                 int serial);

}  // namespace model_test

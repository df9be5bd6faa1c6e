#include "model_fixture.h"

#include <array>

namespace model_test {
namespace {

std::vector<DriverKind> driver_kinds;
std::array<int, 5> made{};

template <size_t kKind>
std::unique_ptr<Fdisk::PSDriver> Make() {
  const DriverKind& kind = driver_kinds.at(kKind);
  return std::make_unique<ScriptedDriver>(kind.behaviour, made[kKind]++, kind.stored);
}

constexpr std::array<Fdisk::DriverMaker, 5> kMakers{Make<0>, Make<1>, Make<2>, Make<3>, Make<4>};

}  // namespace

void UseDrivers(std::vector<DriverKind> kinds) {
  driver_kinds = std::move(kinds);
  made = {};
  Fdisk::SetDriverMakers(std::span(kMakers).first(driver_kinds.size()));
}

void PassThrough(Fdisk::PSDriver& /*self*/, const Fdisk::PortionMap& head, Fdisk::PortionMap& out,
                 int /*serial*/) {
  out = head;
}

ModelTest::ModelTest() {
  UseDrivers({});
  stage_ = Fdisk::Master::Create();
  computer_ = Fdisk::Master::Instance()->GetStage(stage_).CreateLocalComputer();
}

ModelTest::~ModelTest() {
  Fdisk::Master::Destroy();
  UseDrivers({});
}

Fdisk::Computer& ModelTest::computer() const {
  return Fdisk::Utility::GetComputer(stage_, computer_);
}

MemoryModelDisk& ModelTest::AddDisk(uint32_t id, uint64_t sectors) {
  auto disk = std::make_unique<MemoryModelDisk>(id, sectors);
  MemoryModelDisk& added = *disk;
  computer().AddDisk(std::move(disk));
  return added;
}

}  // namespace model_test

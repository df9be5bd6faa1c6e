#include "disks/model/master.h"

#include "disks/holders/stddisk.h"
#include "disks/model/location_visitors.h"
#include "disks/model/old_disk.h"
#include "disks/model/old_volume.h"
#include "framework/text/trace_dispatcher.h"
#include "model_fixture.h"
#include "support/errors.h"
#include "support/machine/test_machine.h"

namespace {

using Fdisk::ObjectId;
using Fdisk::PortionMap;
using support::ErrorOf;
using support::FailedWith;

std::vector<std::string> traced;
void Record(int, int, int, const Processor::String& text) { traced.push_back(text.ToUtf8()); }

class Traces {
 public:
  Traces() {
    traced.clear();
    Processor::trace_set_level(1);
    Processor::trace_register_sink(Record);
  }
  ~Traces() {
    Processor::trace_unregister_sink(Record);
    Processor::trace_set_level(2);
  }
  bool Saw(const std::string& text) const { return std::ranges::count(traced, text) != 0; }
};

TEST(Master, CreateReplacesTheWholeModel) {
  const ObjectId first = Fdisk::Master::Create();
  Fdisk::Master::Instance()->GetStage(first).CreateLocalComputer();
  const ObjectId second = Fdisk::Master::Create();
  EXPECT_NE(first, second);
  const ErrorRef gone = ErrorOf([&] { Fdisk::Utility::GetStage(first); });
  EXPECT_TRUE(FailedWith(gone, Fdisk::ErrorCode::kNoStage));
  try {
    Fdisk::Utility::GetComputer(second, ObjectId{123456});
    ADD_FAILURE();
  } catch (const Fdisk::Error&) {
    ADD_FAILURE() << "a missing computer is not an error of the model's own";
  } catch (const Fdisk::Stage::Error& error) {
    EXPECT_TRUE(error.Is(Fdisk::ErrorCode::kNoComputer));
  }
  const ObjectId virtual_stage = Fdisk::Stage::CreateVirtStage();
  EXPECT_NO_THROW(Fdisk::Utility::GetStage(virtual_stage));
  EXPECT_TRUE(support::Succeeded(Fdisk::Master::Instance()->DeleteStage(virtual_stage)));
  EXPECT_TRUE(FailedWith(Fdisk::Master::Instance()->DeleteStage(virtual_stage),
                         Fdisk::ErrorCode::kNoStage));
  Fdisk::Master::Destroy();
  EXPECT_EQ(Fdisk::Master::Instance(), nullptr);
}

class Computer : public model_test::ModelTest {};

TEST_F(Computer, ReplacesDisksAndVolumesOfTheSameId) {
  int alive = 0;
  struct Counted : model_test::MemoryModelDisk {
    Counted(uint32_t id, int& alive) : MemoryModelDisk(id, 8), alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
    int& alive_;
  };
  computer().AddDisk(std::make_unique<Counted>(4, alive));
  computer().AddDisk(std::make_unique<Counted>(5, alive));
  auto newer = std::make_unique<Counted>(4, alive);
  Fdisk::Disk* kept = newer.get();
  computer().AddDisk(std::move(newer));
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(computer().GetDisks().at(ObjectId{4}), kept);
  EXPECT_EQ(&Fdisk::Utility::GetDisk(stage_, computer_, ObjectId{4}), kept);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { Fdisk::Utility::GetDisk(stage_, computer_, ObjectId{6}); }),
                         Fdisk::ErrorCode::kNoDisk));
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { Fdisk::Utility::GetVolume(stage_, computer_, ObjectId{6}); }),
                 Fdisk::ErrorCode::kNoVolume));
  EXPECT_EQ(computer().AddVolume(nullptr), ObjectId{});

  // Disks that a driver presents stay its own.
  model_test::MemoryModelDisk presented(4, 8);
  computer().AddDriverDisks({{ObjectId{4}, &presented}, {ObjectId{9}, &presented}});
  EXPECT_EQ(computer().GetDisks().at(ObjectId{4}), kept);
  computer().ClearDisks();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(computer().GetDisks().empty());

  // A second local computer replaces the first.
  Fdisk::Stage& stage = Fdisk::Utility::GetStage(stage_);
  const ObjectId next = stage.CreateLocalComputer();
  EXPECT_EQ(stage.GetComputers().size(), 1u);
  EXPECT_NE(next, computer_);
}

// A model over the disks of the disk layer.
class LocalRefresh : public testing::Test {
 protected:
  LocalRefresh() {
    model_test::UseDrivers({});
    machine_.AddBlankDisk(16 * kMiB);
    machine_.AddBlankDisk(8 * kMiB);
    machine_.Open();
    stage_ = Fdisk::Master::Create();
    computer_ = Fdisk::Utility::GetStage(stage_).CreateLocalComputer();
  }
  ~LocalRefresh() override {
    Fdisk::Master::Destroy();
    model_test::UseDrivers({});
  }

  Fdisk::LocalComputer& local() const {
    return static_cast<Fdisk::LocalComputer&>(Fdisk::Utility::GetComputer(stage_, computer_));
  }
  void RefreshOver(std::vector<size_t> drives) {
    local().ClearOldDiskList();
    for (const size_t drive : drives) local().AddOldDisk(machine_.Disk(drive));
    local().Refresh();
  }

  support::TestMachine machine_;
  ObjectId stage_;
  ObjectId computer_;
};

TEST_F(LocalRefresh, MakesAVolumeOfEachWholeDiskWithoutDrivers) {
  const Traces traces;
  RefreshOver({0, 1});
  ASSERT_EQ(local().GetDisks().size(), 2u);
  const disks::stddisk& first = machine_.Disk(0);
  Fdisk::Disk& disk = *local().GetDisks().at(ObjectId{first.GetOrdinal()});
  EXPECT_EQ(disk.GetVars().Get(Fdisk::keys::SectorSize), 512u);
  const Fdisk::AdvancedLocus locus = disk.GetVars().Get(Fdisk::keys::AdvancedLocus);
  EXPECT_EQ(locus.last_sector, first.last_sector());
  EXPECT_EQ(locus.geometry.sector, first.geometry().sector);
  EXPECT_EQ(disk.GetVars().Get(Fdisk::keys::DiskNumber), first.GetBriskApiNumber());

  ASSERT_EQ(local().GetVolumes().size(), 2u);
  std::vector<uint64_t> sizes;
  for (const auto& [id, volume] : local().GetVolumes()) {
    sizes.push_back(volume->GetSimpleDisk()->sector_count());
  }
  std::ranges::sort(sizes);
  EXPECT_EQ(sizes, (std::vector<uint64_t>{8 * kMiB / 512, 16 * kMiB / 512}));
  EXPECT_TRUE(traces.Saw("Refreshing Drivers..."));
  EXPECT_TRUE(traces.Saw("Generate Raw Volume disk = " + std::to_string(first.GetOrdinal()) + " [" +
                         std::to_string(16 * kMiB / 512) + "]"));

  // A second refresh makes new volumes over the same disks.
  const ObjectId old_volume = local().GetVolumes().begin()->first;
  RefreshOver({0});
  EXPECT_EQ(local().GetDisks().size(), 1u);
  ASSERT_EQ(local().GetVolumes().size(), 1u);
  EXPECT_GT(local().GetVolumes().begin()->first, old_volume);
  RefreshOver({});
  EXPECT_TRUE(local().GetDisks().empty());
  EXPECT_TRUE(local().GetVolumes().empty());
}

void Reserved(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out, int /*serial*/) {
  for (const auto& [id, portion] : head) {
    Fdisk::PSPortion hidden(self.GetId(), portion.GetLocation().Clone(), true);
    const ObjectId hidden_id = hidden.GetId();
    out.emplace(hidden_id, std::move(hidden));
  }
}

TEST_F(LocalRefresh, MakesNoVolumeOfAReservedPortion) {
  model_test::UseDrivers({{Reserved}});
  RefreshOver({0, 1});
  EXPECT_EQ(local().GetPSManager().GetTopLayer().size(), 2u);
  EXPECT_TRUE(local().GetVolumes().empty());
}

// Volumes of dynamic disks, one of them on a disk that the computer does not hold.
void Volumes(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out, int serial) {
  if (serial > 0) {
    out = head;
    return;
  }
  const ObjectId disk = [&] {
    Fdisk::GetRawLocationVisitor raw;
    head.begin()->second.GetLocation().Accept(raw);
    return raw.disk;
  }();
  for (const uint64_t size : {uint64_t{16066}, uint64_t{16067}}) {
    auto location = std::make_unique<Fdisk::LdmLocation>(
        Fdisk::LdmLocation::Extents{{0, {.disk = disk, .sector_count = size, .plex = 1}}}, nullptr);
    location->SetVolumeSize(size);
    Fdisk::PSPortion portion(self.GetId(), std::move(location), false);
    const ObjectId id = portion.GetId();
    out.emplace(id, std::move(portion));
  }
  Fdisk::PSPortion stray(
      self.GetId(),
      std::make_unique<Fdisk::MbrLocation>(ObjectId{777}, 0, 1, 1, 0, 7,
                                           *head.begin()->second.GetLocation().GetSimpleDisk()),
      false);
  const ObjectId id = stray.GetId();
  out.emplace(id, std::move(stray));
}

TEST_F(LocalRefresh, GivesEachVolumeItsGeometryAndSkipsOneThatFails) {
  const Traces traces;
  model_test::UseDrivers({{Volumes}});
  RefreshOver({0});
  std::vector<ChsAddress> geometries;
  for (const auto& [id, volume] : local().GetVolumes()) {
    geometries.push_back(volume->GetSimpleDisk()->geometry());
    EXPECT_EQ(volume->GetSimpleDisk()->sector_size(), 512u);
    EXPECT_EQ(volume->GetStatus(), 1u);
    EXPECT_TRUE(support::Succeeded(volume->SetOption(5)));
    EXPECT_EQ(volume->GetOption(), 0u);
  }
  EXPECT_EQ(geometries, (std::vector<ChsAddress>{{63, 255, 1}, {63, 255, 2}}));
  EXPECT_TRUE(traces.Saw("Error 0x00101B5C on Create volume"));
}

TEST(Log, CutsTheTextAt1023Characters) {
  const Traces traces;
  Fdisk::Log("%s", std::string(2000, 'x').c_str());
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0], std::string(1023, 'x'));
}

}  // namespace

#include "disks/model/ps_manager.h"

#include "disks/model/locations.h"
#include "model_fixture.h"
#include "support/errors.h"

namespace {

using Fdisk::ObjectId;
using Fdisk::PortionMap;
using model_test::DriverKind;
using model_test::PassThrough;

// The head layer and one new portion: the first sector of the first portion below.
void AddPortion(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out) {
  out = head;
  Fdisk::SimpleDisk& below = *head.begin()->second.GetLocation().GetSimpleDisk();
  Fdisk::PSPortion portion(
      self.GetId(), std::make_unique<Fdisk::MbrLocation>(ObjectId{1}, 0, 1, 1, 0, 0x83, below),
      false);
  const ObjectId id = portion.GetId();
  out.emplace(id, std::move(portion));
}

void AddOnce(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out, int serial) {
  if (serial == 0) {
    AddPortion(self, head, out);
  } else {
    out = head;
  }
}

void AddAlways(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out, int /*serial*/) {
  AddPortion(self, head, out);
}

void Nothing(Fdisk::PSDriver&, const PortionMap&, PortionMap&, int) {}

// Finds one portion, and then meets something that it cannot take.
void Throws(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out, int serial) {
  AddOnce(self, head, out, serial);
  if (serial == 0) throw Fdisk::Error(Fdisk::ErrorCode::kNoDisk);
}

// A layer that holds the ids of the one below and one more, the way a prefix would.
void Reserve(Fdisk::PSDriver& self, const PortionMap& head, PortionMap& out, int serial) {
  if (serial == 0) {
    AddPortion(self, head, out);
    auto last = std::prev(out.end());
    Fdisk::PSPortion hidden(self.GetId(), last->second.GetLocation().Clone(), true);
    out.erase(last);
    out.emplace(hidden.GetId(), std::move(hidden));
  } else {
    out = head;
  }
}

struct PassCase {
  const char* name;
  std::vector<DriverKind> drivers;
  size_t layers;  // With the raw layer.
  size_t listed;  // After the empty drivers went.
  size_t top_portions;
};

class Refresh : public model_test::ModelTest, public testing::WithParamInterface<PassCase> {};

TEST_P(Refresh, LayersTheDriversUntilAPassChangesNothing) {
  const PassCase& test = GetParam();
  AddDisk(3, 64);
  AddDisk(1, 32);
  model_test::UseDrivers(test.drivers);
  Fdisk::PSManager& manager = computer().GetPSManager();
  manager.Refresh(Fdisk::PSManager::RefreshMode::kFull);

  EXPECT_EQ(manager.GetLayers().size(), test.layers);
  EXPECT_EQ(manager.GetLayerList().size(), test.listed);
  EXPECT_EQ(manager.GetRawLayer().size(), 2u);
  EXPECT_EQ(manager.GetTopLayer().size(), test.top_portions);
  for (const ObjectId id : manager.GetLayerList()) {
    EXPECT_NO_THROW(computer().GetPSDriverFactory().GetDriver(id));
  }
  for (const auto& [id, portion] : manager.GetTopLayer()) {
    EXPECT_EQ(manager.FindPortion(id).GetId(), id);
  }
}

const DriverKind kPass{PassThrough};
INSTANTIATE_TEST_SUITE_P(
    Passes, Refresh,
    testing::Values(PassCase{"NoDrivers", {}, 1, 0, 2},
                    PassCase{"FivePassingThrough", {kPass, kPass, kPass, kPass, kPass}, 6, 5, 2},
                    PassCase{"OneFinding", {kPass, {AddOnce}, kPass, kPass, kPass}, 11, 10, 3},
                    PassCase{"NeverSettling",
                             {{AddAlways}},
                             1 + Fdisk::PSManager::kMaxPasses,
                             Fdisk::PSManager::kMaxPasses,
                             2 + Fdisk::PSManager::kMaxPasses},
                    PassCase{
                        "EmptyStoresGo", {kPass, {Nothing, true}, {PassThrough, true}}, 7, 2, 0},
                    PassCase{"LongerLayerIsAChange", {kPass, {Reserve}}, 5, 4, 3},
                    PassCase{"AThrowingDriverKeepsWhatItMade", {{Throws}, kPass}, 5, 4, 3}),
    [](const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

class Manager : public model_test::ModelTest {};

TEST_F(Manager, AnswersLookupsOfWhatItDoesNotHold) {
  Fdisk::PSManager& manager = computer().GetPSManager();
  using support::ErrorOf;
  using support::FailedWith;
  EXPECT_TRUE(FailedWith(ErrorOf([&] { manager.GetRawLayer(); }), Fdisk::ErrorCode::kNoLayer));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { manager.GetTopLayer(); }), Fdisk::ErrorCode::kNoLayer));
  manager.Refresh(Fdisk::PSManager::RefreshMode::kFull);
  EXPECT_TRUE(manager.GetTopLayer().empty());
  EXPECT_TRUE(FailedWith(ErrorOf([&] { manager.FindPortion(ObjectId{99999}); }),
                         Fdisk::ErrorCode::kNoPortion));
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { manager.GetLayer(ObjectId{99999}); }), Fdisk::ErrorCode::kNoLayer));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { manager.Refresh(Fdisk::PSManager::RefreshMode{3}); }),
                         Fdisk::ErrorCode::kBadRefreshMode));
  // Reading again after a disk was cleared needs layers of scheme drivers.
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { manager.Refresh(Fdisk::PSManager::RefreshMode::kAfterClear); }),
                 Fdisk::ErrorCode::kNoDriver));
  EXPECT_NO_THROW(manager.Refresh(Fdisk::PSManager::RefreshMode::kNothing));
}

TEST_F(Manager, AfterAClearTheDriversReadTheRawLayerAgain) {
  AddDisk(1, 32);
  model_test::UseDrivers({kPass, {AddOnce}});
  Fdisk::PSManager& manager = computer().GetPSManager();
  manager.Refresh(Fdisk::PSManager::RefreshMode::kFull);
  ASSERT_EQ(manager.GetLayerList().size(), 4u);
  const std::vector<ObjectId> before = manager.GetLayerList();
  manager.Refresh(Fdisk::PSManager::RefreshMode::kAfterClear);
  // Only the driver that finds something over the raw layer makes a layer again.
  EXPECT_EQ(manager.GetLayerList(), std::vector<ObjectId>{before[1]});
  EXPECT_EQ(manager.GetTopLayer().size(), 2u);
  EXPECT_EQ(manager.GetLayers().size(), 2u);
}

}  // namespace

#include "disks/model/driver.h"

#include "disks/model/location_visitors.h"
#include "disks/model/raw_driver.h"
#include "support/errors.h"
#include "support/test_disk.h"

namespace {

using Fdisk::ObjectId;
using Fdisk::PortionMap;
using support::ErrorOf;
using support::FailedWith;

// A driver that holds what it is told, with a store when `stored`.
class PlainDriver : public Fdisk::PSDriver, public Fdisk::StoreLocation {
 public:
  explicit PlainDriver(bool stored) : stored_(stored) {}

  void Accept(Fdisk::PSDriverVisitor& /*visitor*/) override {}
  PortionMap& GetPortions() override { return portions; }
  Location* GetStoreLocation() override { return stored_ ? this : nullptr; }
  PortionMap GetPortions() const override { return portions; }
  Fdisk::IdResult CreatePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef DeletePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef ChangePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef Commit() override { return {}; }
  using Fdisk::PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& /*raw*/, const PortionMap& head) override {
    portions = head;
    return {};
  }

  PortionMap portions;

 private:
  bool stored_;
};

std::vector<int> made;

class Makers {
 public:
  explicit Makers(std::span<const Fdisk::DriverMaker> makers) { Fdisk::SetDriverMakers(makers); }
  ~Makers() { Fdisk::SetDriverMakers({}); }
};

std::unique_ptr<Fdisk::PSDriver> MakeStored() {
  made.push_back(1);
  return std::make_unique<PlainDriver>(true);
}
std::unique_ptr<Fdisk::PSDriver> MakeUnstored() {
  made.push_back(2);
  return std::make_unique<PlainDriver>(false);
}

TEST(DriverFactory, RegistersOneDriverOfEachMakerInOrder) {
  constexpr Fdisk::DriverMaker kMakers[] = {MakeStored, MakeUnstored, MakeStored};
  const Makers makers(kMakers);
  Fdisk::PSDriverFactory factory(ObjectId{7}, ObjectId{8});
  made.clear();
  const std::vector<Fdisk::PSDriver*> first = factory.RegisterDrivers();
  const std::vector<Fdisk::PSDriver*> second = factory.RegisterDrivers();
  EXPECT_EQ(made, (std::vector<int>{1, 2, 1, 1, 2, 1}));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(factory.GetDrivers().size(), 6u);
  EXPECT_LT(first[2]->GetId(), second[0]->GetId());
  EXPECT_EQ(first[1]->GetVars().Get(Fdisk::keys::StageID), ObjectId{7});
  EXPECT_EQ(first[1]->GetVars().Get(Fdisk::keys::ComputerID), ObjectId{8});
  EXPECT_EQ(&factory.GetDriver(second[1]->GetId()), second[1]);

  // The raw driver is found although the map does not hold it.
  Fdisk::PSDriver& raw = factory.GetDefaultDriver();
  EXPECT_EQ(&factory.GetDriver(raw.GetId()), &raw);
  EXPECT_FALSE(raw.GetVars().Has(Fdisk::keys::StageID));

  // Stores that hold nothing go; drivers without a store and stores with a portion stay.
  support::MemoryDisk disk(Bytes(8 * 512));
  static_cast<PlainDriver*>(first[0])->portions.emplace(
      ObjectId{900},
      Fdisk::PSPortion(first[0]->GetId(), std::make_unique<Fdisk::RawLocation>(ObjectId{1}, disk),
                       false));
  const ObjectId gone = first[2]->GetId();
  factory.RemoveEmptyDrivers();
  EXPECT_EQ(factory.GetDrivers().size(), 3u);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { factory.GetDriver(gone); }), Fdisk::ErrorCode::kNoDriver));
  EXPECT_NO_THROW(factory.GetDriver(first[0]->GetId()));

  const ObjectId old_raw = raw.GetId();
  factory.Reset();
  EXPECT_TRUE(factory.GetDrivers().empty());
  EXPECT_GT(factory.GetDefaultDriver().GetId(), old_raw);
}

TEST(DriverFrame, BaseAnswersWhatItDoesNotSupport) {
  PlainDriver driver(false);
  Fdisk::PSDriverFactory factory(ObjectId{1}, ObjectId{2});
  const Fdisk::NamedVars::VarContainer request;
  const PortionMap none;
  EXPECT_TRUE(
      FailedWith(driver.ProcessDisks(Fdisk::DiskMap(), none), Fdisk::ErrorCode::kNotSupported));
  EXPECT_TRUE(FailedWith(driver.ReprocessDisks(none), Fdisk::ErrorCode::kNotSupported));
  EXPECT_TRUE(FailedWith(driver.Deploy(factory, Fdisk::DiskMap(), none, request),
                         Fdisk::ErrorCode::kNotSupported));
  EXPECT_TRUE(
      FailedWith(driver.Remove(factory, none, none, request), Fdisk::ErrorCode::kNotSupported));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { driver.Clone(); }), Fdisk::ErrorCode::kNotSupported));
  EXPECT_FALSE(driver.IsModified());
  EXPECT_TRUE(driver.GetDisks().empty());
}

TEST(RawDriver, MakesOnePortionOfEachDiskInIdOrder) {
  struct Disk : Fdisk::DiskMissing {
    explicit Disk(uint64_t sectors) : device(Bytes(sectors * 512)) {}
    Fdisk::SimpleDisk* GetSimpleDisk() override { return &device; }
    support::MemoryDisk device;
  };
  Disk seven(70), two(20), five(50);
  five.device.fails = [](Fdisk::IoCode, uint64_t first, uint64_t) { return first == 0; };
  const Fdisk::DiskMap disks{{ObjectId{7}, &seven}, {ObjectId{2}, &two}, {ObjectId{5}, &five}};
  Fdisk::PSRawDriver driver;
  EXPECT_TRUE(support::Succeeded(driver.ProcessDisks(disks, PortionMap())));

  // The disk whose sector 0 fails is left out; the others are there.
  std::vector<std::pair<ObjectId, uint64_t>> seen;
  ObjectId last{};
  for (const auto& [id, portion] : driver.GetPortions()) {
    EXPECT_GT(id, last);
    last = id;
    EXPECT_EQ(portion.GetDriverId(), driver.GetId());
    EXPECT_FALSE(portion.IsReserved());
    Fdisk::GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    seen.emplace_back(raw.disk, raw.sector_count);
    Bytes sector(512);
    EXPECT_TRUE(support::Succeeded(portion.GetDisk().Read(0, sector)));
  }
  EXPECT_EQ(seen,
            (std::vector<std::pair<ObjectId, uint64_t>>{{ObjectId{2}, 20}, {ObjectId{7}, 70}}));
  EXPECT_EQ(seven.device.writes + two.device.writes + five.device.writes, 0u);

  const Fdisk::NamedVars::VarContainer request;
  const Fdisk::IdResult created = driver.CreatePortion(request);
  EXPECT_TRUE(FailedWith(created.error, Fdisk::ErrorCode::kNotSupported));
  EXPECT_EQ(created.id, ObjectId{});
  EXPECT_TRUE(FailedWith(driver.Commit(), Fdisk::ErrorCode::kNotSupported));
  EXPECT_TRUE(FailedWith(driver.ProcessLayers(PortionMap(), PortionMap()),
                         Fdisk::ErrorCode::kNotSupported));
}

TEST(PortionMaps, AreTheSameWhenTheyHoldTheSameIds) {
  support::MemoryDisk disk(Bytes(8 * 512));
  const auto portion = [&](uint64_t start) {
    return Fdisk::PSPortion(
        ObjectId{1}, std::make_unique<Fdisk::MbrLocation>(ObjectId{1}, start, 1, 1, 0, 7, disk),
        false);
  };
  PortionMap a;
  const Fdisk::PSPortion first = portion(1);
  a.emplace(first.GetId(), first);
  PortionMap b;
  Fdisk::PSPortion moved = first;  // Same id, a location of its own.
  b.emplace(moved.GetId(), moved);
  EXPECT_TRUE(Fdisk::SameLayer(a, b));
  EXPECT_NE(a.at(first.GetId()).GetLocation().GetSimpleDisk(), nullptr);
  const Fdisk::PSPortion second = portion(2);
  b.emplace(second.GetId(), second);
  EXPECT_FALSE(Fdisk::SameLayer(a, b));
  EXPECT_FALSE(Fdisk::SameLayer(b, a));
}

}  // namespace

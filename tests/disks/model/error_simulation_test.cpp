#include "disks/model/error_simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "disks/model/master.h"
#include "model_fixture.h"
#include "support/test_disk.h"

namespace {

using namespace Fdisk::ErrorSimulation;
using Fdisk::IoCode;

constexpr uint64_t kSectors = 200;
constexpr uint16_t kCode = 0x1234;

// A memory device that records every request that reaches it.
struct Request {
  IoCode code;
  uint64_t first;
  uint64_t count;
  bool operator==(const Request&) const = default;
};

class RecordingDisk : public Fdisk::SimpleDisk {
 public:
  RecordingDisk() : SimpleDisk(512, kSectors, {63, 15, 0}), bytes(kSectors * 512) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512);
  }
  ErrorRef IoOp(IoCode code, uint64_t first, void* buffer, uint64_t count) override {
    requests.push_back({code, first, count});
    if (code == IoCode::kFlush && flush_fails) return make_error(kCode);
    auto* data = static_cast<uint8_t*>(buffer);
    if (code == IoCode::kRead && data != nullptr) {
      std::copy_n(bytes.begin() + first * 512, count * 512, data);
    } else if (code == IoCode::kWrite) {
      std::copy_n(data, count * 512, bytes.begin() + first * 512);
    }
    return NoError;
  }
  std::vector<uint8_t> bytes;
  std::vector<Request> requests;
  bool flush_fails = false;
};

Bytes Filled(uint64_t sectors, uint8_t value) { return Bytes(sectors * 512, value); }

bool SectorsAre(const RecordingDisk& disk, uint64_t first, uint64_t count, uint8_t value) {
  return std::all_of(disk.bytes.begin() + first * 512, disk.bytes.begin() + (first + count) * 512,
                     [&](uint8_t byte) { return byte == value; });
}

bool SectorsUnchanged(const RecordingDisk& disk, uint64_t first, uint64_t count) {
  for (uint64_t sector = first; sector < first + count; ++sector) {
    if (!SectorsAre(disk, sector, 1, static_cast<uint8_t>(sector))) return false;
  }
  return true;
}

TEST(ErrorMapper, WriteStopsAtAFailingRuleAndLeavesTheRestUntouched) {
  RecordingDisk disk;
  SimpleDiskErrorMapper mapper(disk);
  mapper.AddRule(3, 50, 10, MakeDescription({.kind = 0, .error_code = kCode}, 512));
  Bytes data = Filled(100, 0xAA);
  const ErrorRef error = mapper.Write(0, data);
  EXPECT_EQ(error.Code(), kCode);
  EXPECT_EQ(error.Location(), 0xC60DFD033A70E9BBu);
  EXPECT_EQ(error.Cause().Code(), kSimulatedErrorCode);
  EXPECT_EQ(error.Cause().Location(), 0xC60DFD033A70E9BBu);
  EXPECT_TRUE(SectorsAre(disk, 0, 50, 0xAA));
  EXPECT_TRUE(SectorsUnchanged(disk, 50, 50));
  EXPECT_EQ(disk.requests, (std::vector<Request>{{IoCode::kWrite, 0, 50}}));
}

TEST(ErrorMapper, ReadReadsEverythingFirstThenFails) {
  RecordingDisk disk;
  SimpleDiskErrorMapper mapper(disk);
  mapper.AddRule(2, 10, 5, MakeDescription({.kind = 0, .error_code = kCode}, 512));
  Bytes data(20 * 512);
  EXPECT_EQ(mapper.Read(0, data).Code(), kCode);
  EXPECT_EQ(disk.requests, (std::vector<Request>{{IoCode::kRead, 0, 20}}));
  EXPECT_EQ(data[12 * 512], 12);
  // The rule is for reads only.
  EXPECT_FALSE(mapper.Write(10, Filled(5, 0x55)));
  EXPECT_TRUE(SectorsAre(disk, 10, 5, 0x55));
}

TEST(ErrorMapper, CorruptingWriteZeroesTheRangeButNotTheCallersBuffer) {
  RecordingDisk disk;
  SimpleDiskErrorMapper mapper(disk);
  mapper.AddRule(3, 5, 3, MakeDescription({.corruption_mode = 1, .kind = 2}, 512));
  const Bytes sent = Filled(20, 0x77);
  Bytes data = sent;
  EXPECT_FALSE(mapper.Write(0, data));
  EXPECT_EQ(data, sent);
  EXPECT_TRUE(SectorsAre(disk, 0, 5, 0x77));
  EXPECT_TRUE(SectorsAre(disk, 5, 3, 0));
  EXPECT_TRUE(SectorsAre(disk, 8, 12, 0x77));
  // Reads of the range are not affected.
  Bytes back(512);
  EXPECT_FALSE(mapper.Read(6, back));
  EXPECT_EQ(back, Bytes(512));
}

TEST(ErrorMapper, RandomisingReadsRepeatWithTheSameSeed) {
  const auto read_with_seed = [](uint32_t seed) {
    RecordingDisk disk;
    SimpleDiskErrorMapper mapper(disk);
    mapper.AddRule(2, 0, 4, MakeDescription({.corruption_mode = 3, .kind = 2}, 512));
    SeedRandom(seed);
    Bytes data(4 * 512);
    EXPECT_FALSE(mapper.Read(0, data));
    return data;
  };
  const Bytes first = read_with_seed(7);
  EXPECT_EQ(read_with_seed(7), first);
  EXPECT_NE(read_with_seed(8), first);
  // Every word is a draw of 31 bits.
  for (size_t i = 3; i < first.size(); i += 4) EXPECT_EQ(first[i] & 0x80, 0);
}

TEST(ErrorMapper, RandomFailuresRepeatWithTheSameSeed) {
  const auto outcomes = [](uint32_t seed) {
    RecordingDisk disk;
    SimpleDiskErrorMapper mapper(disk);
    mapper.AddRule(2, 0, 1, MakeDescription({.kind = 1, .error_code = kCode}, 512));
    SeedRandom(seed);
    std::vector<bool> failed;
    Bytes data(512);
    for (int i = 0; i < 64; ++i) failed.push_back(static_cast<bool>(mapper.Read(0, data)));
    return failed;
  };
  const std::vector<bool> first = outcomes(3);
  EXPECT_EQ(outcomes(3), first);
  EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
}

TEST(ErrorMapper, RulesOfOneOperationMayNotOverlapNorReachPastTheEnd) {
  RecordingDisk disk;
  SimpleDiskErrorMapper mapper(disk);
  mapper.AddRule(3, 10, 10, MakeDescription({.kind = 0, .error_code = 1}, 512));
  const auto refused = [&](int32_t operation, uint64_t first, uint64_t count) -> uint64_t {
    try {
      mapper.AddRule(operation, first, count, MakeDescription({.kind = 0}, 512));
    } catch (const Fdisk::Error& error) {
      EXPECT_EQ(error.Code(), kSimulatedErrorCode);
      return error.Location();
    }
    return 0;
  };
  EXPECT_EQ(refused(3, 19, 1), 0xC60DFD033A70EAC4u);
  EXPECT_EQ(refused(3, 5, 6), 0xC60DFD033A70EAC4u);
  EXPECT_EQ(refused(2, 10, 10), 0u);
  EXPECT_EQ(refused(3, 0, 10), 0u);
  EXPECT_EQ(refused(3, 190, 11), 0xC60DFD033A70EABCu);
  EXPECT_EQ(refused(3, 190, 10), 0u);
}

TEST(ErrorMapper, ZeroSectorRequestsMeetNoRule) {
  RecordingDisk disk;
  SimpleDiskErrorMapper mapper(disk);
  mapper.AddRule(2, 0, 10, MakeDescription({.kind = 0, .error_code = kCode}, 512));
  mapper.AddRule(3, 0, 10, MakeDescription({.kind = 0, .error_code = kCode}, 512));
  Bytes none;
  EXPECT_FALSE(mapper.IoOp(IoCode::kRead, 0, none.data(), 0));
  EXPECT_FALSE(mapper.IoOp(IoCode::kWrite, 0, none.data(), 0));
  EXPECT_FALSE(mapper.IoOp(IoCode::kSectorZeroWritten, 0, nullptr, 0));
  EXPECT_EQ(disk.requests, (std::vector<Request>{{IoCode::kRead, 0, 0}}));
  // A flush reaches the disk, whose failure it reports.
  EXPECT_FALSE(mapper.IoOp(IoCode::kFlush, 0, nullptr, 0));
  EXPECT_EQ(disk.requests.back(), (Request{IoCode::kFlush, 0, 0}));
  disk.flush_fails = true;
  EXPECT_TRUE(mapper.IoOp(IoCode::kFlush, 0, nullptr, 0));
}

TEST(ErrorDescriptions, GeneratorsAndTheBareCause) {
  EachNthGenerator each(3);
  FirstNthGenerator first(2);
  std::vector<int32_t> each_seen;
  std::vector<int32_t> first_seen;
  for (int i = 0; i < 5; ++i) {
    each_seen.push_back(each.Next());
    first_seen.push_back(first.Next());
  }
  EXPECT_EQ(each_seen, (std::vector<int32_t>{0, 0, 1, 1, 1}));
  EXPECT_EQ(first_seen, (std::vector<int32_t>{1, 1, 0, 0, 0}));

  const ErrorRef bare = AbortedErrorDescription(0).Apply(2, 0, nullptr, 1);
  EXPECT_EQ(bare.Code(), kSimulatedErrorCode);
  EXPECT_FALSE(bare.Cause());
  EXPECT_EQ(MakeDescription({.kind = 4}, 512), nullptr);
}

class SimulatedDisk : public model_test::ModelTest {};

class SeenDisk : public Fdisk::DiskVisitor {
 public:
  void Visit(Fdisk::DiskMissing& disk) override { seen = &disk; }
  Fdisk::DiskMissing* seen = nullptr;
};

TEST_F(SimulatedDisk, AComputerWrapsOnlyTheDisksWhoseAddressHasFaults) {
  Fdisk::Computer& machine = computer();
  Fdisk::DiskIdentity address{
      .type = Fdisk::HDInterfaceType::Ide, .host = 1, .bus = 0, .target = 1};
  machine.AddSimulatedError(
      address,
      {.operation = 3, .first_sector = 0, .sector_count = 1, .kind = 0, .error_code = kCode});
  auto plain = std::make_unique<model_test::MemoryModelDisk>(5, 100);
  Fdisk::Disk* plain_disk = plain.get();
  machine.AddDisk(std::move(plain));
  EXPECT_EQ(machine.GetDisks().at(Fdisk::ObjectId{5}), plain_disk);

  auto faulty = std::make_unique<model_test::MemoryModelDisk>(6, 100);
  model_test::MemoryModelDisk* inner = faulty.get();
  Fdisk::NamedVars::VarContainer& vars = faulty->GetVars();
  vars.Set(Fdisk::keys::HDInterfaceType, Fdisk::HDInterfaceType::Ide);
  vars.Set(Fdisk::keys::HDInterfaceHost, 1u);
  vars.Set(Fdisk::keys::HDInterfaceTarget, 1u);
  machine.AddDisk(std::move(faulty));
  Fdisk::Disk* registered = machine.GetDisks().at(Fdisk::ObjectId{6});
  ASSERT_NE(registered, inner);
  EXPECT_EQ(registered->GetSimpleDisk()->Write(0, Filled(2, 1)).Code(), kCode);
  EXPECT_EQ(inner->device.writes, 0u);
  EXPECT_FALSE(registered->GetSimpleDisk()->Write(1, Filled(1, 1)));
  EXPECT_EQ(inner->device.writes, 1u);

  // The wrapped disk acts with the simulator's properties.
  registered->GetVars().Set(Fdisk::keys::SectorSize, 512u);
  SeenDisk visitor;
  registered->Accept(visitor);
  EXPECT_EQ(visitor.seen, inner);
  EXPECT_EQ(inner->GetVars().Get(Fdisk::keys::SectorSize), 512u);
  EXPECT_EQ(inner->GetId(), Fdisk::ObjectId{6});
}

TEST_F(SimulatedDisk, AnEmptyTableReadsNoAddress) {
  auto disk = std::make_unique<model_test::MemoryModelDisk>(7, 10);
  disk->GetVars().Set(Fdisk::keys::HDInterfaceHost.name, std::string("not a number"));
  EXPECT_NO_THROW(computer().AddDisk(std::move(disk)));
}

}  // namespace

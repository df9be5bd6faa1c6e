// The Keepvault made on the sample machine's disk, which its three partitions fill, from each pair
// of them, and deleted again with its room given back to the same pair: only the two chosen give up
// room, the third keeps its size to the sector and its place unless it is in the way, and the
// deletion leaves no sector to no partition, as before. The partition table is judged by sfdisk and
// each file system's size against its partition by its own tools.
#include <gmock/gmock.h>

#include <regex>

#include "operations/partition/size_operation_fixture.h"
#include "support/command.h"
#include "support/scratch.h"

namespace DaProcessor {
namespace {

using support::PartitionEntry;
using support::VolumeType;

constexpr uint32_t kMiB = 2048;
constexpr uint64_t kDiskSectors = 320 * kMiB;
// As tools/demo-machine lays it out with sfdisk: SYSTEM, DATA and HOME.
constexpr PartitionEntry kSample[] = {{kMiB, 100 * kMiB, 0x0C, true},
                                      {101 * kMiB, 100 * kMiB, 0x07},
                                      {201 * kMiB, kDiskSectors - 201 * kMiB, 0x83}};
constexpr VolumeType kTypes[] = {VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt3};
constexpr uint32_t kVaultCylinders = 6;
// An NTFS or ext volume resized over its own sectors keeps the grid of its 4 KiB clusters or
// blocks, so it may begin up to one of them after the cylinder that the partition before it ends
// with.
constexpr uint32_t kGrid = 8;
constexpr uint64_t kTail = kDiskSectors % kCylinder;  // behind the last whole cylinder

// The number after `key` in the text, 0 without one.
uint64_t NumberAfter(const std::string& text, const std::string& key) {
  std::smatch found;
  const std::regex pattern(key + R"(\s*([0-9]+))");
  return std::regex_search(text, found, pattern) ? std::stoull(found[1]) : 0;
}

constexpr const char* kNames[] = {"", "system", "data", "home"};

struct Pair {
  uint32_t first;
  uint32_t second;
};

class KeepvaultRoom : public SizeOperationFixture<testing::WithParamInterface<Pair>> {
 protected:
  KeepvaultRoom() {
    std::vector<PartitionContent> partitions;
    for (size_t i = 0; i < 3; ++i) {
      partitions.push_back({kSample[i], kTypes[i], support::SeededTree(i + 1, 8)});
    }
    machine_.AddDisk(kDiskSectors * 512, partitions);
    trees_ = partitions;
    OpenEngine();
  }

  AutoRef<SizeOperation> Prepare(AutoRef<SizeOperation> operation, uint32_t target,
                                 uint32_t cylinders = 0) {
    return SizeOperationFixture::Prepare(std::move(operation), target,
                                         {GetParam().first, GetParam().second}, cylinders);
  }

  // The unallocated sectors that sfdisk counts, once it finds the table sound.
  uint64_t Unallocated() {
    const std::string verdict = support::OutputOf({"sfdisk", "-V", machine_.Image(0)});
    EXPECT_THAT(verdict, testing::HasSubstr("No errors detected")) << verdict;
    return NumberAfter(verdict, "Remaining");
  }

  // Each data volume is sound to its checker, holds its files and fills its partition: what it
  // does not count of it is less than a MiB.
  void ExpectVolumesFill(const std::vector<PartitionEntry>& table) {
    const support::ScratchDir scratch;
    const support::Path volume = scratch / "volume";
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const PartitionEntry& entry = table[i];
      EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), entry, kTypes[i], trees_[i].tree));
      support::ExtractPartition(machine_.Image(0), entry, volume);
      uint64_t sectors = 0;
      if (kTypes[i] == VolumeType::kFat32) {
        const support::CommandResult check = support::RunCommand({"fsck.fat", "-n", "-v", volume});
        EXPECT_EQ(check.status, 0) << check.out;
        std::smatch found;
        const std::regex total(R"(([0-9]+) sectors total)");
        if (std::regex_search(check.out, found, total)) sectors = std::stoull(found[1]);
      } else if (kTypes[i] == VolumeType::kNtfs) {
        const support::CommandResult fixed = support::RunCommand({"ntfsfix", "-n", volume});
        EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
        const std::string info = support::OutputOf({"ntfsinfo", "-m", volume});
        sectors = NumberAfter(info, "Volume Size in Clusters:") *
                  NumberAfter(info, "Cluster Size:") / 512;
      } else {
        const support::CommandResult check = support::RunCommand({"e2fsck", "-fn", volume});
        EXPECT_EQ(check.status, 0) << check.out;
        const std::string header = support::OutputOf({"dumpe2fs", "-h", volume});
        sectors = NumberAfter(header, "Block count:") * NumberAfter(header, "Block size:") / 512;
      }
      EXPECT_GT(sectors, 0u);
      EXPECT_LE(sectors, entry.size);
      EXPECT_LT(entry.size - std::min<uint64_t>(sectors, entry.size), kMiB);
    }
  }

  bool Chosen(size_t index) const {
    return index + 1 == GetParam().first || index + 1 == GetParam().second;
  }

  // The one that was not chosen keeps its size, and where it moves it ends on a cylinder or with
  // the disk: the rest of its first cylinder goes to the chosen one before it.
  void ExpectKeepsItsSize(const std::vector<PartitionEntry>& table) {
    const size_t other = 6 - GetParam().first - GetParam().second - 1;
    SCOPED_TRACE(testing::PrintToString(table));
    EXPECT_EQ(table[other].size, kSample[other].size);
    if (table[other].start == kSample[other].start) return;
    const uint64_t end = table[other].start + table[other].size;
    EXPECT_TRUE(end % kCylinder == 0 || end == kDiskSectors) << end;
  }

  std::vector<PartitionContent> trees_;
};

TEST_P(KeepvaultRoom, OnlyTheChosenGiveRoomAndTheDeletionGivesAllOfItBack) {
  ASSERT_EQ(Run(Prepare(MakeCreateServicePartitionOperation(), 0, kVaultCylinders)),
            BatchResult::kSucceeded);
  const std::vector<PartitionEntry> made = Table();
  ASSERT_EQ(made.size(), 4u) << testing::PrintToString(made);
  EXPECT_EQ(made[3].type, kKeepvaultType);
  EXPECT_GE(made[3].size, kVaultCylinders * kCylinder - kTrack);
  // The Keepvault ends the free region, which is the disk's last whole cylinder.
  EXPECT_EQ(made[3].start + made[3].size, kDiskSectors / kCylinder * kCylinder);
  ExpectKeepsItsSize(made);
  // Besides the tail, only the grids and the track of the Keepvault's table where it is logical.
  EXPECT_LE(Unallocated(), kTail + (extended_ ? kTrack : 0) + 3 * kGrid)
      << testing::PrintToString(made);
  uint64_t given = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (!Chosen(i)) continue;
    SCOPED_TRACE(i);
    EXPECT_LT(made[i].size, kSample[i].size);
    given += kSample[i].size - made[i].size;
  }
  // No more than the Keepvault takes, with what the cylinders round.
  EXPECT_LT(given, uint64_t{made[3].size} + 2 * kCylinder) << testing::PrintToString(made);
  ExpectVolumesFill(made);

  // As sfdisk numbers it: the first logical one is the fifth.
  ASSERT_EQ(Run(Prepare(MakeDeleteServicePartitionOperation(), extended_ ? 5 : 4)),
            BatchResult::kSucceeded);
  const std::vector<PartitionEntry> left = Table();
  ASSERT_EQ(left.size(), 3u) << testing::PrintToString(left);
  ExpectKeepsItsSize(left);
  // The partitions lie one against the next from where the first began to the disk's end, as
  // before the Keepvault was made.
  EXPECT_LE(left[0].start, kSample[0].start);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(left[i].start, left[i - 1].start + left[i - 1].size) << testing::PrintToString(left);
  }
  EXPECT_EQ(left[2].start + left[2].size, kDiskSectors);
  EXPECT_EQ(Unallocated(), 0u) << testing::PrintToString(left);
  ExpectVolumesFill(left);
}

INSTANTIATE_TEST_SUITE_P(Pairs, KeepvaultRoom, testing::Values(Pair{1, 2}, Pair{1, 3}, Pair{2, 3}),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return std::string(kNames[info.param.first]) + "_" +
                                  kNames[info.param.second];
                         });

}  // namespace
}  // namespace DaProcessor

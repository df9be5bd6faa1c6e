// The planner's merge of two FAT volumes, which one copy of the file system carries out.
#include "engine_fixture.h"
#include "support/sweep_stride.h"

namespace {

using resizer::FsType;
using support::FileTree;
using enum DaId;
using platform::memory::Transfers;

FileTree Under(const std::string& folder, const FileTree& tree) {
  FileTree moved;
  for (const auto& [path, content] : tree) moved[folder + "/" + path] = content;
  return moved;
}

class PlannedFatMerge : public EngineTest {
 protected:
  const FileTree second_tree_ = support::SeededTree(8, 20, 80 * kKiB);
};

TEST_F(PlannedFatMerge, NeighboursBecomeOneVolumeInPlace) {
  machine_.AddDisk(64 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, tree_, {"-s", "2"}},
                               {{43008, 20480, 0x01}, VolumeType::kFat12, second_tree_}});
  Open();
  Plan({{id, Id(0, 1)}, {context, 0}, {merge, Id(0, 2)}, {merge_dir, u"Data"}, {size, 61440}});
  ASSERT_EQ(da_api_error(), DaError::kNone);
  ASSERT_EQ(Commit(), DaError::kNone);
  // One partition over both extents, on the cylinders of the disk.
  ASSERT_EQ(Table(0).size(), 1u);
  EXPECT_EQ(Table(0)[0].start, kTrack);
  EXPECT_GE(Table(0)[0].start + Table(0)[0].size, 43008u + 20480u);
  FileTree expected = tree_;
  expected.merge(Under("Data", second_tree_));
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(0), Table(0)[0], VolumeType::kFat16, expected));
}

TEST_F(PlannedFatMerge, AVolumeOfAnotherKindCannotBeMerged) {
  machine_.AddDisk(64 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, tree_},
                               {{43008, 20480, 0x83}, VolumeType::kExt2, second_tree_}});
  Open();
  Plan({{id, Id(0, 1)}, {context, 0}, {merge, Id(0, 2)}, {merge_dir, u"Data"}});
  EXPECT_NE(da_api_error(), DaError::kNone);
  EXPECT_TRUE(PendingOperations().empty());
}

// Two logical partitions in a row, the second's table between them, merged into the first: the
// result covers that table. Whatever write of the commit fails, from there on or alone, the
// tables stay sound and name the volumes, unmerged or merged, whole, once the merge is complete.
TEST_F(PlannedFatMerge, AFailedWriteOverTheSecondsTableLeavesTheVolumesNamed) {
  const PartitionEntry extended{kCylinder, 6 * kCylinder, 0x05};
  const PartitionEntry first{kCylinder + kTrack, 2 * kCylinder - kTrack, 0x06};
  const PartitionEntry second{3 * kCylinder + kTrack, 2 * kCylinder - kTrack, 0x06};
  const support::Path made = machine_.scratch() / "made.img";
  support::MakeDisk(made, 8 * kCylinder * uint64_t{kSector}, 0x5EED0002,
                    {{extended},
                     {first, VolumeType::kFat16, tree_},
                     {second, VolumeType::kFat16, second_tree_}});
  const Bytes original = support::ReadFile(made);
  const support::Path image = machine_.scratch() / "disk.img";
  support::WriteFile(image, original);
  Device* device = &machine_.Attach(image);
  device->RecordWrites();
  const auto start_over = [&] {
    da_api_close();
    std::ignore = machine_.Close();
    support::WriteFile(image, original);
    Open();
    Plan({{id, Id(0, 5)}, {context, 0}, {merge, Id(0, 6)}, {merge_dir, u"Data"}});
    ASSERT_EQ(da_api_error(), DaError::kNone);
  };
  FileTree merged = tree_;
  merged.merge(Under("Data", second_tree_));

  start_over();
  std::ignore = device->TakeWritten();
  ASSERT_EQ(Commit(), DaError::kNone);
  const auto writes = device->TakeWritten();
  ASSERT_EQ(Table(0).size(), 2u);
  const PartitionEntry result = Table(0)[1];
  ASSERT_TRUE(support::PartitionHolds(image, result, VolumeType::kFat16, merged));
  // The first write after the last one inside the result's place: from there on the merged
  // volume is whole.
  uint64_t done = 0;
  for (uint64_t n = 0; n < writes.size(); ++n) {
    const auto& [sector, count] = writes[n];
    if (sector + count > result.start && sector < result.start + result.size) done = n + 1;
  }

  const uint64_t stride = std::max<uint64_t>(writes.size() / 24, 1) * support::SweepStride(2);
  for (const bool for_good : {true, false}) {
    for (uint64_t n = 1; n <= writes.size(); n += n + stride > writes.size() ? 1 : stride) {
      SCOPED_TRACE(testing::Message() << (for_good ? "writes from " : "write ") << n << " of "
                                      << writes.size() << ", merged after " << done);
      start_over();
      if (for_good) {
        device->FailTransfer(Transfers::kWrites, n);
      } else {
        device->FailTransfer(Transfers::kWrites, n, 1);
      }
      const DaError error = Commit();
      device->Repair();
      if (for_good) {
        EXPECT_NE(error, DaError::kNone);
      }
      EXPECT_TRUE(support::SfdiskIsClean(image)) << testing::PrintToString(Table(0));
      const std::vector<PartitionEntry> table = Table(0);
      if (table.size() == 3 && table[1] == first && table[2] == second) {
        if (n > 1 && n <= done) continue;  // The merge changed them, and failed.
        EXPECT_TRUE(support::PartitionHolds(image, first, VolumeType::kFat16, tree_));
        EXPECT_TRUE(support::PartitionHolds(image, second, VolumeType::kFat16, second_tree_));
      } else {
        ASSERT_EQ(table.size(), 2u) << testing::PrintToString(table);
        EXPECT_EQ(table[1], result);
        if (error == DaError::kNone || n > done) {
          EXPECT_TRUE(support::PartitionHolds(image, result, VolumeType::kFat16, merged));
        }
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace

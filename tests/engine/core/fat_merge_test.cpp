// The planner's merge of two FAT volumes, which one copy of the file system carries out.
#include "engine_fixture.h"

namespace {

using resizer::FsType;
using support::FileTree;
using support::Under;
using enum DaId;

class PlannedFatMerge : public EngineTest {
 protected:
  // Grown from another seed than tree_, so that the two volumes' files can be told apart after the
  // merge.
  const FileTree second_tree_ = support::SeededTree(8, 20, 80 * kKiB);
};

TEST_F(PlannedFatMerge, NeighboursBecomeOneVolumeInPlace) {
  // The second partition begins where the first ends, 2048 + 40960 = 43008, and the two differ in
  // FAT width.
  machine_.AddDisk(64 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, tree_, {"-s", "2"}},
                               {{43008, 20480, 0x01}, VolumeType::kFat12, second_tree_}});
  Open();
  Plan({{id, Id(0, 1)}, {context, 0}, {merge, Id(0, 2)}, {merge_dir, u"Data"}, {size, 61440}});
  ASSERT_EQ(da_api_error(), DaError::kNone);
  ASSERT_EQ(Commit(), DaError::kNone);
  // One partition over both extents, on the cylinders of the disk.
  ASSERT_EQ(Table(0).size(), 1u);
  // The start moves down from sector 2048 to the first track boundary. The end is therefore
  // compared instead of the size: it must reach at least 43008 + 20480 = 63488, where the second
  // partition ended.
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
  // The partitions are neighbours here too, so their position is no obstacle; the refusal must
  // leave nothing pending.
  Plan({{id, Id(0, 1)}, {context, 0}, {merge, Id(0, 2)}, {merge_dir, u"Data"}});
  EXPECT_NE(da_api_error(), DaError::kNone);
  EXPECT_TRUE(PendingOperations().empty());
}

}  // namespace

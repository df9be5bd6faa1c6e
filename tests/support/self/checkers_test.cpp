// Other tests trust these judges, so show that they accept what is sound and refuse what is not.
#include "support/disk_images.h"

namespace support {
namespace {

class Checkers : public testing::TestWithParam<VolumeType> {};

TEST_P(Checkers, TellASoundVolumeFromADamagedOne) {
  const VolumeType type = GetParam();
  const auto shape = [&](const FileTree& tree) {
    return type == VolumeType::kNtfs ? FlatTree(tree) : tree;
  };
  const ScratchDir scratch;
  const Path disk = scratch / "disk", volume = scratch / "volume";
  // The logical partition has to lie inside the extended one: it ends at 4096 + 81920 = 86016,
  // before the other's end at 2048 + 90000 = 92048.
  const PartitionEntry extended{2048, 90000, 0x05}, logical{4096, 81920, 0x83};
  FileTree tree = shape(SeededTree(1, 12));
  MakeDisk(disk, 64 * kMiB, 0x1234, {{extended}, {logical, type, tree}});
  EXPECT_EQ(ReadPartitionTable(disk), (std::vector{extended, logical}));

  FileTree changes = shape(SeededTree(2, 6));
  changes[tree.begin()->first] = RandomContent(5000, 3);
  ExtractPartition(disk, logical, volume);
  AddFiles(volume, type, changes);
  ReplacePartition(disk, logical, volume);
  EXPECT_FALSE(PartitionHolds(disk, logical, type, tree));
  // Merging keeps an entry that `changes` already has, so the replaced file is expected with its
  // new content. It also moves the other entries out of `tree`, so the check against the old tree
  // has to come first.
  changes.merge(tree);
  EXPECT_TRUE(PartitionHolds(disk, logical, type, changes));

  // Taken before the overwrite, since the same file must give another sum after it.
  const uint64_t checksum = FileChecksum(volume);
  WriteFileRange(volume, 2048, RandomContent(400 * kKiB, 4));
  EXPECT_NE(FileChecksum(volume), checksum);
  EXPECT_FALSE(VolumeIsClean(volume, type));
}

INSTANTIATE_TEST_SUITE_P(, Checkers,
                         testing::Values(VolumeType::kFat16, VolumeType::kFat32, VolumeType::kNtfs,
                                         VolumeType::kExt3),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace support

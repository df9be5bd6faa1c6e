// The drives that a restore of files sees in an image: a swap partition holds no files and is no
// drive, while the partitions beside it keep the letters that they had.
#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

using ImageDrives = SampleMachine;

TEST_F(ImageDrives, LeaveOutASwapPartition) {
  const FileTree fat_tree = {{"a.txt", RandomContent(3000, 1)}};
  const FileTree ext_tree = {{"docs/b.bin", RandomContent(9000, 2)}};
  const Path source = NewDisk(40 * kMiB, {{{2048, 8192, 0x82}, VolumeType::kSwap, {}},
                                          {{10240, 20480, 0x06}, VolumeType::kFat16, fat_tree},
                                          {{30720, 40960, 0x83}, VolumeType::kExt2, ext_tree}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  constexpr PartitionEntry kTarget = {2048, 40960, 0x06};
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const CommandResult result =
      RunScript("<restore>" + ArchiveElement() +
                    "<files><include/></files><destination>D:\\out</destination></restore>",
                {"--disk", target});
  EXPECT_TRUE(Succeeded(result));
  const ScratchDir folder;
  ExtractPartition(target, kTarget, folder / "volume");
  FileTree expected;
  for (const auto& [name, bytes] : fat_tree) expected["out/Drive(D)/" + name] = bytes;
  for (const auto& [name, bytes] : ext_tree) expected["out/Drive(E)/" + name] = bytes;
  EXPECT_EQ(ExtractTree(folder / "volume", VolumeType::kFat16), expected);
  EXPECT_THAT(OutputOf({"mdir", "-b", "-i", folder / "volume", "::/out"}),
              testing::Not(testing::HasSubstr("Drive(C)")));
}

}  // namespace
}  // namespace support

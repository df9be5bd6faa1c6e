// The volumes that other tests are given hold the files that those tests asked for.
#include "support/volumes.h"

#include "support/scratch.h"

namespace support {
namespace {

TEST(ExtVolumes, HoldNamesWithQuotesTabsAndBackslashes) {
  const ScratchDir scratch;
  const FileTree tree = {{"say \"hi\".txt", Bytes(5, 1)},
                         {"tab\tfolder/in \"it\"", Bytes(7, 2)},
                         {"back\\slash/\"\"", Bytes(3, 3)},
                         {"plain.txt", Bytes(2, 4)}};
  MakeVolume(scratch / "ext2", VolumeType::kExt2, 4 * kMiB, tree);
  EXPECT_EQ(ExtractTree(scratch / "ext2", VolumeType::kExt2), tree);
  EXPECT_TRUE(VolumeIsClean(scratch / "ext2", VolumeType::kExt2));
}

// A name that could not be written stops the test that asked for it.
TEST(ExtVolumes, RefuseANameThatTheirToolCannotWrite) {
  const ScratchDir scratch;
  EXPECT_THROW(
      MakeVolume(scratch / "ext2", VolumeType::kExt2, 4 * kMiB, {{"line\nfeed", Bytes(1, 1)}}),
      std::invalid_argument);
}

}  // namespace
}  // namespace support

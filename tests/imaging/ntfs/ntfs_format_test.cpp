#include "files/ntfs/create_ntfs_driver.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/arithmetic.h"
#include "support/directory_access.h"
#include "support/volume_fixture/volume_fixture.h"

namespace resizer {
namespace {

using namespace support;
using testing::HasSubstr;

struct Size {
  uint32_t mib;
  uint8_t asked_cluster;
  uint32_t cluster;
  uint32_t mft_cluster;
  uint32_t mirror_cluster;
};

class NtfsFormat : public testing::TestWithParam<Size> {};

TEST_P(NtfsFormat, MakesAVolumeThatOthersCanFill) {
  const Size& size = GetParam();
  NoisyDisk disk(63 + MiBSectors(size.mib));
  PartitionParameters made = disk.Partition(63, MiBSectors(size.mib));
  const FormatParameters parameters{.FS = FsType::kNtfs, .BlockSize = size.asked_cluster};
  ASSERT_TRUE(Succeeded(FormatPartition(made, WithLabel({"N\0e\0w\0", 6}, parameters))));
  EXPECT_EQ(made.block_size, size.cluster);

  PartitionParameters read = disk.Partition(63, MiBSectors(size.mib));
  ASSERT_TRUE(Succeeded(ReadFileSystemStructures(read)));
  EXPECT_EQ(read.free_blocks, made.free_blocks);
  EXPECT_EQ(read.required_clusters[0], made.required_clusters[0]);
  EXPECT_EQ(read.state_flags, 0u);

  const Path image = disk.Extract(made);
  EXPECT_TRUE(VolumeIsClean(image, VolumeType::kNtfs));
  EXPECT_EQ(OutputOf({"ntfslabel", image}), "New\n");
  const std::string facts = OutputOf({"ntfsinfo", "-m", image});
  EXPECT_THAT(facts, HasSubstr("FILE_MFT: " + std::to_string(size.mft_cluster) + "\n"));
  EXPECT_THAT(facts, HasSubstr("File_MFTMirr: " + std::to_string(size.mirror_cluster) + "\n"));
  const FileTree tree = NumberedFiles("f", 100 * kKiB, 20 * kKiB);
  AddFiles(image, VolumeType::kNtfs, tree);
  EXPECT_TRUE(IsCleanAndHolds(image, VolumeType::kNtfs, tree));
}

// Nothing is left free before the end of $Bitmap, and the files that our driver writes take every
// cluster after it but the few that it keeps for deletions: the room told, less what the MFT grows
// by for their records and the block that the root folder's index takes for the new name, as its
// old block stays until the cache settles.
TEST_P(NtfsFormat, OurDriverFillsEveryFreeCluster) {
  const Size& size = GetParam();
  NoisyDisk disk(63 + MiBSectors(size.mib));
  PartitionParameters made = disk.Partition(63, MiBSectors(size.mib));
  const FormatParameters parameters{.FS = FsType::kNtfs, .BlockSize = size.asked_cluster};
  ASSERT_TRUE(Succeeded(FormatPartition(made, parameters)));
  const Path image = disk.Extract(made);
  const uint64_t free = NtfsFreeBytes(image);
  uint64_t kept = 0;
  {
    FileDisk volume(image);
    const auto driver = create_ntfs_driver(volume, 0, volume.sector_count());
    ASSERT_TRUE(driver);
    const auto root = driver->GetRoot();
    kept = static_cast<ntfs::NTFSDriver&>(*driver).RoomKeptForRemovals();
    ASSERT_GT(kept, 0U);
    const uint64_t told = root->GetSpaceInfo().free;
    EXPECT_EQ(told, free - kept);
    const size_t written = root->CreateFile(u"filler", false)->Write(Bytes(told, 0xAA));
    const uint64_t cluster = size.cluster * kDefaultSectorSize;
    EXPECT_LE(told - written, RoundUp(16 * kKiB, cluster) + RoundUp(4 * kKiB, cluster));
    EXPECT_TRUE(Succeeded(Dismount(*root)));
  }
  EXPECT_TRUE(VolumeIsClean(image, VolumeType::kNtfs));
  EXPECT_EQ(NtfsFreeBytes(image), kept);
}

INSTANTIATE_TEST_SUITE_P(, NtfsFormat,
                         testing::Values(Size{8, 0, 1, 8, 375}, Size{16, 8, 8, 2, 48},
                                         Size{16, 32, 32, 2, 15}, Size{48, 128, 128, 2, 7}));

}  // namespace
}  // namespace resizer

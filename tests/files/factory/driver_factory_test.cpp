/*
 * Puts a FAT12 volume behind 63 empty sectors of an in-memory disk and checks that the factory
 * mounts it when given that start, and returns null for sector 0 or when the disk fails.
 */
#include "files/factory/driver_factory.h"

#include "support/directory_access.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {
namespace {

TEST(DriverFactory, MountsTheVolumeAtItsStartAndNothingElse) {
  const ScratchDir scratch;
  const FileTree tree = SeededTree(1, 5, 1000);
  MakeVolume(scratch / "volume", VolumeType::kFat12, kMiB, tree);
  constexpr uint64_t kStart = 63;
  constexpr uint64_t kSectors = kMiB / 512;
  Bytes bytes = ReadFile(scratch / "volume");
  bytes.insert(bytes.begin(), kStart * 512, 0);
  MemoryDisk disk(bytes);

  EXPECT_TRUE(SameTree(GetTree(*create_fs_driver(disk, kStart, kSectors)->GetRoot()), tree));
  EXPECT_EQ(create_fs_driver(disk, 0, kSectors), nullptr);
  // Set only now, as the mount above has to read.
  disk.fails = [](Fdisk::IoCode, uint64_t, uint64_t) { return true; };
  EXPECT_EQ(create_fs_driver(disk, kStart, kSectors), nullptr);
}

}  // namespace
}  // namespace support

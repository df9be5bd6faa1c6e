#include "support/volumes.h"
#include "test_archive.h"

namespace resizer {
namespace {

using enum VolumeType;

constexpr uint64_t kVolumeSize = 40 * kMiB;

class FileSystemImage : public testing::TestWithParam<VolumeType>, protected TestArchive {
 protected:
  FileSystemImage() { MakeVolume(source, GetParam(), kVolumeSize, tree); }

  ErrorRef BackupSource(const FsDescription& description = {}) {
    FileDisk disk(source);
    const PartitionParameters partition = PartitionOn(disk);
    EXPECT_TRUE(Succeeded(partition.read_error));
    sectors_read = 0;
    disk.fails = [this](auto, auto, uint64_t count) { return sectors_read += count, false; };
    return Backup(partition, description);
  }

  void ExpectHolds(const Path& image, const FileTree& expected) {
    EXPECT_TRUE(VolumeIsClean(image, GetParam()));
    EXPECT_TRUE(SameTree(ExtractTree(image, GetParam()), expected));
  }

  const ScratchDir folder;
  const Path source = folder / "source";
  const Path target = folder / "target";
  FileTree tree = {{"big", RandomContent(6 * kMiB, 1)}, {"small", CompressibleContent(3000, 2)}};
  uint64_t sectors_read = 0;
};

TEST_P(FileSystemImage, StoresTheUsedBlocksAndThenWhatHasChanged) {
  parameters.compression_level = 0;
  ASSERT_TRUE(Succeeded(BackupSource()));
  const uint64_t full_size = Size();
  EXPECT_LT(full_size, kVolumeSize / 3);

  const FileTree added = {{"added", RandomContent(300 * kKiB, 3)}};
  AddFiles(source, GetParam(), added);
  ASSERT_TRUE(Succeeded(BackupSource()));
  EXPECT_LT(Size() - full_size, 2 * kMiB);
  // ext keeps no digests of its files, so an incremental reads every used block again.
  if (GetParam() != kExt2 && GetParam() != kExt3) {
    EXPECT_LT(sectors_read * kDefaultSectorSize, full_size - 4 * kMiB) << "read the big file again";
  }
  EXPECT_TRUE(Succeeded(Check()));

  WriteFile(target, Restore(1));
  ExpectHolds(target, tree);
  tree.insert(added.begin(), added.end());
  WriteFile(target, Restore(3));
  ExpectHolds(target, tree);
  // Without the spare tables and superblocks, which only a restore brings back.
  WriteFile(target, Decode("item", 3));
  EXPECT_TRUE(SameTree(ExtractTree(target, GetParam()), tree));
}

TEST_P(FileSystemImage, RestoresOntoALargerPartition) {
  ASSERT_TRUE(Succeeded(BackupSource()));
  WriteFile(target, Bytes(64 * kMiB, 0xA5));
  FileDisk disk(target);
  const auto reader = OpenReader();
  PartitionParameters stored;
  ThrowIfError(reader->AnalysePartition(1, stored));
  PartitionParameters place = PartitionOn(disk);
  ThrowIfError(reader->PlacePartition(1, place, {.FS = stored.type}));
  EXPECT_GT(place.fs_sectors, stored.fs_sectors);
  ExpectHolds(target, tree);
}

TEST_P(FileSystemImage, SectorBySectorKeepsWhatLiesBehindTheFileSystem) {
  Bytes sectors = ReadFile(source);
  sectors.resize(sectors.size() + kMiB, 0x5A);
  WriteFile(source, sectors);
  ASSERT_TRUE(Succeeded(BackupSource({.sector_by_sector = true})));
  EXPECT_TRUE(Restore(1) == sectors);
}

INSTANTIATE_TEST_SUITE_P(Types, FileSystemImage,
                         testing::Values(kFat12, kFat16, kFat32, kNtfs, kExt2, kExt3),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace resizer

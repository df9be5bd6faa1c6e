// Volume files too small for their archive: the last one could not list them all, or the archive's
// folder could not name them all. The run says so with the size, before it asks for anything, and
// leaves only what was there before it.
#include "sample_machine.h"

namespace support {
namespace {

struct SmallSplit {
  VolumeType archive_volume;
  const char* split;
  bool of_files;
  const char* reason;
};

std::ostream& operator<<(std::ostream& stream, const SmallSplit& c) {
  return stream << c.split << (c.of_files ? " files" : " image");
}

class SplitSize : public SampleMachine, public testing::WithParamInterface<SmallSplit> {
 protected:
  CommandResult BackUpSplit(const std::string& split, bool of_files) {
    const std::string what =
        of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>";
    return RunScript("<backup>" + ArchiveElement() + what + "<options compression='none' split='" +
                         split + "'/></backup>",
                     {"--disk-ro", source_});
  }

  PartitionContent content_{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(6 * kMiB, 1)}}};
  const Path source_ = NewDisk(24 * kMiB, {content_});
};

TEST_P(SplitSize, IsRefusedAndLeavesTheEarlierArchive) {
  const SmallSplit& c = GetParam();
  UseArchiveDisk(c.archive_volume, 40 * kMiB);
  // An archive of the name that the run would replace.
  ASSERT_TRUE(Succeeded(BackUpSplit("2000000", c.of_files)));
  const FileTree before = ArchiveFiles();
  const CommandResult run = BackUpSplit(c.split, c.of_files);
  EXPECT_TRUE(FailedWith(run, std::string("Тома по ") + c.split + " байт слишком малы"));
  EXPECT_THAT(run.err, testing::HasSubstr(c.reason));
  EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("сценарии невозможно")));
  EXPECT_TRUE(SameTree(ArchiveFiles(), before));
  EXPECT_TRUE(Succeeded(Check()));
}

constexpr const char* kListTooLong = "последний том хранит размеры всех томов";
constexpr const char* kFolderFull = "папка архива больше не вмещает файлов";

INSTANTIATE_TEST_SUITE_P(
    , SplitSize,
    testing::Values(SmallSplit{VolumeType::kFat32, "1024", false, kListTooLong},
                    SmallSplit{VolumeType::kFat32, "5000", true, kListTooLong},
                    SmallSplit{VolumeType::kNtfs, "5000", false, kListTooLong},
                    // The root folder of FAT16 holds 512 entries.
                    SmallSplit{VolumeType::kFat16, "20000", false, kFolderFull},
                    SmallSplit{VolumeType::kFat16, "20000", true, kFolderFull}));

// The smallest size that the list of sizes leaves room for works.
TEST_F(SplitSize, JustLargeEnoughWorks) {
  UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
  ASSERT_TRUE(Succeeded(BackUpSplit("12000", false)));
  EXPECT_GT(ArchiveFiles().size(), 500u);
  EXPECT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(24 * kMiB);
  EXPECT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {content_}));
}

}  // namespace
}  // namespace support

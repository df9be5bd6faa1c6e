// What an image backup wrote as zeros in place of sectors that it could not read is kept with its
// point: every later check, listing and restore names the files and sectors that hold those zeros,
// in the words that the backup used, and a restore of files that brings them back ends with 1.
#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr uint64_t kSector = 512;
constexpr PartitionEntry kFat = {2048, 40960, 0x06};

const FileTree kTree = {{"a.bin", RandomContent(600000, 1)},
                        {"dir/b.bin", RandomContent(9000, 2)},
                        {"dir/c.bin", RandomContent(3000, 3)}};

const std::string kHeading =
    "Вместо данных, которые не удалось прочитать, в архив записаны нули в файлах:\n";
const std::string kZeroedLine = "  'D:\\a.bin': байты 4096–4607\n";
const std::string kPointHeading =
    "При создании копии {0} не удалось прочитать часть секторов: вместо их данных в ней нули в "
    "файлах:\n";

std::string PointHeading(int point) {
  std::string heading = kPointHeading;
  heading.replace(heading.find("{0}"), 3, std::to_string(point));
  return heading;
}

// Of the disk: the sector where the bytes of a.bin from 4096 lie.
uint64_t FileDataSector(const Path& disk) {
  const Bytes all = ReadFile(disk);
  const Bytes& file = kTree.at("a.bin");
  for (uint64_t at = 0; at + kSector <= all.size(); at += kSector) {
    if (std::equal(file.begin() + 4096, file.begin() + 4096 + kSector, all.begin() + at)) {
      return at / kSector;
    }
  }
  ADD_FAILURE() << "no sector holds the file";
  return 0;
}

class KeptZeros : public SampleMachine {
 protected:
  ScopedEnvironment::Variables Failing(uint64_t sector) {
    const Path list = NewFile(source_.string() + " " + std::to_string(sector) + " 1\n");
    return {{"STELVARIN_FAILING_SECTORS", list.string()}};
  }

  CommandResult RestoreFiles(const std::string& include, const Path& target) {
    return RunScript("<restore>" + ArchiveElement() + "<files><include>" + include +
                         "</include></files><destination>D:\\back</destination></restore>",
                     {"--disk", target});
  }

  FileTree TreeOf(const Path& disk) {
    const ScratchDir folder;
    ExtractPartition(disk, kFat, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
    return ExtractTree(folder / "volume", VolumeType::kFat16);
  }

  const Path source_ = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, kTree}});
};

TEST_F(KeptZeros, EveryLaterRunNamesTheFilesThatHoldThem) {
  {
    const ScopedEnvironment failing(Failing(FileDataSector(source_)));
    const CommandResult backup = BackUp(source_);
    ASSERT_EQ(backup.status, 1) << backup.err;
    ASSERT_THAT(backup.err, HasSubstr(kHeading + kZeroedLine));
  }

  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, HasSubstr(PointHeading(1) + kZeroedLine));

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("  " + PointHeading(1) + "  " + kZeroedLine));

  const Path whole = NewBlankDisk(24 * kMiB);
  const CommandResult restore = Restore(whole);
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr(kHeading + kZeroedLine));
  FileTree expected = kTree;
  std::fill_n(expected["a.bin"].begin() + 4096, kSector, 0);
  EXPECT_EQ(TreeOf(whole), expected);

  // Of files, only those that it brings back are named, and then it ends with 1.
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult others = RestoreFiles("D:\\dir\\", target);
  EXPECT_EQ(others.status, 0) << others.err;
  EXPECT_THAT(others.err, Not(HasSubstr("байты")));
  const CommandResult file = RestoreFiles("D:\\a.bin", target);
  EXPECT_EQ(file.status, 1) << file.err;
  EXPECT_THAT(file.err, HasSubstr(kHeading + kZeroedLine));
  EXPECT_THAT(file.err,
              testing::EndsWith("\nВыполнено, но в восстановленных файлах есть нули вместо данных, "
                                "которые не удалось прочитать при создании архива: файлов 1.\n"));
  EXPECT_EQ(TreeOf(target).at("back/Drive(D)/a.bin"), expected.at("a.bin"));
}

}  // namespace
}  // namespace support

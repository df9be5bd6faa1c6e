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

// Of the disk: the sector where the bytes of `name` from `offset` lie.
uint64_t DataSector(const Path& disk, const std::string& name = "a.bin", uint64_t offset = 4096) {
  const Bytes all = ReadFile(disk);
  const Bytes& file = kTree.at(name);
  for (uint64_t at = 0; at + kSector <= all.size(); at += kSector) {
    if (std::equal(file.begin() + offset, file.begin() + offset + kSector, all.begin() + at)) {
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

  // A restore of the sound folder beside a.bin names no zeros and ends with 0; one of a.bin names
  // its bytes, ends with 1 and brings it back with the zeros where its backup could not read.
  void ExpectRestoresOfFilesNameOnlyTheZeroedFile() {
    const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
    const CommandResult others = RestoreFiles("D:\\dir\\", target);
    EXPECT_EQ(others.status, 0) << others.err;
    EXPECT_THAT(others.err, Not(HasSubstr("байты")));
    const CommandResult file = RestoreFiles("D:\\a.bin", target);
    EXPECT_EQ(file.status, 1) << file.err;
    EXPECT_THAT(file.err, HasSubstr(kHeading + kZeroedLine));
    EXPECT_THAT(file.err, testing::EndsWith(
                              "\nВыполнено, но в восстановленных файлах есть нули вместо данных, "
                              "которые не удалось прочитать при создании архива: файлов 1.\n"));
    Bytes expected = kTree.at("a.bin");
    std::fill_n(expected.begin() + 4096, kSector, 0);
    EXPECT_EQ(TreeOf(target).at("back/Drive(D)/a.bin"), expected);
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
    const ScopedEnvironment failing(Failing(DataSector(source_)));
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
  ExpectRestoresOfFilesNameOnlyTheZeroedFile();
}

// An archive of files keeps with its point the files that its backup filled with zeros, and so do
// its later points that keep those files unchanged.
TEST_F(KeptZeros, AnArchiveOfFilesNamesThemInEveryLaterRun) {
  const std::string files = "<files><include>D:\\</include></files>";
  {
    const ScopedEnvironment failing(Failing(DataSector(source_)));
    const CommandResult backup =
        RunScript("<backup>" + ArchiveElement() + files + "</backup>", {"--disk-ro", source_});
    ASSERT_EQ(backup.status, 1) << backup.err;
    ASSERT_THAT(backup.err, HasSubstr(kHeading + kZeroedLine));
  }
  const CommandResult increment =
      RunScript("<backup>" + ArchiveElement() + files + "<options incremental='true'/></backup>",
                {"--disk-ro", source_});
  ASSERT_EQ(increment.status, 0) << increment.err;

  // A reader of our own that shares nothing with the program finds the record with each point.
  const ScratchDir volumes;
  const FileTree archive = ArchiveFiles();
  for (const char* name : {"a.svb", "a2.svb"}) WriteFile(volumes / name, archive.at(name));
  const std::string tool = PROJECT_FOLDER "/tests/imaging/archive/archive_tool.py";
  const std::string listed =
      OutputOf({"/usr/bin/python3", tool, "list-set", volumes / "a.svb", volumes / "a2.svb"});
  EXPECT_THAT(listed, testing::ContainsRegex("point 0 [^\n]*\nzeros D:\\\\a\\.bin 4096-4607\n"));
  EXPECT_THAT(listed, testing::ContainsRegex("point 1 [^\n]*\nzeros D:\\\\a\\.bin 4096-4607\n"));

  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, HasSubstr(PointHeading(1) + kZeroedLine));
  EXPECT_THAT(check.err, HasSubstr(PointHeading(2) + kZeroedLine));

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("  " + PointHeading(1) + "  " + kZeroedLine));
  EXPECT_THAT(list.out, HasSubstr("  " + PointHeading(2) + "  " + kZeroedLine));

  ExpectRestoresOfFilesNameOnlyTheZeroedFile();
}

// A backup that fails keeps no archive: the zeros that it wrote are in none, and are not listed.
TEST_F(KeptZeros, ABackupThatKeepsNoArchiveListsNoZeros) {
  UseArchiveDisk(VolumeType::kFat12, 512 * kKiB);
  const ScopedEnvironment failing(Failing(DataSector(source_)));
  for (const bool of_files : {false, true}) {
    SCOPED_TRACE(of_files);
    const CommandResult backup =
        RunScript("<backup>" + ArchiveElement() +
                      (of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>") +
                      "</backup>",
                  {"--disk-ro", source_});
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr("Диск полон."));
    EXPECT_THAT(backup.err, Not(HasSubstr(kHeading))) << backup.err;
    EXPECT_TRUE(ArchiveFiles().empty());
  }
}

// A fast incremental point made while a sector of a file fails, where the point reads again the
// chunk that holds it for another file that has changed beside it: the point holds what its base
// holds there, since the volume's records say that the file has not changed, and says so; the
// newest point restores every byte. Where nothing tells, as on ext2, whose records this does not
// compare, it names the zeros.
TEST_F(KeptZeros, AnIncrementHoldsWhatItsBaseHoldsWhereTheRecordsSayNothingChanged) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  // dir/b.bin, which follows a.bin, gets other bytes and another time in its entry.
  FileTree changed = kTree;
  changed["dir/b.bin"] = RandomContent(9000, 7);
  {
    Bytes disk = ReadFile(source_);
    const Bytes& old = kTree.at("dir/b.bin");
    const auto data = std::search(disk.begin(), disk.end(), old.begin(), old.begin() + kSector);
    ASSERT_NE(data, disk.end());
    std::ranges::copy(changed["dir/b.bin"], data);
    const std::string name = "B       BIN";
    const auto entry = std::search(disk.begin(), disk.end(), name.begin(), name.end());
    ASSERT_NE(entry, disk.end());
    entry[22] ^= 0x20;  // Another minute.
    WriteFile(source_, disk);
  }
  {
    const ScopedEnvironment failing(Failing(DataSector(source_, "a.bin", 590336)));
    const CommandResult backup = BackUp(source_, "<options incremental='true'/>");
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_THAT(backup.err,
                HasSubstr("Секторы, которые не удалось прочитать, по записям тома не менялись с "
                          "предыдущей копии: в новой копии вместо нулей их данные из нее:\n  "));
    EXPECT_THAT(backup.err, Not(HasSubstr(kHeading)));
  }
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, Not(HasSubstr("нули")));
  const Path whole = NewBlankDisk(24 * kMiB);
  const CommandResult restore = Restore(whole);
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_THAT(restore.err, Not(HasSubstr(kHeading)));
  EXPECT_EQ(TreeOf(whole), changed);
}

TEST_F(KeptZeros, AnIncrementNamesTheZerosWhereNothingTellsThatTheBlockIsUnchanged) {
  const PartitionEntry ext = {2048, 40960, 0x83};
  WriteFile(source_, ReadFile(NewDisk(24 * kMiB, {{ext, VolumeType::kExt2, kTree}})));
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  {
    const ScopedEnvironment failing(Failing(DataSector(source_)));
    const CommandResult backup = BackUp(source_, "<options incremental='true'/>");
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr(kHeading + kZeroedLine));
  }
  const CommandResult restore = Restore(NewBlankDisk(24 * kMiB));
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr(kHeading + kZeroedLine));
}

// A restore of one partition names the zeros of its own volume alone: those of the disk's other
// partition are not its own.
TEST_F(KeptZeros, APartitionRestoreNamesOnlyTheZerosOfItsOwnVolume) {
  constexpr PartitionEntry kOther = {43008, 4096, 0x06};
  const Path source =
      NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, kTree},
                          {kOther, VolumeType::kFat12, {{"x.txt", RandomContent(100, 9)}}}});
  WriteFile(source_, ReadFile(source));
  {
    const ScopedEnvironment failing(Failing(DataSector(source_)));
    ASSERT_EQ(BackUp(source_).status, 1);
  }
  const CommandResult other = Restore(NewBlankDisk(24 * kMiB), {"--from", "1:2", "--to", "2"});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_THAT(other.err, Not(HasSubstr("байты")));
  EXPECT_THAT(other.err, Not(HasSubstr("нули")));
  const CommandResult own = Restore(NewBlankDisk(24 * kMiB), {"--from", "1:1", "--to", "2"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_THAT(own.err, HasSubstr(kHeading + kZeroedLine));
}

}  // namespace
}  // namespace support

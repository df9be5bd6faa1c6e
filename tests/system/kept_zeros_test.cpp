// What an image backup wrote as zeros in place of sectors that it could not read is kept with its
// point: every later check, listing and restore names the files and sectors that hold those zeros,
// in the words that the backup used, and a restore of files that brings them back ends with 1.
#include <initializer_list>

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

  // What a reader of our own, which shares nothing with the program, lists of the archive's volume
  // files `names`, copied out of the archives' disk.
  std::string ListedByOurReader(std::initializer_list<const char*> names = {"a.svb", "a2.svb"}) {
    const ScratchDir volumes;
    const FileTree archive = ArchiveFiles();
    Command command = {"/usr/bin/python3", PROJECT_FOLDER "/tests/imaging/archive/archive_tool.py",
                       "list-set"};
    for (const char* name : names) {
      WriteFile(volumes / name, archive.at(name));
      command.push_back((volumes / name).string());
    }
    return OutputOf(command);
  }

  // A FAT16 disk whose files of `cut` each have a size past what their chains hold.
  Path CutFilesDisk(const FileTree& tree, const std::vector<std::string>& cut) {
    const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
    const ScratchDir folder;
    ExtractPartition(disk, kFat, folder / "volume");
    Bytes bytes = ReadFile(folder / "volume");
    for (const std::string& name : cut) {
      const auto entry = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
      EXPECT_NE(entry, bytes.end()) << name;
      if (entry != bytes.end()) entry[29] = 0x40;
    }
    WriteFile(folder / "volume", bytes);
    ReplacePartition(disk, kFat, folder / "volume");
    return disk;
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
  std::string imaged;
  {
    const ScopedEnvironment failing(Failing(DataSector(source_)));
    const CommandResult backup = BackUp(source_);
    ASSERT_EQ(backup.status, 1) << backup.err;
    ASSERT_THAT(backup.err, HasSubstr(kHeading + kZeroedLine));
    imaged = backup.err;
  }

  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, HasSubstr(PointHeading(1) + kZeroedLine));

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("  " + PointHeading(1) + "  " + kZeroedLine));

  const Path whole = NewBlankDisk(24 * kMiB);
  // The disk goes back with those zeros in the file: no whole restore.
  EXPECT_TRUE(RestoredWithItsZeros(Restore(whole), imaged));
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

  // A reader of our own finds the record with each point.
  const std::string listed = ListedByOurReader();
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
  std::string imaged;
  {
    const ScopedEnvironment failing(Failing(DataSector(source_)));
    const CommandResult backup = BackUp(source_, "<options incremental='true'/>");
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr(kHeading + kZeroedLine));
    imaged = backup.err;
  }
  EXPECT_TRUE(RestoredWithItsZeros(Restore(NewBlankDisk(24 * kMiB)), imaged));
}

// A restore of one partition names the zeros of its own volume alone: those of the disk's other
// partition are not its own.
TEST_F(KeptZeros, APartitionRestoreNamesOnlyTheZerosOfItsOwnVolume) {
  constexpr PartitionEntry kOther = {43008, 4096, 0x06};
  const Path source =
      NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, kTree},
                          {kOther, VolumeType::kFat12, {{"x.txt", RandomContent(100, 9)}}}});
  WriteFile(source_, ReadFile(source));
  std::string imaged;
  {
    const ScopedEnvironment failing(Failing(DataSector(source_)));
    const CommandResult backup = BackUp(source_);
    ASSERT_EQ(backup.status, 1);
    imaged = backup.err;
  }
  const CommandResult other = Restore(NewBlankDisk(24 * kMiB), {"--from", "1:2", "--to", "2"});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_THAT(other.err, Not(HasSubstr("байты")));
  EXPECT_THAT(other.err, Not(HasSubstr("нули")));
  EXPECT_TRUE(RestoredWithItsZeros(Restore(NewBlankDisk(24 * kMiB), {"--from", "1:1", "--to", "2"}),
                                   imaged));
}

// A file or folder that a damaged volume kept in a way of its own is in the archive as the volume
// read it, and its point keeps the line that named it: a restore of it, months later, names it as
// the backup did and ends with 1, and so do list and the check, in this build and in a reader of
// our own; a restore of another file says nothing of it.
struct KeptWay {
  const char* name;
  VolumeType type;
  FileTree tree;
  std::function<void(const Path& volume)> damage;
  std::string place;      // Below D:\, as the volume's listing names it.
  std::string owner;      // What a restore takes to bring it back.
  std::string other;      // A sound file beside it.
  std::string backed_up;  // The backup's words, then the restore's and list's.
  std::string restored;
  std::string listed;
  std::string checker_way;  // As archive_tool.py names it.
  // A lost record read through its copy is of every file of its volume, the sound one too.
  bool of_volume = false;
  // The last line of a restore that takes it, where it names no file kept with damage.
  std::string last = {};
};

void PrintTo(const KeptWay& way, std::ostream* stream) { *stream << way.name; }

const std::vector<KeptWay>& AllKeptWays() {
  static const std::vector<KeptWay> ways = {
      {"ext2 blocks claimed by two files",
       VolumeType::kExt2,
       {{"a.bin", RandomContent(5000, 1)},
        {"b.bin", RandomContent(5000, 2)},
        {"c.bin", RandomContent(300, 3)}},
       [](const Path& volume) {
         const std::string block =
             std::to_string(std::stoull(OutputOf({"debugfs", "-R", "bmap a.bin 0", volume})));
         OutputOf({"debugfs", "-w", "-R", "sif b.bin block[0] " + block, volume});
       },
       "[общие блоки b.bin]",
       "b.bin",
       "c.bin",
       "Файл скопирован с байтами, которые могут быть чужими: ",
       "Файл восстановлен с байтами, которые могут быть чужими: ",
       "    Файл будет взят таким, как прочитан: ",
       "as-read"},
      {"ext2 map naming a block past the volume",
       VolumeType::kExt2,
       {{"e.bin", RandomContent(5000, 1)}, {"c.bin", RandomContent(300, 3)}},
       [](const Path& volume) {
         OutputOf({"debugfs", "-w", "-R", "sif e.bin block[2] 4000000000", volume});
       },
       "[нули в e.bin]",
       "e.bin",
       "c.bin",
       "Файл скопирован с нулями вместо данных, которые не удалось прочитать: ",
       "Файл восстановлен с нулями вместо данных, которые не удалось прочитать: ",
       "    Файл будет взят с нулями вместо данных, которые не удалось прочитать: ",
       "with-zeros"},
      {"FAT file longer than its chain",
       VolumeType::kFat16,
       {{"A.BIN", RandomContent(5000, 1)}, {"C.BIN", RandomContent(300, 3)}},
       [](const Path& volume) {
         Bytes bytes = ReadFile(volume);
         const std::string name = "A       BIN";
         const auto entry = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
         ASSERT_NE(entry, bytes.end());
         entry[29] = 0x40;  // 16,384 bytes and more, where the chain holds 5,120.
         WriteFile(volume, bytes);
       },
       "[конец файла A.BIN]",
       "A.BIN",
       "C.BIN",
       "Файл или папка скопированы до места повреждения: ",
       "Файл или папка восстановлены до места повреждения: ",
       "    Файл или папка будут взяты до места повреждения: ",
       "cut"},
      {"ext2 folder whose size is 0",
       VolumeType::kExt2,
       {{"dir/a.bin", RandomContent(5000, 1)}, {"c.bin", RandomContent(300, 3)}},
       [](const Path& volume) {
         OutputOf({"debugfs", "-w", "-R", "sif dir size 0", volume});
       },
       "dir\\[размер папки]",
       "dir",
       "c.bin",
       "Файл или папка скопированы целиком, хотя сведения о них повреждены: ",
       "Файл или папка восстановлены целиком, хотя сведения о них повреждены: ",
       "    Файл или папка будут взяты целиком: ",
       "whole"},
      {"ext2 folder whose inode is cleared",
       VolumeType::kExt2,
       {{"dir/a.bin", RandomContent(5000, 1)}, {"c.bin", RandomContent(300, 3)}},
       [](const Path& volume) {
         OutputOf({"debugfs", "-w", "-R", "clri dir", volume});
       },
       "[потерянные папки]",
       "",
       "c.bin",
       "Скопированы потерянные файлы и папки, найденные по служебным записям тома: ",
       "Восстановлены потерянные файлы и папки, найденные по служебным записям тома: ",
       "    Будут взяты потерянные файлы и папки, найденные по служебным записям тома: ",
       "found",
       false,
       // The entry of the folder is left out, and named so after its found files.
       "Не удалось восстановить файл или папку: 'D:\\dir'. Запись папки называет пустой i-node 13: "
       "у него нет ни типа, ни ссылок. (0x4000D)\nВыполнено, но пропущено файлов и папок: 1.\n"},
      {"ext2 primary superblock lost",
       VolumeType::kExt2,
       {{"dir/a.bin", RandomContent(5000, 1)}, {"c.bin", RandomContent(300, 3)}},
       [](const Path& volume) { WriteFileRange(volume, 1024, Bytes(1024)); },
       "[основной суперблок]",
       "",
       "c.bin",
       "Том прочитан по копии потерянной записи: ",
       "Том прочитан по копии потерянной записи: ",
       "    Том будет прочитан по копии потерянной записи: ",
       "through-copy",
       /*of_volume=*/true},
  };
  return ways;
}

class KeptWays : public KeptZeros, public testing::WithParamInterface<KeptWay> {
 protected:
  Path DamagedDisk() {
    const KeptWay& way = GetParam();
    const PartitionEntry entry = {2048, 40960, PartitionTypeOf(way.type)};
    const Command options =
        way.type == VolumeType::kFat16 ? Command{"-s", "1"} : Command{"-b", "1024"};
    const Path disk = NewDisk(24 * kMiB, {{entry, way.type, way.tree, options}});
    const ScratchDir folder;
    ExtractPartition(disk, entry, folder / "volume");
    way.damage(folder / "volume");
    ReplacePartition(disk, entry, folder / "volume");
    return disk;
  }
};

TEST_P(KeptWays, EveryLaterRunNamesTheWayAsTheBackupDid) {
  const KeptWay& way = GetParam();
  const Path disk = DamagedDisk();
  const std::string place = "'D:\\" + way.place + "'.";
  const std::string files = "<files><include>D:\\</include></files>";
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + files + "</backup>", {"--disk-ro", disk});
  ASSERT_EQ(backup.status, 1) << backup.err;
  ASSERT_THAT(backup.err, HasSubstr(way.backed_up + place));
  // An increment keeps it too: the file is in it as its base holds it.
  const CommandResult increment =
      RunScript("<backup>" + ArchiveElement() + files + "<options incremental='true'/></backup>",
                {"--disk-ro", disk});
  ASSERT_EQ(increment.status, 1) << increment.err;

  const std::string listed = ListedByOurReader();
  const std::string owner = way.owner.empty() ? "D:" : "D:\\" + way.owner;
  const std::string kept_line =
      "kept " + way.checker_way + " " + owner + " at D:\\" + way.place + ": ";
  EXPECT_EQ(Occurrences(listed, kept_line), 2u) << listed;

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_EQ(Occurrences(list.out, way.listed + place), 2u) << list.out;

  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  for (const char* point : {"1", "2"}) {
    const std::string heading = std::string("При создании копии ") + point +
                                " файлы и папки с повреждениями томов сохранены так, как сказано "
                                "о каждом:\n";
    ASSERT_THAT(check.err, HasSubstr(heading));
    const std::string below = check.err.substr(check.err.find(heading));
    EXPECT_THAT(LeftOutList(below, heading), testing::Contains(HasSubstr(way.backed_up + place)))
        << check.err;
  }

  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const std::string last =
      !way.last.empty() ? way.last
      : way.of_volume
          ? "Выполнено, но потерянные записи томов прочитаны по их копиям (см. выше): проверьте "
            "эти тома.\n"
          : "Выполнено, но файлов и папок, сохраненных с повреждениями: 1 (см. выше): проверьте "
            "эти тома.\n";
  const CommandResult other = RestoreFiles("D:\\" + way.other, target);
  if (way.of_volume) {
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_THAT(other.err, HasSubstr(way.restored + place));
    EXPECT_THAT(other.err, testing::EndsWith(last));
  } else {
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_THAT(other.err, Not(HasSubstr(way.place)));
  }
  const CommandResult own = RestoreFiles("D:\\" + way.owner, target);
  EXPECT_EQ(own.status, 1) << own.err;
  EXPECT_THAT(own.err, HasSubstr(way.restored + place));
  EXPECT_THAT(own.err, testing::EndsWith(last));
}

INSTANTIATE_TEST_SUITE_P(Ways, KeptWays, testing::ValuesIn(AllKeptWays()), [](const auto& info) {
  std::string name = info.param.name;
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(c); }, '_');
  return name;
});

// A record that does not read is found before anything is written: the files go back all the
// same, the run names the record as lost and ends with 1, and list and the check name it too.
TEST_F(KeptZeros, ARecordThatDoesNotReadIsNamedAndTheFilesGoBack) {
  const Path disk = CutFilesDisk({{"A.BIN", RandomContent(5000, 1)}}, {"A       BIN"});
  ASSERT_EQ(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk})
          .status,
      1);
  // A byte of the record's stream, where the point's record says that it begins, is another.
  Bytes archive = ArchiveFiles().at("a.svb");
  const std::string listed = ListedByOurReader({"a.svb"});
  const size_t kept_at = listed.find("\nrecord at ");
  ASSERT_NE(kept_at, std::string::npos) << listed;
  const uint64_t stream = std::stoull(listed.substr(kept_at + 11));
  ASSERT_NE(stream, 0u) << listed;
  constexpr uint64_t kVolumeHeader = 12;
  archive.at(kVolumeHeader + stream + 3) ^= 0xFF;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, {{"a.svb", archive}});

  const std::string lost =
      "сведения копии 1 о файлах, сохраненных с повреждениями, в архиве повреждены и не прочитаны";
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles("D:\\A.BIN", target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("Архив называет не все файлы, сохраненные с повреждениями, и "
                                     "восстановленные файлы могут быть среди тех, что он не "
                                     "называет:\n  " +
                                     lost + "\n"));
  EXPECT_THAT(restore.err, testing::EndsWith("Выполнено, но архив называет не все файлы, "
                                             "сохраненные с повреждениями (см. выше): проверьте "
                                             "восстановленные файлы.\n"));
  EXPECT_EQ(TreeOf(target).at("back/Drive(D)/A.BIN").size(), 5120u);

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("  " + lost + "\n"));
  EXPECT_THAT(list.err, HasSubstr("В архиве C:\\a.svb повреждены сведения копий о файлах, "
                                  "сохраненных с повреждениями: 1 (см. выше)."));
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_THAT(check.err, HasSubstr("Архив C:\\a.svb поврежден"));

  // A point added to it could not tell which of the files that it keeps unchanged are damaged:
  // none is added, and the record is named.
  const CommandResult increment =
      RunScript("<backup>" + ArchiveElement() +
                    "<files><include>D:\\</include></files><options incremental='true'/></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(increment.status, 1) << increment.err;
  EXPECT_THAT(increment.err, HasSubstr("Сведения копии 1 о файлах, сохраненных с повреждениями, в "
                                       "архиве повреждены"));
  EXPECT_FALSE(ArchiveFiles().contains("a2.svb"));
}

// Past the files that a point names, it only counts them: a restore may take one of those, and so
// no restore out of the point says that it brought all back as it was.
TEST_F(KeptZeros, FilesPastThoseNamedAreCountedInEveryRestore) {
  FileTree tree = {{"SOUND.BIN", RandomContent(100, 1)}};
  std::vector<std::string> cut;
  const size_t count = 1002;  // Two past those that a point names.
  for (size_t index = 0; index < count; ++index) {
    const std::string name = "F" + std::to_string(index);
    tree["D/" + name + ".BIN"] = RandomContent(10, index);
    cut.push_back(name + std::string(8 - name.size(), ' ') + "BIN");
  }
  const Path disk = CutFilesDisk(tree, cut);
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  ASSERT_EQ(backup.status, 1) << backup.err;
  ASSERT_THAT(backup.err, HasSubstr("Сохранены до места повреждения: 1002."));

  const std::string counted = "и другие: 2 — копия 1 хранит их число, но не имена";
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  for (const char* include : {"D:\\SOUND.BIN", "D:\\D"}) {
    SCOPED_TRACE(include);
    const CommandResult restore = RestoreFiles(include, target);
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_THAT(restore.err, HasSubstr("\n  " + counted + "\n"));
  }
  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_THAT(list.out, HasSubstr("    " + counted + "\n"));
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, HasSubstr("\n  " + counted + "\n"));
}

}  // namespace
}  // namespace support

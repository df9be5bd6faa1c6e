// A backup in a script, of an image or of files, over a sector of its source that cannot be read
// goes on as the window's Skip does: the archive holds zeros there, the run names what they cost
// (the bytes of a file, or the entries that lay there) as the window's closing box does, and ends
// with status 1. The archive is sound, and restores with zeros exactly there and every other byte
// as it was.
#include <algorithm>
#include <regex>

#include "sample_machine.h"
#include "support/fat_layout.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kSector = 512;
constexpr PartitionEntry kFat = {2048, 40960, 0x06};
constexpr PartitionEntry kExt = {2048, 40960, 0x83};

const FileTree kTree = {{"a.bin", RandomContent(20000, 1)},
                        {"dir/b.bin", RandomContent(9000, 2)},
                        {"dir/c.bin", RandomContent(3000, 3)}};

uint64_t Number(const std::string& text, const std::string& pattern) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(text, match, std::regex(pattern))) << text;
  return match.empty() ? 0 : std::stoull(match[1].str(), nullptr, 0);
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

uint64_t ExtBlockSize(const Path& volume) {
  return Number(OutputOf({"debugfs", "-R", "stats", volume}), "Block size: *([0-9]+)");
}

// The only block of the folder "dir".
uint64_t FolderBlockSector(const Path& volume) {
  const uint64_t block = std::stoull(OutputOf({"debugfs", "-R", "blocks /dir", volume}));
  return kExt.start + block * ExtBlockSize(volume) / kSector;
}

// The sector of the inode table that holds the records of "dir" and of the files in it.
uint64_t InodeTableSector(const Path& volume) {
  const std::string place = OutputOf({"debugfs", "-R", "imap /dir/b.bin", volume});
  return kExt.start + Number(place, "located at block ([0-9]+)") * ExtBlockSize(volume) / kSector +
         Number(place, "offset (0x[0-9a-f]+)") / kSector;
}

// In the texts of a case, "{sector}" stands for the sector's number from the partition's start.
// The sector of the inode table that holds the root's record.
uint64_t RootRecordSector(const Path& volume) {
  const std::string place = OutputOf({"debugfs", "-R", "imap <2>", volume});
  return kExt.start + Number(place, "located at block ([0-9]+)") * ExtBlockSize(volume) / kSector +
         Number(place, "offset (0x[0-9a-f]+)") / kSector;
}

// A sector of the inode table that holds records of free inodes only.
uint64_t FreeInodesSector(const Path& volume) {
  const std::string place = OutputOf({"debugfs", "-R", "imap <40>", volume});
  return kExt.start + Number(place, "located at block ([0-9]+)") * ExtBlockSize(volume) / kSector +
         Number(place, "offset (0x[0-9a-f]+)") / kSector;
}

// Of the disk: the first sector of the FAT16 root, which holds the entries of a.bin and dir.
uint64_t FatRootSector(const Path& disk) { return ReadFatLayout(disk, kFat.start).Root(); }

struct SkippedSectorCase {
  const char* name;
  VolumeType volume;
  uint64_t (*sector)(const Path& disk_or_volume);
  std::vector<std::string> lines;  // Beside the ones that every such run prints.
  // What the line of the volume's failed check says after "Код ошибки: ".
  const char* check = nullptr;
  // What a restore of files out of the image says of those that it could not restore.
  std::vector<std::string> restored = {};
  const char* absent = nullptr;  // What the backup must not say.
  bool by_used_blocks = false;   // An ext2 volume whose check passes over the zeros.
  bool fat_by_sectors = false;   // A FAT volume whose check meets the zeros.
  // The line after the question: a sector that the look at the volume meets before the image is
  // written is read without, as said below.
  const char* skip_said = "Сектор пропущен: вместо его данных в архив записаны нули.";
};

std::string WithSector(std::string text, uint64_t sector) {
  for (size_t at = text.find("{sector}"); at != std::string::npos; at = text.find("{sector}")) {
    text.replace(at, 8, std::to_string(sector));
  }
  return text;
}

// The words of a file backup and of a restore out of an image for an entry whose inode's record
// lay in the sector.
constexpr char kRecordOfDirUnread[] =
    "Запись i-node 13 хранится в секторе {sector} раздела в таблице i-node, который не удалось "
    "прочитать. (0x40001)\n";

const SkippedSectorCase kCases[] = {
    // The root's place is named, once: the sector held nothing else.
    {"FatRootSector",
     VolumeType::kFat16,
     FatRootSector,
     {"Не прочитано частей папок: 1; записи в них пропущены, а сколько их было, том не хранит.\n"
      "  'D:\\[блок 1 из 32]' Сведения об этом хранятся в секторе, который не удалось прочитать: в "
      "архиве они заменены нулями.\n"},
     "Ошибка чтения: папка '\\' (0x70003)\n",
     {},
     "не выяснено",
     false,
     true,
     "Сектор не прочитан: том будет прочитан без него."},
    {"FatFileData",
     VolumeType::kFat16,
     FileDataSector,
     {"Вместо данных, которые не удалось прочитать, в архив записаны нули в файлах:\n"
      "  'D:\\a.bin': байты 4096–4607\n"}},
    {"ExtFolderBlock",
     VolumeType::kExt2,
     FolderBlockSector,
     {"Не прочитано частей папок: 1; записи в них пропущены, а сколько их было, том не "
      "хранит.\n"
      "  'D:\\dir\\[блок 1 из 1, сектор 1 из 2]' Сведения об этом хранятся в секторе, который не "
      "удалось "
      "прочитать: в архиве они заменены нулями.\n",
      " на диске 2 — сектор {sector} раздела в блоке записей папки '\\dir' (i-node 13) не "
      "прочитан; в архиве эти записи заменены нулями\n"},
     // As the zeros are named, by its path, which the root's block gives: that block is read apart
     // from the one that fails.
     "Ошибка чтения: сектор {sector} раздела в блоке записей папки '\\dir' (i-node 13) не "
     "прочитан (0x70003)\n",
     {},
     "не выяснено"},
    {"ExtInodeTable",
     VolumeType::kExt2,
     InodeTableSector,
     {"Пропущено файлов и папок: 1.\n"
      "  'D:\\dir' Сведения об этом хранятся в секторе, который не удалось прочитать: в архиве они "
      "заменены нулями.\n",
      // The zeros are named as the check names the sector.
      " на диске 2 — сектор {sector} раздела в таблице i-node не прочитан, а в нем записи i-node "
      "13–16: '\\dir' (i-node 13), i-node 14 (путь к нему не найден), i-node 15 (путь к нему не "
      "найден); в архиве эти записи заменены нулями\n"},
     // The files of dir are named by their inodes: dir's record, which leads to them, is lost.
     "Ошибка чтения: сектор {sector} раздела в таблице i-node не прочитан, а в нем записи i-node "
     "13–16: '\\dir' (i-node 13), i-node 14 (путь к нему не найден), i-node 15 (путь к нему не "
     "найден) (0x70003)\n",
     // The image's record of the zeros tells them from an inode that is empty on the volume.
     {"Не удалось восстановить файл или папку: 'D:\\Drive(D)\\dir'.\n" +
      std::string(kRecordOfDirUnread)},
     "не выяснено"},
    // The inode bitmap tells that its zeros cost no file, and the volume is sound.
    {"ExtFreeInodes",
     VolumeType::kExt2,
     FreeInodesSector,
     {" на диске 2 — сектор {sector} раздела в таблице i-node не прочитан, но в нем только записи "
      "свободных i-node 37–40: ни один файл из-за него не потерян; в архиве эти записи заменены "
      "нулями\n"},
     nullptr,
     {},
     "не выяснено",
     true},
    // No file of the volume can be listed without the root, whose record the sector named too.
    {"ExtRootRecord",
     VolumeType::kExt2,
     RootRecordSector,
     {" на диске 2 — сектор {sector} раздела в таблице i-node не прочитан, а в нем записи i-node "
      "1–4: i-node 1 (путь к нему не найден), '\\' (i-node 2), "},
     nullptr,
     {},
     "не выяснено"},
};

class FailingSource : public SampleMachine {
 protected:
  ScopedEnvironment::Variables Failing(const Path& disk, uint64_t first, uint64_t count) {
    const Path list =
        NewFile(disk.string() + " " + std::to_string(first) + " " + std::to_string(count) + "\n");
    return {{"STELVARIN_FAILING_SECTORS", list.string()}};
  }

  // A backup of D:'s files while one sector fails: it ends with 1, and its one line after the Skip
  // says that what the sector cost is named below, never that its zeros stand in the archive.
  CommandResult BackUpFilesOverTheSkip(const Path& disk) {
    const CommandResult backup =
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", disk});
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_EQ(Occurrences(backup.err,
                          "Сектор пропущен: если из-за него что-то записано в архив нулями "
                          "или не скопировано, это названо ниже."),
              1u)
        << backup.err;
    EXPECT_THAT(backup.err, testing::Not(HasSubstr("вместо его данных"))) << backup.err;
    return backup;
  }
};

class SkippedSectorScript : public FailingSource,
                            public testing::WithParamInterface<SkippedSectorCase> {};

TEST_P(SkippedSectorScript, GoesOnWithZerosAndNamesWhatTheyCost) {
  const SkippedSectorCase& row = GetParam();
  const bool fat = row.volume == VolumeType::kFat16;
  const PartitionEntry entry = fat ? kFat : kExt;
  const Path disk = NewDisk(24 * kMiB, {{entry, row.volume, kTree}});
  const ScratchDir folder;
  ExtractPartition(disk, entry, folder / "source");
  const uint64_t sector = row.sector(fat ? disk : folder / "source");
  ASSERT_GT(sector, entry.start);

  std::string imaged;
  {
    const ScopedEnvironment failing(Failing(disk, sector, 1));
    const CommandResult backup = BackUp(disk);
    imaged = backup.err;
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_EQ(Occurrences(backup.err, "Ошибка при чтении сектора "), 1u) << backup.err;
    EXPECT_EQ(Occurrences(backup.err, row.skip_said), 1u) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr("Создана копия 1 (полная) в архиве C:\\a.svb"));
    for (const std::string& line : row.lines) {
      EXPECT_THAT(backup.err, HasSubstr(WithSector(line, sector - entry.start)));
    }
    if (row.absent) {
      EXPECT_THAT(backup.err, testing::Not(HasSubstr(row.absent))) << backup.err;
    }
    if (row.by_used_blocks) {
      EXPECT_THAT(backup.err, testing::Not(HasSubstr("посекторно"))) << backup.err;
    }
    if (row.check) {
      EXPECT_THAT(backup.err, HasSubstr("Ошибка проверки на разделе: \"D:\". Код ошибки: " +
                                        WithSector(row.check, sector - entry.start)))
          << backup.err;
      // The check's line names the place alone: the sector was named at its read.
      EXPECT_THAT(backup.err, testing::Not(HasSubstr("(0x1003EB)"))) << backup.err;
    }
    EXPECT_THAT(backup.err,
                testing::EndsWith(
                    "\nВыполнено, но пропущено секторов, которые не удалось прочитать: 1.\n"));
  }

  if (!row.restored.empty()) {
    const CommandResult restore =
        RestoreFiles(NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}}));
    EXPECT_EQ(restore.status, 1) << restore.err;
    for (const std::string& line : row.restored) {
      EXPECT_THAT(restore.err, HasSubstr(WithSector(line, sector - entry.start))) << restore.err;
    }
    EXPECT_THAT(restore.err, testing::Not(HasSubstr("пустой i-node"))) << restore.err;
  }

  ASSERT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(24 * kMiB);
  // The disk goes back with the zeros, named as the backup named them, and ends with 1 where they
  // cost a file or folder.
  const CommandResult restored = Restore(target);
  if (std::ranges::any_of(row.lines, [](const std::string& line) {
        return line.find("ни один файл из-за него не потерян") != std::string::npos;
      })) {
    ASSERT_TRUE(Succeeded(restored));
    EXPECT_THAT(restored.err, HasSubstr(WithSector(row.lines.front(), sector - entry.start)));
  } else {
    ASSERT_TRUE(RestoredWithItsZeros(restored, imaged));
  }
  ExtractPartition(target, entry, folder / "restored");
  if ((fat && !row.fat_by_sectors) || row.by_used_blocks) {
    EXPECT_TRUE(VolumeIsClean(folder / "restored", row.volume));
    FileTree expected = kTree;
    if (fat) std::fill_n(expected["a.bin"].begin() + 4096, kSector, 0);
    EXPECT_EQ(ExtractTree(folder / "restored", row.volume), expected);
  } else {
    // Imaged sector by sector, as the volume's check met the zeros: all of it as it was, but them.
    WriteFileRange(folder / "source", (sector - entry.start) * kSector, Bytes(kSector));
    EXPECT_EQ(OutputOf({"cmp", folder / "source", folder / "restored"}), "");
  }
}

// A backup of files over a sector of a file's data that cannot be read keeps the file, as the
// window's Skip does: the archive holds it with zeros there, the run names its bytes, and the
// restore brings it back with zeros exactly there and every other byte as it was, and names them.
// The line after the question refers to that list: a backup of files stores no zeros for a table
// or a folder.
class SkippedSectorFiles : public FailingSource, public testing::WithParamInterface<VolumeType> {};

TEST_P(SkippedSectorFiles, KeepTheFileWithZerosAndNameItsBytes) {
  const VolumeType volume = GetParam();
  const PartitionEntry entry = volume == VolumeType::kFat16 ? kFat : kExt;
  const Path disk = NewDisk(24 * kMiB, {{entry, volume, kTree}});
  const uint64_t sector = FileDataSector(disk);
  ASSERT_GT(sector, entry.start);
  {
    const ScopedEnvironment failing(Failing(disk, sector, 1));
    const CommandResult backup = BackUpFilesOverTheSkip(disk);
    EXPECT_THAT(backup.err, testing::Not(HasSubstr("Не удалось скопировать файл или папку")));
    EXPECT_THAT(backup.err,
                HasSubstr("Вместо данных, которые не удалось прочитать, в архив записаны нули в "
                          "файлах:\n  'D:\\a.bin': байты 4096–4607\n"));
    EXPECT_THAT(backup.err,
                testing::EndsWith(
                    "\nВыполнено, но пропущено секторов, которые не удалось прочитать: 1.\n"));
  }

  // The restore names the file as the backup did, and so ends with 1.
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restore =
      RunScript("<restore>" + ArchiveElement() +
                    "<files><include/></files><destination>D:\\</destination></restore>",
                {"--disk", target});
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("нули в файлах:\n  'D:\\a.bin': байты 4096–4607\n"));
  FileTree expected = kTree;
  std::fill_n(expected["a.bin"].begin() + 4096, kSector, 0);
  EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, Under("Drive(D)", expected)));
}

INSTANTIATE_TEST_SUITE_P(Volumes, SkippedSectorFiles,
                         testing::Values(VolumeType::kFat16, VolumeType::kExt2),
                         [](const auto& info) {
                           return info.param == VolumeType::kFat16 ? "Fat16" : "Ext2";
                         });

// A disk that cannot be read over thousands of sectors is not read to its end: the run stops,
// says why, and leaves no archive that looks whole. Sectors that fail side by side in one read are
// one question, so the lines are far fewer than the sectors.
TEST_F(FailingSource, ADiskThatFailsEverywhereStopsTheRun) {
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, kTree}});
  const ScopedEnvironment failing(Failing(disk, kFat.start, 12000));
  const CommandResult backup = BackUp(disk);
  EXPECT_EQ(backup.status, 1) << backup.err.substr(0, 2000);
  const size_t skipped =
      Occurrences(backup.err, "Сектор пропущен: вместо его данных в архив записаны нули.");
  EXPECT_GT(skipped, 0u);
  EXPECT_LE(skipped, 10000u / 64) << backup.err.substr(0, 2000);
  EXPECT_EQ(Occurrences(backup.err, "Ошибка при чтении секторов "), skipped);
  EXPECT_THAT(backup.err, HasSubstr("Не удалось прочитать уже 10000 секторов: диск, по-видимому, "
                                    "неисправен, и создание архива прекращено"));
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("Создана копия")));
  EXPECT_FALSE(Succeeded(Check()));
}

struct TableCase {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
};

class TableSector : public FailingSource, public testing::WithParamInterface<TableCase> {};

// A sector of the first allocation table that fails is read from the second, which mirrors it: the
// volume is saved by its files with the second as its table, nothing is left out, the run names the
// sector that the first could not give, and the volume comes back whole. The first copy is kept as
// it reads, so the sector is read once more for it, and its zeros are named as the table's. Only
// where both copies fail there is it damage, which the run names as before.
TEST_P(TableSector, IsReadFromTheNextCopy) {
  const auto [name, volume, entry] = GetParam();
  const Path disk = NewDisk(80 * kMiB, {{entry, volume, kTree}});
  const FatLayout layout = ReadFatLayout(disk, entry.start);
  const uint64_t first = layout.Table(0);
  const uint64_t table_sectors = layout.table_sectors;
  const ScratchDir folder;
  {
    const ScopedEnvironment failing(Failing(disk, first, 1));
    const CommandResult backup = BackUp(disk);
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr("сектор тома " + std::to_string(first - entry.start) +
                                      " в копии таблицы FAT, которая начинается в секторе тома " +
                                      std::to_string(first - entry.start) +
                                      ", не удалось прочитать: том прочитан по копии"))
        << backup.err;
    EXPECT_EQ(Occurrences(backup.err, "Ошибка при чтении сектора "), 1u) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr(" — 'D:\\[таблица FAT]': не данные файлов; том прочитан по "
                                      "копии этих сведений\n"))
        << backup.err;
    EXPECT_THAT(backup.err, testing::Not(HasSubstr("посекторно")));
  }
  ASSERT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(80 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  ExtractPartition(target, entry, folder / "restored");
  EXPECT_TRUE(VolumeIsClean(folder / "restored", volume));
  EXPECT_EQ(ExtractTree(folder / "restored", volume), kTree);

  const Path both = NewFile(disk.string() + " " + std::to_string(first) + " 1\n" + disk.string() +
                            " " + std::to_string(first + table_sectors) + " 1\n");
  const ScopedEnvironment failing({{"STELVARIN_FAILING_SECTORS", both.string()}});
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  const CommandResult backup = BackUp(disk);
  EXPECT_EQ(backup.status, 1) << backup.err;
  // Saved sector by sector, both copies with it.
  EXPECT_THAT(backup.err, HasSubstr("Раздел будет сохранён посекторно"));
  EXPECT_EQ(Occurrences(backup.err, "Ошибка при чтении сектора "), 2u) << backup.err;
}

INSTANTIATE_TEST_SUITE_P(, TableSector,
                         testing::Values(TableCase{"Fat16", VolumeType::kFat16, kFat},
                                         TableCase{
                                             "Fat32", VolumeType::kFat32, {2048, 133120, 0x0C}}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Places, SkippedSectorScript, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A backup of files over a sector of the volume's records, which an image holds as zeros, stores no
// zeros for it: the line after its question says that the run's end names what it cost, and that
// end names the entries that it left out, with no file of zeros.
struct RecordSectorCase {
  const char* name;
  uint64_t (*sector)(const Path& volume);
  const char* left_out;
  const char* why;  // With "{sector}" as in SkippedSectorCase.
};

// A FAT folder's block that cannot be read is named by its one line: the read failure below it,
// which the disk's question told already, is not told again.
TEST_F(FailingSource, AFatFolderBlockSkippedIsNamedByItsOneLine) {
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, kTree, {"-s", "1"}}});
  const FatLayout layout = ReadFatLayout(disk, kFat.start);
  const uint32_t cluster = ClustersOf(disk, "dir", kFat.start).front();
  const ScopedEnvironment failing(Failing(disk, layout.Cluster(cluster), layout.cluster_sectors));
  const CommandResult backup = BackUpFilesOverTheSkip(disk);
  EXPECT_THAT(backup.err, HasSubstr("Не удалось прочитать часть папки: 'D:\\dir\\[блок 1 из 1]'.\n"
                                    "Блок 1 из 1 папки не удалось прочитать: записи в нем "
                                    "пропущены. (0x40001)\nЧасть папки пропущена"))
      << backup.err;
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("Ошибка чтения файла"))) << backup.err;
}

class SkippedRecordSectorFiles : public FailingSource,
                                 public testing::WithParamInterface<RecordSectorCase> {};

TEST_P(SkippedRecordSectorFiles, StoreNoZerosAndNameWhatTheyCost) {
  const Path disk = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt2, kTree}});
  const ScratchDir folder;
  ExtractPartition(disk, kExt, folder / "source");
  const uint64_t sector = GetParam().sector(folder / "source");
  const ScopedEnvironment failing(Failing(disk, sector, 1));
  const CommandResult backup = BackUpFilesOverTheSkip(disk);
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("записаны нули в файлах"))) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr(GetParam().left_out)) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr(WithSector(GetParam().why, sector - kExt.start))) << backup.err;
  // The place's line is its one line: the read failure below it, which the disk's question told
  // already, is not told again.
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("Ошибка чтения файла"))) << backup.err;
}

INSTANTIATE_TEST_SUITE_P(
    , SkippedRecordSectorFiles,
    testing::Values(RecordSectorCase{"FolderBlock", FolderBlockSector,
                                     "'D:\\dir\\[блок 1 из 1, сектор 1 из 2]'",
                                     "Сектор 1 из 2 в блоке 1 из 1 папки не удалось прочитать: "
                                     "записи в нем и за ним до конца блока пропущены, записи "
                                     "перед ним прочитаны. (0x40001)\n"},
                    RecordSectorCase{"InodeTable", InodeTableSector, "'D:\\dir'",
                                     kRecordOfDirUnread}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support

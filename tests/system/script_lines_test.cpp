// What a run says: a line of what it did when it succeeds, a note in place of an error for a sound
// volume that is saved sector by sector, and the letters there are when a path names none of them.
#include "sample_machine.h"
#include "support/fat_layout.h"

namespace support {
namespace {

using ScriptLines = SampleMachine;
using testing::HasSubstr;
using testing::Not;

// The archives' disk holds C:, the other disk D:.
TEST_F(ScriptLines, APathWithoutAVolumeNamesTheLettersThereAre) {
  const Path other = NewDisk(24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
  struct Case {
    std::string path;
    std::string said;
  };
  const Case kCases[] = {
      {"E:\\my.svb",
       "Файл или папка 'E:\\my.svb' не обнаружены: ни у одного подключённого раздела нет буквы E:. "
       "Буквы подключённых разделов: C:, D:."},
      {"e:/dir/my.svb",
       "Файл или папка 'e:/dir/my.svb' не обнаружены: ни у одного подключённого раздела нет буквы "
       "E:. Буквы подключённых разделов: C:, D:."},
      {"/my.svb",
       "Не удалось открыть архив /my.svb: архив задаётся буквой раздела и путём на нём, например "
       "C:\\my.svb. Буквы подключённых разделов: C:, D:."},
      {"my.svb",
       "Не удалось открыть архив my.svb: архив задаётся буквой раздела и путём на нём, например "
       "C:\\my.svb. Буквы подключённых разделов: C:, D:."},
      {"C:my.svb",
       "Не удалось открыть архив C:my.svb: архив задаётся буквой раздела и путём на нём, например "
       "C:\\my.svb. Буквы подключённых разделов: C:, D:."},
  };
  for (const auto& [path, said] : kCases) {
    const std::string archive = "<archive><file>" + path + "</file></archive>";
    EXPECT_TRUE(
        FailedWith(RunScript("<check>" + archive + "</check>", {"--disk-ro", other}), said));
    EXPECT_TRUE(FailedWith(
        RunScript("<backup>" + archive + "<source disk='2'/></backup>", {"--disk-ro", other}),
        said));
    EXPECT_TRUE(FailedWith(Launch({"--disk-ro", other, "list", path}), said));
    EXPECT_TRUE(FailedWith(
        Launch({"--disk", other, "plan-restore", path, "--from", "1", "--to", "2"}), said));
  }
  // A folder that is missing on a volume that is there is said as before.
  const CommandResult missing = RunScript(
      "<check><archive><file>D:\\no\\my.svb</file></archive></check>", {"--disk-ro", other});
  EXPECT_TRUE(FailedWith(missing, "Файл или папка 'D:\\no\\my.svb' не обнаружены.\n"));
}

// A read of the archives' disk that fails is what the run blames where the archive cannot be found
// for it: the disk, the sector and the error, with no word of a script at fault. What fails is the
// table, the volume's boot sector, or the first sector of both copies of its FAT (one copy alone
// stands in for the other).
TEST_F(ScriptLines, AnArchiveOnADiskThatFailsAReadNamesTheDisk) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  constexpr uint64_t kVolume = 2048;  // where the archives' partition begins
  const FatLayout layout = ReadFatLayout(archives_, kVolume);
  const uint64_t fat = layout.Table(0);
  const uint64_t second_fat = layout.Table(1);
  const std::string unreadable = "Файл или папку 'C:\\a.svb' не удалось найти: ";
  const std::string fault = "): Сбой чтения или записи секторов диска.";
  const auto grouped = [](uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, "\u00A0");
    return digits;
  };
  struct Case {
    uint64_t first_sector;
    uint64_t last_sector;
    std::string said;
    // What the run says instead, where it finds the archive but cannot read it.
    std::string run_said = "";
  };
  const Case kCases[] = {
      {0, 0,
       unreadable +
           "ни у одного подключённого раздела нет буквы C:, а диск 1 прочитать не "
           "удалось (сектор 0" +
           fault + " Ни у одного подключённого раздела нет буквы."},
      // The boot sector and its copy, which FAT32 keeps in the volume's sector 6.
      {kVolume, kVolume + 6, unreadable + "диск 1 прочитать не удалось (сектор 2048" + fault},
      // The root's first cluster, named by the boot sector, is read whatever its link: the run
      // finds the archive there, asks about the sector that holds the archive's own chain, which
      // a script cannot answer, and names it; the archive, read up to that sector as a checker
      // keeps a file so cut, lacks its end.
      {fat, second_fat,
       unreadable + "диск 1 прочитать не удалось (сектор " + std::to_string(fat) + fault,
       "Ошибка при чтении сектора " + grouped(fat) +
           " на диске 1\nВыполнение остановлено: Не удалось считать данные с диска. Сценарий на "
           "вопросы не отвечает: устраните причину или измените сценарий и запустите его снова.\n"
           "Архив C:\\a.svb поврежден или неполон: 0x4000D (Конец архива в файле a.svb не "
           "найден"},
  };
  const std::string check = NewFile("<check>" + ArchiveElement() + "</check>");
  for (const auto& [first, last, said, run_said] : kCases) {
    SCOPED_TRACE(first);
    const ScopedEnvironment::Variables bad = {
        {"STELVARIN_BAD_READS",
         std::to_string(first * 512) + ":" + std::to_string(last * 512 + 1)}};
    const CommandResult run = LaunchWatched({"run", check}, archives_, bad).result;
    if (run_said.empty()) {
      EXPECT_TRUE(FailedWith(run, said + "\nОперация не выполнена.\n"));
      EXPECT_THAT(run.err, Not(HasSubstr("Сценарий"))) << run.err;
    } else {
      EXPECT_TRUE(FailedWith(run, run_said));
      EXPECT_THAT(run.err, Not(HasSubstr("Сценарий содержит ошибку"))) << run.err;
    }
    EXPECT_TRUE(FailedWith(LaunchWatched({"list", kArchivePath}, archives_, bad).result, said));
  }
  // A FAT32 boot sector that cannot be read is read by its copy, and the archive is found.
  const ScopedEnvironment::Variables boot_lost = {
      {"STELVARIN_BAD_READS",
       std::to_string(kVolume * 512) + ":" + std::to_string(kVolume * 512 + 1)}};
  const CommandResult through_copy = LaunchWatched({"run", check}, archives_, boot_lost).result;
  EXPECT_TRUE(Succeeded(through_copy));
  // Unasked: the copy stands in for the sector, so nothing is asked about it.
  EXPECT_THAT(through_copy.out + through_copy.err, Not(HasSubstr("Ошибка при чтении сектора")));
  EXPECT_TRUE(Succeeded(LaunchWatched({"list", kArchivePath}, archives_, boot_lost).result));
  // Read whole, the disk gives the archive again; a folder that is not there is said as before.
  EXPECT_TRUE(Succeeded(Check()));
  EXPECT_TRUE(
      FailedWith(RunScript("<check><archive><file>C:\\no\\a.svb</file></archive></check>"),
                 "Файл или папка 'C:\\no\\a.svb' не обнаружены.\nСценарий содержит ошибку"));
}

// A disk whose partition table cannot be read is not taken for a blank one: list and the run name
// it once among the table faults, with the sector, the error and why the letters may have moved,
// and show none of its room as free; list ends 1, as its partitions are not known to be whole; a
// restore onto it is refused with that line before anything is written, planned now or planned
// while the disk read.
TEST_F(ScriptLines, ADiskWhoseTableCannotBeReadIsNoBlankDisk) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const CommandResult sound_plan = PlanRestore(source, {"--from", "1:1", "--to", "2:1"});
  ASSERT_TRUE(Succeeded(sound_plan));
  const std::string line =
      "Диск 2: таблицу разделов прочитать не удалось (сектор 0): Сбой чтения или записи секторов "
      "диска. Её разделы не показаны, и буквы разделов после них могут отличаться от тех, что "
      "были, пока диск читался.";
  const ScopedEnvironment::Variables bad = {{"STELVARIN_BAD_READS", "0:1"}};

  const CommandResult list = LaunchWatched({"--disk", source, "list"}, source, bad).result;
  EXPECT_TRUE(FailedWith(list,
                         "На дисках есть таблицы разделов, которые не удалось прочитать: 1 (см. "
                         "выше): разделы из них не показаны, проверьте эти диски.\n"));
  EXPECT_THAT(list.out, HasSubstr("Диск 2: 24 Мб, секторов 49152\n  " + line + "\n")) << list.out;
  EXPECT_EQ(Occurrences(list.out, "таблицу разделов прочитать не удалось"), 1u) << list.out;
  EXPECT_THAT(list.out.substr(list.out.find("Диск 2:")), Not(HasSubstr("Свободно"))) << list.out;

  for (const Command& sides :
       {Command{"--from", "1", "--to", "2"}, Command{"--from", "1:1", "--to", "2:1"}}) {
    Command plan = {"--disk", source, "plan-restore", kArchivePath};
    plan.insert(plan.end(), sides.begin(), sides.end());
    const WatchedRun refused = LaunchWatched(plan, source, bad);
    EXPECT_TRUE(FailedWith(refused.result,
                           "Восстановить на этот диск ничего нельзя: неизвестно, что на нём "
                           "хранится. " +
                               line + "\n"));
    EXPECT_EQ(refused.writes, 0u);
  }
  const WatchedRun run =
      LaunchWatched({"--disk", source, "run", NewFile(sound_plan.out)}, source, bad);
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  EXPECT_EQ(Occurrences(run.result.err, line), 1u) << run.result.err;
  EXPECT_EQ(run.writes, 0u);
}

// The image of a disk whose partition table cannot be read keeps the disk's sectors and none of its
// partitions. A restore of files out of it says why no volume of it can be mounted, naming the
// sector, and what to do instead: the whole restore gives the partition's sectors back.
TEST_F(ScriptLines, AnImageOfADiskWhoseTableCannotBeReadSaysWhyNoFileComesOut) {
  const PartitionEntry entry = {2048, 40960, 0x06};
  const Path source =
      NewDisk(24 * kMiB, {{entry, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  {
    const ScopedEnvironment failing(
        {{"STELVARIN_FAILING_SECTORS", NewFile(source.string() + " 0 1\n").string()}});
    const CommandResult backup = BackUp(source);
    EXPECT_EQ(backup.status, 1) << backup.err;
    // The zeros are named as the archive's check names them: outside its volumes.
    EXPECT_THAT(backup.err, HasSubstr("\n  вне томов архива (таблицы разделов, загрузочная "
                                      "область): 0 на диске 2\n"))
        << backup.err;
    EXPECT_THAT(backup.err, Not(HasSubstr("чьи это данные"))) << backup.err;
  }
  const CommandResult files = RestoreFiles(NewDisk(24 * kMiB, {{entry, VolumeType::kFat16, {}}}));
  EXPECT_TRUE(FailedWith(files,
                         "Файлы из этой копии восстановить нельзя: при ее создании не удалось "
                         "прочитать сектор таблицы разделов 0 на диске 2, поэтому в копии нет ни "
                         "одного раздела этого диска и ни один его том подключить нельзя. Сам диск "
                         "сохранен в копии посекторно: восстановите его целиком и исправьте на нем "
                         "таблицу разделов."));
  const Path whole = NewBlankDisk(24 * kMiB);
  const CommandResult restored = Restore(whole);
  EXPECT_LE(restored.status, 1) << restored.err;
  EXPECT_TRUE(ReadFileRange(whole, entry.start * 512, entry.size * 512) ==
              ReadFileRange(source, entry.start * 512, entry.size * 512));
}

// Where the partition table of the source disk cannot be read, a source named by its letter is
// not said to be missing: the run names the disk and the sector, with no word of a script at fault,
// and writes no archive.
TEST_F(ScriptLines, ALetterThatAnUnreadableTableHidesNamesTheDisk) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  const ScopedEnvironment::Variables bad = {{"STELVARIN_BAD_READS", "0:1"}};
  const std::string disk =
      "ни у одного подключённого раздела нет буквы D:, а диск 2 прочитать не удалось (сектор 0): "
      "Сбой чтения или записи секторов диска. Буквы подключённых разделов: C:.\n";
  const struct {
    std::string source;
    std::string said;
  } cases[] = {
      {"<files><include>D:\\</include></files>", "Файл или папку 'D:\\' не удалось найти: " + disk},
      {"<files><include>D:\\a.bin</include></files>",
       "Файл или папку 'D:\\a.bin' не удалось найти: " + disk},
      {"<source letter='D'/>",
       "Невозможно найти раздел с буквой D: ни у одного подключённого раздела её нет, а диск 2 "
       "прочитать не удалось (сектор 0): Сбой чтения или записи секторов диска. Буквы "
       "подключённых разделов: C:.\n"},
  };
  for (const auto& [what, said] : cases) {
    SCOPED_TRACE(what);
    const Path script = NewFile("<backup>" + ArchiveElement() + what + "</backup>");
    const CommandResult run =
        LaunchWatched({"--disk-ro", source, "run", script}, source, bad).result;
    EXPECT_TRUE(FailedWith(run, said + "Операция не выполнена.\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("Сценарий"))) << run.err;
    EXPECT_EQ(ArchiveFiles().count("a.svb"), 0u);
  }
}

// Today's mke2fs makes ext3 with inodes of 256 bytes, which a backup saves sector by sector: the
// run says so once, with the reason and no word of an error, and list marks the partition
// beforehand. Every volume is listed with its label, whether its used blocks can be read or not.
TEST_F(ScriptLines, ADefaultExt3IsMarkedAndToldOfOnceWithoutAnError) {
  const Path source =
      NewDisk(48 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt3, {}, {"-I", "256", "-L", "HOME"}},
                          {{43008, 40960, 0x83}, VolumeType::kExt3, {}, {"-L", "OLD"}}});
  const std::string list = Launch({"--disk-ro", source, "list"}).out;
  EXPECT_THAT(list, HasSubstr("  2:1  D:  Ext3 (HOME), 20 Мб, начало 2048, секторов 40960 — будет "
                              "сохранён посекторно: индексные дескрипторы по 256 байт\n"))
      << list;
  EXPECT_THAT(list, HasSubstr("  2:2  E:  Ext3 (OLD), 20 Мб, начало 43008, секторов 40960\n"))
      << list;
  EXPECT_EQ(Occurrences(list, "посекторно"), 1u) << list;

  const CommandResult backup = BackUp(source);
  ASSERT_TRUE(Succeeded(backup));
  EXPECT_EQ(Occurrences(backup.err,
                        "Раздел D: будет сохранён посекторно: индексные дескрипторы по 256 байт; "
                        "при восстановлении его размер нельзя будет изменить.\n"),
            1u)
      << backup.err;
  EXPECT_EQ(Occurrences(backup.err, "посекторно"), 1u) << backup.err;
  EXPECT_THAT(backup.err, Not(HasSubstr("Ошибка"))) << backup.err;
  EXPECT_THAT(Launch({"list", kArchivePath}).out,
              HasSubstr("    1:1  D:  Ext3 (HOME), 20 Мб, начало 2048, секторов 40960\n"
                        "    1:2  E:  Ext3 (OLD), 20 Мб, начало 43008, секторов 40960\n"));
}

uint64_t TotalSize(const FileTree& tree) {
  uint64_t bytes = 0;
  for (const auto& [name, content] : tree) bytes += content.size();
  return bytes;
}

// The bytes as the line gives them, after their size in units.
std::string Bytes(uint64_t count) { return "(" + std::to_string(count) + " байт)."; }

// Each run that has done its work says in one line what it did: the point that a backup made and
// the bytes that it added to the archive, as the archive's volume tells them; the points that a
// check read; the steps of a restore of disks, and the files and bytes of a restore of files.
TEST_F(ScriptLines, ARunThatSucceedsSaysWhatItDid) {
  const FileTree files = {{"a.bin", RandomContent(300'000, 1)}, {"b/c.bin", RandomContent(5, 2)}};
  const Path source = NewDisk(24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, files}});

  const CommandResult full = BackUp(source);
  ASSERT_TRUE(Succeeded(full));
  const uint64_t first = TotalSize(ArchiveFiles());
  EXPECT_THAT(full.err,
              testing::MatchesRegex("Создана копия 1 \\(полная\\) в архиве C:\\\\a\\.svb; "
                                    "записано [0-9,]+ Кб \\(" +
                                    std::to_string(first) + " байт\\)\\.\n"));
  const CommandResult added = BackUp(source, "<options incremental='true'/>");
  ASSERT_TRUE(Succeeded(added));
  const uint64_t second = TotalSize(ArchiveFiles());
  EXPECT_THAT(added.err, HasSubstr("Создана копия 2 (инкрементная) в архиве C:\\a.svb; записано "));
  EXPECT_THAT(added.err, HasSubstr(Bytes(second - first))) << added.err;

  EXPECT_EQ(Check().err, "Архив C:\\a.svb проверен: копий 2, повреждений нет.\n");

  const CommandResult disk = Restore(NewBlankDisk(24 * kMiB), {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(disk));
  EXPECT_THAT(disk.err,
              testing::MatchesRegex(
                  "Восстановлено из копии 2 архива C:\\\\a\\.svb: Восстановление раздела: "
                  "Жесткий диск 2, D: \\(данных [^)]+\\); Восстановление структуры "
                  "разделов: Жесткий диск 2 \\(данных [^)]+\\)\\.\n"));
  const Path target = NewDisk(24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
  const CommandResult partition = Restore(target, {"--from", "1:1", "--to", "2:1", "--point", "1"});
  ASSERT_TRUE(Succeeded(partition));
  EXPECT_THAT(partition.err, testing::StartsWith("Восстановлено из копии 1 архива C:\\a.svb: "
                                                 "Восстановление раздела: Жесткий диск 2, D: "));

  const CommandResult some = RunScript("<restore>" + ArchiveElement() +
                                           "<files><include/></files>"
                                           "<destination>D:\\out</destination></restore>",
                                       {"--disk", target});
  ASSERT_TRUE(Succeeded(some));
  const ScratchDir folder;
  ExtractPartition(target, DataPartitions(target).front(), folder / "volume");
  // The partition holds the files of the point restored before, and now a copy of them in "out".
  FileTree both = Under("out/Drive(D)", files);
  both.insert(files.begin(), files.end());
  EXPECT_TRUE(SameTree(ExtractTree(folder / "volume", VolumeType::kFat16), both));
  EXPECT_THAT(some.err, testing::MatchesRegex("Восстановлено из копии 2 архива C:\\\\a\\.svb в "
                                              "D:\\\\out: файлов 2, [0-9,]+ Кб \\(300005 "
                                              "байт\\)\\.\n"));
}

// A disk of a FAT and an ext2 partition restored onto a blank disk in front of another copy of it:
// while the run goes, the later disk's volumes hold the letters that the restored partitions get at
// the next start, and the run's line names each partition by the letter that list gives it
// afterwards, the ext2 one after every FAT one as the archive had it too.
TEST_F(ScriptLines, ARestoredPartitionIsNamedAsListNamesItAfterwards) {
  const Path source = NewDisk(
      48 * kMiB,
      {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}},
       {{43008, 40960, 0x83}, VolumeType::kExt2, {{"b.bin", RandomContent(9, 2)}}, {"-I", "128"}}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const Path target = NewBlankDisk(48 * kMiB);
  const Command disks = {"--disk", target, "--disk-ro", source};
  Command plan_command = disks;
  plan_command.insert(plan_command.end(),
                      {"plan-restore", kArchivePath, "--from", "1", "--to", "2"});
  const CommandResult plan = Launch(plan_command);
  ASSERT_TRUE(Succeeded(plan));
  const CommandResult run = RunScript(plan.out, disks);
  ASSERT_TRUE(Succeeded(run));
  EXPECT_THAT(run.err, HasSubstr(": Восстановление раздела: Жесткий диск 2, D: (данных "))
      << run.err;
  EXPECT_THAT(run.err, HasSubstr("; Восстановление раздела: Жесткий диск 2, E: -> F: (данных "))
      << run.err;
  Command list_command = disks;
  list_command.push_back("list");
  const std::string list = Launch(list_command).out;
  EXPECT_THAT(list, HasSubstr("  2:1  D:  FAT16, 20 Мб, начало 2048")) << list;
  EXPECT_THAT(list, HasSubstr("  2:2  F:  Ext2, 20 Мб, начало 43008")) << list;
  EXPECT_THAT(list, HasSubstr("  3:1  E:  FAT16, 20 Мб, начало 2048")) << list;
  EXPECT_THAT(list, HasSubstr("  3:2  G:  Ext2, 20 Мб, начало 43008")) << list;
}

// A restore of a small file says the file's own bytes, whatever its volume allocated for it and
// whatever an archive of files keeps of that room; a figure under a kilobyte is said once, without
// the same in brackets, as a point of an archive of files that adds little does.
TEST_F(ScriptLines, SmallFiguresAreSaidOnce) {
  struct Case {
    VolumeType volume;
    uint8_t type;
    bool of_files;
  };
  const Case kCases[] = {{VolumeType::kFat16, 0x06, false}, {VolumeType::kExt3, 0x83, false},
                         {VolumeType::kNtfs, 0x07, false},  {VolumeType::kFat16, 0x06, true},
                         {VolumeType::kExt3, 0x83, true},   {VolumeType::kNtfs, 0x07, true}};
  for (const Case& each : kCases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(each.volume) << " " << each.of_files);
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    const FileTree six = {{"dir/six.txt", {'1', '2', '3', '4', '5', '6'}}};
    const Command options = each.volume == VolumeType::kExt3 ? Command{"-I", "128"} : Command{};
    const Path source =
        NewDisk(24 * kMiB, {PartitionContent{{2048, 40960, each.type}, each.volume, six, options}});
    const std::string what =
        each.of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>";
    const CommandResult backup =
        RunScript("<backup>" + ArchiveElement() + what + "</backup>", {"--disk-ro", source});
    ASSERT_TRUE(Succeeded(backup));
    const CommandResult restore = RunScript("<restore>" + ArchiveElement() +
                                                "<files><include/></files>"
                                                "<destination>D:\\out</destination></restore>",
                                            {"--disk", source});
    ASSERT_TRUE(Succeeded(restore));
    EXPECT_THAT(restore.err, testing::EndsWith(": файлов 1, 6 байт.\n")) << restore.err;
    if (!each.of_files) continue;
    // A point that adds nothing but its own records is under a kilobyte.
    const uint64_t before = TotalSize(ArchiveFiles());
    const CommandResult added =
        RunScript("<backup>" + ArchiveElement() + what + "<options incremental='true'/></backup>",
                  {"--disk-ro", source});
    ASSERT_TRUE(Succeeded(added));
    const uint64_t written = TotalSize(ArchiveFiles()) - before;
    const std::string count = std::to_string(written) + " байт";
    EXPECT_THAT(added.err, testing::EndsWith(written < 1000 ? "; записано " + count + ".\n"
                                                            : " Кб (" + count + ").\n"))
        << added.err;
  }
}

// The archive's disk attached with --disk-ro: the backup is refused before it reads the source,
// naming the archive and the disk, and the disk is left as it was.
TEST_F(ScriptLines, ABackupOntoAReadOnlyDiskSaysSo) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  const uint64_t before = FileChecksum(archives_);
  const CommandResult backup =
      RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk-ro", archives_, "--disk-ro", source,
                  "run", NewFile("<backup>" + ArchiveElement() + "<source disk='2'/></backup>")});
  EXPECT_TRUE(FailedWith(backup,
                         "Архив C:\\a.svb не может быть записан: его раздел лежит на диске 1, "
                         "подключённом только для чтения (--disk-ro)."));
  EXPECT_THAT(backup.err, Not(HasSubstr("Выполнение остановлено")));
  EXPECT_EQ(FileChecksum(archives_), before);
}

// The archive's volume refuses every change, for its state or its format: a backup of files or of
// an image stops at the archive's first write with the volume's own reason beside the read-only
// error, ends with 1, and the volume is left as it was, as its checker sees it too.
TEST_F(ScriptLines, ABackupOntoAVolumeThatRefusesChangesSaysWhy) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  const auto Text = [](std::string_view text) {
    const ConstByteSpan bytes = TextBytes(text);
    return ::Bytes(bytes.begin(), bytes.end());
  };
  const struct {
    const char* name;
    VolumeType volume;
    FileTree files;
    const char* reason;
  } cases[] = {{"FAT16 whose copies of the table differ",
                VolumeType::kFat16,
                {{"OLD.BIN", RandomContent(8 * 2048, 2)}},
                "Копии таблицы FAT расходятся, начиная с сектора тома "},
               {"hibernated NTFS",
                VolumeType::kNtfs,
                {{"hiberfil.sys", Text("HIBR and the rest")}},
                "Windows на томе NTFS находится в режиме гибернации"}};
  for (const auto& [name, volume, files, reason] : cases) {
    SCOPED_TRACE(name);
    UseArchiveDisk(volume, 32 * kMiB, files);
    const PartitionEntry entry = {2048, 32 * kMiB / 512, PartitionTypeOf(volume)};
    if (volume == VolumeType::kFat16) {
      const FatLayout layout = ReadFatLayout(archives_, entry.start);
      const uint32_t cluster = ClustersOf(archives_, "OLD.BIN", entry.start)[1];
      WriteFileRange(archives_, layout.Table(1) * 512 + cluster * 2, ::Bytes{0, 0});
    }
    const auto checked = [&] {
      if (volume != VolumeType::kFat16) return std::string();
      const Path copy = scratch_ / "archive volume";
      ExtractPartition(archives_, entry, copy);
      const CommandResult said = RunCommand({"fsck.fat", "-n", copy});
      std::filesystem::remove(copy);
      EXPECT_THAT(said.out, HasSubstr("FATs differ"));
      return said.out;
    };
    const std::string findings = checked();
    const ::Bytes before = ReadFile(archives_);
    for (const char* what : {"<files><include>D:\\</include></files>", "<source disk='2'/>"}) {
      SCOPED_TRACE(what);
      const CommandResult backup =
          RunScript("<backup>" + ArchiveElement() + what + "</backup>", {"--disk-ro", source});
      EXPECT_EQ(backup.status, 1) << backup.err;
      EXPECT_THAT(backup.err, HasSubstr("Выполнение остановлено: " + std::string(reason)))
          << backup.err;
      EXPECT_THAT(backup.err, Not(HasSubstr("Файл только для чтения.")));
      EXPECT_TRUE(ReadFile(archives_) == before);
      EXPECT_EQ(checked(), findings);
    }
  }
}

// <quiet message="all"/> leaves the line out, for a backup as for a check or a restore.
TEST_F(ScriptLines, AQuietRunSaysNothing) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"a.bin", RandomContent(9, 1)}}}});
  const std::string quiet = "<quiet message='all'/>";
  const CommandResult backup = BackUp(source, quiet);
  EXPECT_TRUE(Succeeded(backup));
  EXPECT_EQ(backup.err, "");
  const CommandResult check = RunScript("<check>" + ArchiveElement() + quiet + "</check>");
  EXPECT_TRUE(Succeeded(check));
  EXPECT_EQ(check.err, "");

  const Path target = NewBlankDisk(24 * kMiB);
  std::string plan = PlanRestore(target, {"--from", "1", "--to", "2"}).out;
  const size_t end = plan.rfind("</restore>");
  ASSERT_NE(end, std::string::npos) << plan;
  plan.insert(end, quiet);
  const CommandResult restore = RunScript(plan, {"--disk", target});
  EXPECT_TRUE(Succeeded(restore));
  EXPECT_EQ(restore.err, "");
}

}  // namespace
}  // namespace support

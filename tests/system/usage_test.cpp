// The command line, and the commands that the README and the demo show.
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "sample_machine.h"

namespace support {
namespace {

using Usage = SampleMachine;
using testing::ContainsRegex;

// What a terminal showed of a run: the bar's frames, and whatever else was printed.
struct Screen {
  struct Frame {
    uint32_t percent;
    std::optional<double> megabytes_per_second;
    std::optional<uint32_t> seconds_left;
    std::string stage;
  };
  std::vector<Frame> frames;
  std::string text;  // without the bar
};

// The seconds of a time left as the window words it: "Осталась 1 минута 5 секунд".
uint32_t SecondsLeft(const std::string& text) {
  static const std::regex kPart("([0-9]+) (д|ч|м|с)");
  const std::map<std::string, uint32_t> units = {{"д", 86400}, {"ч", 3600}, {"м", 60}, {"с", 1}};
  uint32_t seconds = 0;
  for (std::sregex_iterator part(text.begin(), text.end(), kPart), end; part != end; ++part) {
    seconds += std::stoul(part->str(1)) * units.at(part->str(2));
  }
  return seconds;
}

// Each frame begins at a carriage return and ends where the line is cleared; it holds nothing else.
Screen ReadScreen(const std::string& shown) {
  static const std::regex kFrame(
      "\\[[#.]{10}\\] +([0-9]+)%(?:  ([0-9]+),([0-9]) Мб/с)?(?:  (Ост[^ ]+(?: [0-9]+ [^ ]+)+))?"
      "(?:  (.+))?\x1B\\[K");
  Screen screen;
  for (size_t at = 0; at < shown.size();) {
    const size_t frame = shown.find("\r[", at);
    screen.text += shown.substr(at, frame - at);
    if (frame == std::string::npos) break;
    const size_t end = shown.find("\x1B[K", frame);
    const std::string line = shown.substr(frame + 1, end == shown.npos ? end : end + 3 - frame - 1);
    std::smatch match;
    if (!std::regex_match(line, match, kFrame)) {
      ADD_FAILURE() << "not a frame: " << testing::PrintToString(line);
      break;
    }
    Screen::Frame& parsed = screen.frames.emplace_back();
    parsed.percent = std::stoul(match[1]);
    if (match[2].matched)
      parsed.megabytes_per_second = std::stod(match.str(2) + "." + match.str(3));
    if (match[4].matched) parsed.seconds_left = SecondsLeft(match[4]);
    parsed.stage = match[5];
    at = frame + 1 + line.size();
  }
  return screen;
}

// The bar that a run drew, judged: a few redraws a second, a percentage that never goes back, a
// sensible rate and time left, and the last line cleared at the end.
Screen RunOnTerminal(const std::function<CommandResult()>& run, int status = 0) {
  const auto start = std::chrono::steady_clock::now();
  const CommandResult result = run();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, status) << result.out;
  // The bar goes before the program ends, and before its last line, which says what the run did.
  if (status == 0) {
    EXPECT_THAT(result.out, ContainsRegex("\r\x1B\\[K[^\r\n\x1B]+\r\n$")) << result.out;
  }
  Screen screen = ReadScreen(result.out);
  // A few redraws a second, and one sooner at each stage, with all the work counted and at the end.
  std::set<std::string> stages;
  for (const Screen::Frame& frame : screen.frames) stages.insert(frame.stage);
  EXPECT_LE(screen.frames.size(), took.count() * 4 + stages.size() + 2) << result.out;
  uint32_t percent = 0;
  for (const Screen::Frame& frame : screen.frames) {
    // Only the end of a run that went well says that all is done.
    EXPECT_TRUE(frame.percent < 100 || &frame == &screen.frames.back()) << result.out;
    EXPECT_GE(frame.percent, percent) << result.out;
    percent = frame.percent;
    if (frame.megabytes_per_second) {
      EXPECT_GE(*frame.megabytes_per_second, 0) << result.out;
      EXPECT_LT(*frame.megabytes_per_second, 10'000) << result.out;
    }
    // The run takes seconds, so a time left of minutes would be wrong.
    if (frame.seconds_left) {
      EXPECT_LE(*frame.seconds_left, took.count() + 30) << result.out;
      if (frame.percent == 100) {
        EXPECT_EQ(*frame.seconds_left, 0u) << result.out;
      }
    }
  }
  return screen;
}

std::string SearchPath() { return "PATH=" PROGRAM_FOLDER ":" + std::string(std::getenv("PATH")); }

TEST_F(Usage, WrongUsageGivesTwo) {
  const Command kCases[] = {
      {},
      {"run"},
      {"list", "--password-file", "f"},
      {"plan-restore", kArchivePath, "--from", "1"},
      {"plan-restore", kArchivePath, "--from", "0", "--to", "1"},
      {"plan-restore", kArchivePath, "--from", "1:x", "--to", "1"},
      {"plan-restore", kArchivePath, "--from", "1", "--to", "1:1"},
      {"plan-restore", kArchivePath, "--from", "1", "--to", "1", "--size", "100"},
      {"plan-restore", kArchivePath, "--from", "1", "--to", "1", "--point", "-1"},
      {"list", "--disk", "x.img"}};
  for (const Command& arguments : kCases) {
    const CommandResult result = Launch(arguments);
    EXPECT_EQ(result.status, 2) << testing::PrintToString(arguments);
    // In the user's words, with no English from the parser.
    EXPECT_THAT(result.err, ContainsRegex("^stelvarin-script: [^\n]*\\.\nПодробнее: "))
        << result.err;
    EXPECT_THAT(result.err, testing::Not(ContainsRegex("[Rr]equire|[Ee]xpect|[Ww]ith|[Vv]alue")))
        << result.err;
  }
  EXPECT_THAT(Launch({}).err, testing::HasSubstr("Укажите команду: run, list или plan-restore."));
  // An option of the program after the command is told where it goes.
  EXPECT_THAT(Launch({"list", kArchivePath, "--disk-ro", "x.img"}).err,
              testing::HasSubstr("Параметр --disk-ro ставится перед командой: stelvarin-script "
                                 "--disk-ro … run, list или plan-restore."));
  EXPECT_THAT(
      Launch({"plan-restore", kArchivePath, "--from", "1:1", "--to", "1", "--size", "4294967296"})
          .err,
      testing::HasSubstr("--size: Ожидается целое число от 1 до 4294967295."));
  EXPECT_THAT(Launch({"--help"}).out, ContainsRegex("^[^\n]+\nИспользование: stelvarin-script "
                                                    "\\[Параметры\\] Команды\n"));
  EXPECT_TRUE(FailedWith(Launch({"--disk", scratch_ / "absent", "list"}), "absent"));
  EXPECT_TRUE(FailedWith(Launch({"run", scratch_ / "absent"}), "absent"));
}

// The help of the program and of each command is all in Russian but for the names that the user
// types, with the descriptions in one column.
TEST_F(Usage, TheHelpSpeaksRussianOnly) {
  static const std::regex kTyped(
      "--?[a-z][-a-z]*|stelvarin-script|plan-restore|\\b(run|list|backup|check|restore|"
      "install_drivers)\\b|D:\\\\a\\.svb");
  for (const Command& help : {Command{"--help"}, Command{"run", "--help"},
                              Command{"list", "--help"}, Command{"plan-restore", "--help"}}) {
    const CommandResult result = Launch(help);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string rest = std::regex_replace(result.out, kTyped, "");
    EXPECT_THAT(rest, testing::Not(ContainsRegex("[A-Za-z]"))) << result.out;
    // A description that stands beside its option starts in the column of the others.
    static const std::regex kOption("\n  (-[^\n]*?)  +([^ \n])");
    for (std::sregex_iterator line(result.out.begin(), result.out.end(), kOption), end; line != end;
         ++line) {
      const std::string before =
          result.out.substr(line->position() + 1, line->position(2) - line->position() - 1);
      const auto shown = std::ranges::count_if(
          before, [](char unit) { return (static_cast<unsigned char>(unit) & 0xC0) != 0x80; });
      EXPECT_EQ(shown, 30) << result.out;
    }
  }
}

TEST_F(Usage, ListShowsLettersAndPointsAndWritesNothing) {
  const Path source = NewDisk(kSampleDiskSize, SamplePartitions());
  ASSERT_TRUE(Succeeded(BackUp(source, "<options description='Первая'/>")));
  ASSERT_TRUE(Succeeded(BackUp(source, "<options differential='true'/>")));
  const auto checksums = [&] { return std::pair(FileChecksum(source), FileChecksum(archives_)); };
  const auto before = checksums();

  EXPECT_THAT(
      Launch({"--disk", source, "list"}).out,
      ContainsRegex("1:1  C:  FAT32.*2:1  D:  FAT32.*2:2  [E-Z]:  NTFS.* 206848, .* 163840"));
  EXPECT_THAT(Launch({"list", kArchivePath}).out,
              ContainsRegex("Копия 1: [-0-9A-F]{36}, полная.*Первая.*1:4 .*"
                            "Копия 2: [-0-9A-F]{36}, дифференциальная.*1:4 "));
  EXPECT_EQ(checksums(), before);
}

TEST_F(Usage, ADiskImageWithBytesPastItsLastSectorSaysHowManyItLeavesOut) {
  const Path disk = NewDisk(kSampleDiskSize, SamplePartitions());
  std::ofstream(disk, std::ios::app | std::ios::binary) << "abc";
  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.err,
              testing::HasSubstr(disk.string() + ": размер файла не кратен 512 байтам; "
                                                 "байтов в его конце, не вошедших в диск: 3."));
}

// What keeps a run from starting is named as it is: the file or the folder that is missing, a
// script in another encoding, one image named as two disks, an archive that is not there.
TEST_F(Usage, ARunThatCannotStartSaysWhy) {
  const Path folder = scratch_ / "scripts";
  std::filesystem::create_directory(folder);
  const std::string check = "<check><archive><file>C:\\none.svb</file></archive></check>";
  const Path script = NewFile(check);
  const Path other = NewFile("<check><archive><file>C:\\\xE0\xE1.svb</file></archive>\n</check>");
  const struct {
    Command arguments;
    std::string said;
  } cases[] = {
      {{"run", scratch_ / "absent.xml"},
       "Не удалось прочитать файл " + (scratch_ / "absent.xml").string() + ": такого файла нет.\n"},
      {{"run", scratch_ / "absent" / "x.xml"},
       "Не удалось прочитать файл " + (scratch_ / "absent" / "x.xml").string() + ": папки " +
           (scratch_ / "absent").string() + " нет.\n"},
      {{"run", folder},
       "Не удалось прочитать файл " + folder.string() + ": это папка, а не файл.\n"},
      {{"run", other},
       other.string() + ": сценарий записан не в UTF-8 (первый знак не в UTF-8 — в строке 1, "
                        "столбце 26); сохраните его в кодировке UTF-8.\n"},
      {{"--disk-ro", archives_, "list"},
       archives_.string() + ": этот же файл уже подключён как диск 1: один образ или одно "
                            "устройство нельзя подключить дважды, как диск 1 и как диск 2.\n"},
      {{"run", script}, "Не удалось открыть архив C:\\none.svb: такого файла нет.\n"},
      {{"list", "C:\\none.svb"}, "Не удалось открыть архив C:\\none.svb: такого файла нет.\n"},
  };
  for (const auto& [arguments, said] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CommandResult result = Launch(arguments);
    EXPECT_TRUE(FailedWith(result, said));
    EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("Выбранный")));
    EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("занят")));
  }
}

std::string ReadmeCommands() {
  const Bytes bytes = ReadFile(PROJECT_FOLDER "/README.md");
  const std::string readme(BytesAsText(bytes));
  const std::regex block("```sh\n([^`]*)```");
  std::string commands;
  for (std::sregex_iterator match(readme.begin(), readme.end(), block), end; match != end;
       ++match) {
    commands += match->str(1);
  }
  return commands;
}

TEST_F(Usage, TheCommandsOfTheReadmeRestoreADisk) {
  const Path source = NewDisk(kSampleDiskSize, SamplePartitions());
  const Path target = NewBlankDisk(kSampleDiskSize);
  ASSERT_TRUE(CommandSucceeds({"env", "--chdir", scratch_.path(), SearchPath(),
                               "ARCHIVES=" + archives_.string(), "SOURCE=" + source.string(),
                               "TARGET=" + target.string(), "bash", "-euc", ReadmeCommands()}));
  EXPECT_TRUE(DiskHolds(target, SamplePartitions()));
}

// A plan that fails leaves an empty script behind its redirect: the README's commands must end
// there, with the plan's reason, and not run that script, also in a shell that goes on after a
// failed command, as a user's does.
TEST_F(Usage, TheCommandsOfTheReadmeStopAtAPlanThatFails) {
  const Path source = NewDisk(kSampleDiskSize, SamplePartitions());
  const Path target = NewBlankDisk(kMiB);
  const CommandResult result = RunCommand(
      {"env", "--chdir", scratch_.path(), SearchPath(), "ARCHIVES=" + archives_.string(),
       "SOURCE=" + source.string(), "TARGET=" + target.string(), "bash", "-uc", ReadmeCommands()});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err, testing::HasSubstr("не помещаются"));
  EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("ошибка XML")));
  EXPECT_TRUE(ReadFile(scratch_ / "restore.xml").empty());
  EXPECT_EQ(ReadFile(target), Bytes(kMiB, 0));
}

TEST_F(Usage, TheDemoPassesItsCheckers) {
  EXPECT_TRUE(
      CommandSucceeds({"env", SearchPath(), PROJECT_FOLDER "/tools/demo", scratch_ / "demo"}));
}

TEST_F(Usage, ShowsItsProgressOnlyOnATerminal) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt2, {{"a.bin", RandomContent(kMiB, 1)}}}});
  const CommandResult piped = BackUp(source);
  ASSERT_TRUE(Succeeded(piped));
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;

  // `script` gives the program a terminal, and copies what it shows to standard output.
  const Path check = NewFile("<check>" + ArchiveElement() + "</check>");
  const std::string command =
      PROGRAM_FOLDER "/stelvarin-script --disk-ro " + archives_.string() + " run " + check.string();
  const CommandResult shown = RunCommand({"script", "-qefc", command, "/dev/null"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_THAT(shown.out, ContainsRegex("\r\\[[#.]{10}\\] +[0-9]+%  Проверка архива\x1B\\[K"));
  // The bar goes before the program ends, and before the line that says what it did.
  EXPECT_TRUE(
      shown.out.ends_with("\r\x1B[KАрхив C:\\a.svb проверен: копий 1, повреждений нет.\r\n"))
      << testing::PrintToString(shown.out);
}

TEST_F(Usage, TheBarShowsEachStepAndStaysAtTheEndWhileTheMediumCatchesUp) {
  const Path source =
      NewDisk(48 * kMiB,
              {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"d.bin", RandomContent(6 * kMiB, 1)}}},
               {{34816, 40960, 0x83}, VolumeType::kExt2, {{"e.bin", RandomContent(6 * kMiB, 2)}}}});
  const auto stages = [](const Screen& screen) {
    std::set<std::string> names;
    for (const Screen::Frame& frame : screen.frames) names.insert(frame.stage);
    return names;
  };

  // The archive's medium is slow, and most of its writes come after the last report: the bar
  // must not stand at an earlier frame meanwhile.
  const Path backup = NewFile("<backup>" + ArchiveElement() + "<source disk='2'/></backup>");
  const Screen disk = RunOnTerminal([&] {
    return LaunchOnTerminal({"--disk-ro", source, "run", backup}, archives_,
                            {{"STELVARIN_WRITE_PAUSE", "5000"}});
  });
  EXPECT_THAT(stages(disk), testing::IsSupersetOf({"Создание образа раздела: Жесткий диск 2, D:",
                                                   "Создание образа раздела: Жесткий диск 2, E:"}));
  ASSERT_FALSE(disk.frames.empty());
  EXPECT_EQ(disk.frames.back().percent, 100u);
  EXPECT_THAT(disk.text, testing::MatchesRegex("\r\x1B\\[KСоздана копия 1 \\(полная\\) в архиве "
                                               "C:\\\\a\\.svb; [^\r\n]+\r\n"));

  const Path partitions = NewFile("<backup>" + ArchiveElement() +
                                  "<source letter='E'/><options differential='true'/></backup>");
  const Screen partition = RunOnTerminal([&] {
    return LaunchOnTerminal({"--disk-ro", source, "run", partitions}, archives_, {});
  });
  EXPECT_THAT(stages(partition), testing::Contains("Создание образа раздела: Жесткий диск 2, E:"));

  const Path check = NewFile("<check>" + ArchiveElement() + "</check>");
  const Screen checked = RunOnTerminal([&] {
    return LaunchOnTerminal({"--disk-ro", source, "run", check}, archives_, {});
  });
  EXPECT_THAT(stages(checked), testing::Contains("Проверка архива"));

  const Path target = NewBlankDisk(48 * kMiB);
  const CommandResult plan = PlanRestore(target, {"--from", "1:1", "--to", "2", "--point", "1"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const Path restore = NewFile(plan.out);
  const Screen restored = RunOnTerminal([&] {
    return LaunchOnTerminal({"--disk", target, "run", restore}, target,
                            {{"STELVARIN_WRITE_PAUSE", "5000"}});
  });
  EXPECT_THAT(stages(restored), testing::Contains("Восстановление раздела: Жесткий диск 2, D:"));
  ASSERT_FALSE(restored.frames.empty());
  EXPECT_EQ(restored.frames.back().percent, 100u);
}

// The medium takes a while to take in what the host has cached of the writes, after each step and
// at the end. Meanwhile the bar is drawn again with the rate of the last seconds, which falls, and
// with all the work counted it shows neither a rate nor a time left. It says 100% only once the
// run has ended well, and never when the last flush fails.
TEST_F(Usage, TheBarWaitsWithTheMediumAndSays100OnlyAtAGoodEnd) {
  const Path source = NewDisk(
      48 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16, {{"d.bin", RandomContent(kMiB, 1)}}},
                  {{34816, 40960, 0x83}, VolumeType::kExt2, {{"e.bin", RandomContent(kMiB, 2)}}}});
  const Path backup = NewFile("<backup>" + ArchiveElement() + "<source disk='2'/></backup>");
  const Screen backed_up = RunOnTerminal([&] {
    return LaunchOnTerminal({"--disk-ro", source, "run", backup}, archives_, {});
  });
  ASSERT_GE(backed_up.frames.size(), 2u);
  EXPECT_EQ(backed_up.frames.back().percent, 100u);
  const Screen::Frame& waiting = backed_up.frames[backed_up.frames.size() - 2];
  EXPECT_EQ(waiting.percent, 99u);
  EXPECT_EQ(waiting.megabytes_per_second, std::nullopt);
  EXPECT_EQ(waiting.seconds_left, std::nullopt);

  // A restore that shrinks the partitions flushes its target after each of them.
  const Path target = NewBlankDisk(40 * kMiB);
  const CommandResult plan = PlanRestore(target, {"--from", "1", "--to", "2"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const Path restore = NewFile(plan.out);
  const Screen restored = RunOnTerminal([&] {
    return LaunchOnTerminal({"--disk", target, "run", restore}, target,
                            {{"STELVARIN_SYNC_PAUSE", "2000000"}});
  });
  bool fell = false;
  for (size_t at = 1; at < restored.frames.size(); ++at) {
    const Screen::Frame& before = restored.frames[at - 1];
    const Screen::Frame& frame = restored.frames[at];
    fell |= frame.stage == before.stage && frame.percent == before.percent &&
            frame.megabytes_per_second && before.megabytes_per_second &&
            *frame.megabytes_per_second < *before.megabytes_per_second;
  }
  EXPECT_TRUE(fell) << testing::PrintToString(restored.text);

  const Screen failed = RunOnTerminal(
      [&] {
        return LaunchOnTerminal({"--disk-ro", source, "run", backup}, archives_,
                                {{"STELVARIN_FAIL_SYNC", "1"}});
      },
      1);
  EXPECT_FALSE(failed.frames.empty());
  for (const Screen::Frame& frame : failed.frames) EXPECT_LT(frame.percent, 100u);
  EXPECT_THAT(failed.text, ContainsRegex("\r\x1B\\[KНе удалось записать данные"));
}

TEST_F(Usage, WhatIsPrintedDuringARunStandsOnLinesOfItsOwn) {
  const Bytes upper(TextBytes("upper").begin(), TextBytes("upper").end());
  const Path source = NewDisk(
      24 * kMiB,
      {{{2048, 40960, 0x83},
        VolumeType::kExt2,
        {{"FAQ.html", upper}, {"faq.html", upper}, {"noise.bin", RandomContent(4 * kMiB, 1)}}}});
  static constexpr PartitionEntry kTarget = {2048, 40960, 0x06};
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const Path restore =
      NewFile("<restore>" + ArchiveElement() +
              "<files><include/></files><destination>D:\\</destination></restore>");
  const Screen screen = RunOnTerminal(
      [&] {
        return LaunchOnTerminal({"--disk-ro", source, "--disk", target, "run", restore}, target,
                                {{"STELVARIN_WRITE_PAUSE", "5000"}});
      },
      1);
  ASSERT_FALSE(screen.frames.empty());
  // Work on files has no steps of the engine: the summary's title heads the folder.
  EXPECT_THAT(screen.frames.back().stage, testing::StartsWith("Восстановление файлов: "));
  // Each message begins where the bar was cleared, and is followed by a line break.
  EXPECT_THAT(screen.text, ContainsRegex("(^|\r\x1B\\[K)Не удалось восстановить файл или папку: "
                                         "'D:\\\\Drive\\(D\\)\\\\(faq|FAQ)\\.html'\\.\r\n"));
  EXPECT_THAT(screen.text, ContainsRegex("Выполнено, но пропущено файлов и папок: 1\\.\r\n$"));
}

}  // namespace
}  // namespace support

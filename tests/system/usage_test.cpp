// The command line, and the commands that the README and the demo show.
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

using Usage = SampleMachine;
using testing::ContainsRegex;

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
      {"plan-restore", kArchivePath, "--from", "1", "--to", "1", "--point", "-1"}};
  for (const Command& arguments : kCases) {
    EXPECT_EQ(Launch(arguments).status, 2) << testing::PrintToString(arguments);
  }
  EXPECT_TRUE(FailedWith(Launch({"--disk", scratch_ / "absent", "list"}), "absent"));
  EXPECT_TRUE(FailedWith(Launch({"run", scratch_ / "absent"}), "absent"));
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

TEST_F(Usage, TheCommandsOfTheReadmeRestoreADisk) {
  const Bytes bytes = ReadFile(PROJECT_FOLDER "/README.md");
  const std::string readme(BytesAsText(bytes));
  const std::regex block("```sh\n([^`]*)```");
  std::string commands;
  for (std::sregex_iterator match(readme.begin(), readme.end(), block), end; match != end;
       ++match) {
    commands += match->str(1);
  }

  const Path source = NewDisk(kSampleDiskSize, SamplePartitions());
  const Path target = NewBlankDisk(kSampleDiskSize);
  ASSERT_TRUE(CommandSucceeds({"env", "--chdir", scratch_.path(), SearchPath(),
                               "ARCHIVES=" + archives_.string(), "SOURCE=" + source.string(),
                               "TARGET=" + target.string(), "bash", "-euc", commands}));
  EXPECT_TRUE(DiskHolds(target, SamplePartitions()));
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
  // The bar goes before the program ends.
  EXPECT_TRUE(shown.out.ends_with("\r\x1B[K")) << testing::PrintToString(shown.out);
}

}  // namespace
}  // namespace support

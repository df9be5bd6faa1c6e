// The built program in a window of a virtual X server, driven by xdotool: a restore of files out of
// an archive a sector of which cannot be read, into the files' own folder. Cancel at the disk's
// question about that sector stops the run there, and the next box is the closing one: it says
// that the run was cancelled, names the file that was cut, which is not on the disk, and tells how
// many files stand there whole.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "failing_sector_list.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

constexpr support::PartitionEntry kVolume{2048, 98304, 0x06};

std::string Drive(const std::filesystem::path& disk) {
  return disk.string() + "@@" + std::to_string(kVolume.start * 512);
}

TEST(StelvarinCancelledAtADiskQuestion, TheRestoreOfFilesSaysWhatItKeptAndRemovesTheCutFile) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5301, {{kVolume, support::VolumeType::kFat16, {}}});
  const Bytes report = support::RandomContent(6 << 20, 23);
  const Bytes notes(5000, 'n');
  support::MakeDisk(source, 64 << 20, 0x5EED5302,
                    {{kVolume,
                      support::VolumeType::kFat16,
                      {{"DOCS/A.TXT", notes}, {"DOCS/REPORT.TXT", report}}}});
  const std::filesystem::path script = folder / "backup.xml";
  support::WriteFile(script, TextBytes("<backup><archive><file>C:\\files.svb</file></archive>"
                                       "<files><include>D:\\DOCS</include></files></backup>"));
  const support::CommandResult made =
      support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk-ro",
                           source.string(), "run", script.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  // The files go back into a folder that is no longer there.
  ASSERT_TRUE(support::CommandSucceeds({"mdeltree", "-i", Drive(source), "::/DOCS"}));
  // A sector of REPORT.TXT's bytes in the archive, near the file's end: the restore has read what
  // comes before it.
  const Bytes image = support::ReadFile(archives);
  const auto place = std::ranges::search(image, ConstByteSpan(report).subspan(5 << 20, 16));
  ASSERT_FALSE(place.empty());
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(archives, (place.begin() - image.begin()) / 512);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run(
      {program.string(), "--report-idle", "--disk", archives.string(), "--disk", source.string()},
      "cancelled-restore");
  // "Восстановить данные", the second of the main tasks, the archive, and its pages as they are.
  run.Click(356, 293, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 1001");
  run.Type("C:\\files.svb", "wizard 1001 next", "archive");
  run.window().Keys({"Return"});
  for (std::string line = run.app().ReadLine(); line != "wizard 10000 next";
       line = run.app().ReadLine()) {
    if (line.starts_with("wizard ") && line.ends_with(" next")) {
      run.Shot(line.substr(7, 4));
      run.window().Keys({"Return"});
    }
  }
  run.Shot("summary");

  const std::string closing = xsession::CancelAtTheDiskQuestion(run);
  EXPECT_EQ(
      closing,
      "says Операция отменена.  Восстановление остановлено на 'D:\\DOCS\\REPORT.TXT': "
      "недописанный файл удален с диска. Восстановлено до остановки файлов: 1, каждый целиком; "
      "остальные файлы и папки не восстановлены.");
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(run.Quit(), 0);
  bad.Heal();

  // What the box counts stands whole; the cut file is not there, and none of its clusters is
  // left taken.
  const std::string listing =
      support::RunCommand({"mdir", "-/", "-b", "-i", Drive(source), "::/"}).out;
  EXPECT_EQ(listing, "::/DOCS/\n::/DOCS/A.TXT\n");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", Drive(source), "::/DOCS/A.TXT"}),
            std::string(notes.begin(), notes.end()));
  const std::filesystem::path volume = folder / "volume.img";
  ASSERT_TRUE(support::CommandSucceeds({"dd", "if=" + source.string(), "of=" + volume.string(),
                                        "bs=512", "skip=" + std::to_string(kVolume.start),
                                        "count=" + std::to_string(kVolume.size), "status=none"}));
  const support::CommandResult judged = support::RunCommand({"fsck.fat", "-n", volume.string()});
  EXPECT_EQ(judged.status, 0) << judged.out << judged.err;
}

}  // namespace

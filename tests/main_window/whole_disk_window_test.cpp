// The built program with a floppy image, a FAT12 volume that fills its disk without a table, beside
// a disk for the archive, in a window of a virtual X server driven by xdotool: the window opens
// without a box, the create-image wizard's page of disks offers that volume by its letter, and its
// image is that of the volume, as the script's image of it by its letter is, which goes back whole
// as the floppy was.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/volumes.h"
#include "x_session.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(StelvarinWithAFloppy, OpensWithoutABoxAndImagesItsVolume) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED4D01,
                    {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
  const std::filesystem::path floppy = folder / "floppy.img";
  support::MakeVolume(floppy, support::VolumeType::kFat12, 1474560,
                      support::SeededTree(21, 3, 4 * kKiB));
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     floppy.string()},
                    "floppy");
  // "Управление жесткими дисками": the page waits for the computer, whose check would have put
  // its box before the page.
  run.Click(120, 227, "page category_disk_tools", "disk-tools");
  EXPECT_THAT(run.app().Transcript(), Not(HasSubstr("  box\n"))) << run.app().Transcript();
  run.Click(130, 155, "page main", "main-page");
  xsession::OpenBackupDisks(run);
  // The box of the volume's row, under the line of volumes on a whole disk.
  run.Click(148, 296, "wizard 8 next", "volume-ticked");
  xsession::ImageToItsSummary(run, "C:\\floppy.svb");
  run.window().Keys({"Return"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_EQ(run.app().ReadLine(), "says Процесс создания архива успешно завершен.");
  run.Shot("closing");
  run.Step("Return", "modal none");
  EXPECT_EQ(run.Quit(), 0);

  const support::CommandResult list = support::RunCommand(
      {STELVARIN_SCRIPT, "--disk-ro", archives.string(), "list", "C:\\floppy.svb"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\n  Диск 1: том на весь диск, без таблицы разделов\n"
                                  "    1:1  D:  FAT12, "))
      << list.out;

  const std::filesystem::path blank = folder / "blank.img";
  support::WriteFile(blank, {});
  std::filesystem::resize_file(blank, 1474560);
  const support::CommandResult plan = support::RunCommand(
      {STELVARIN_SCRIPT, "--disk-ro", archives.string(), "--disk", blank.string(), "plan-restore",
       "C:\\floppy.svb", "--from", "1", "--to", "2"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::filesystem::path script = folder / "restore.xml";
  support::WriteFile(script, TextBytes(plan.out));
  const support::CommandResult restore =
      support::RunCommand({STELVARIN_SCRIPT, "--disk-ro", archives.string(), "--disk",
                           blank.string(), "run", script.string()});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(support::FileChecksum(blank), support::FileChecksum(floppy));
}

// The script's image of the floppy's volume, by its letter, as the window makes it, restored by
// the restore wizard of the main page: the archive's disk is ticked by the box of its line and goes
// whole onto a blank disk of the floppy's size, which then is the floppy byte for byte.
TEST(StelvarinWithAFloppy, ItsImageGoesBackWholeThroughTheRestoreWizard) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED4D02,
                    {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
  const std::filesystem::path floppy = folder / "floppy.img";
  support::MakeVolume(floppy, support::VolumeType::kFat12, 1474560,
                      support::SeededTree(24, 3, 4 * kKiB));
  const std::filesystem::path script = folder / "image.xml";
  support::WriteFile(script, TextBytes("<backup><archive><file>C:\\floppy.svb</file></archive>"
                                       "<source letter='D'/></backup>"));
  const support::CommandResult made =
      support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk-ro",
                           floppy.string(), "run", script.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::filesystem::path blank = folder / "blank.img";
  support::WriteFile(blank, {});
  std::filesystem::resize_file(blank, 1474560);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     floppy.string(), "--disk", blank.string()},
                    "floppy-restore");
  // "Восстановить данные", the second of the main tasks.
  run.Click(356, 293, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 1001");
  run.Type("C:\\floppy.svb", "wizard 1001 next", "archive");
  run.Step("Return", "wizard 3011 next", "type");
  run.Step("Return", "wizard 3015", "source-page");
  // At a point of the screen, which the window need not have the focus for.
  const auto click = [&](int x, int y, const std::string& line, const std::string& shot) {
    support::OutputOf({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    run.app().WaitFor(line);
    run.Shot(shot);
  };
  // The box of the line of the archive's disk, over its volume's row.
  click(244, 297, "wizard 3015 next", "source");
  run.Step("Return", "wizard 3023", "disk-page");
  // The blank disk, the third row of the list, once the list has scrolled to it.
  for (int press = 0; press < 2; ++press) {
    support::OutputOf({"xdotool", "mousemove", "781", "290", "click", "1"});
  }
  run.Shot("scrolled");
  click(400, 283, "wizard 3023 next", "target");
  run.Step("Return", "wizard 3049 next", "another");
  run.window().Keys({"Return"});
  for (std::string line = run.app().ReadLine(); line != "wizard 10000 next";
       line = run.app().ReadLine()) {
    if (line.starts_with("wizard ") && line.ends_with(" next")) run.window().Keys({"Return"});
  }
  run.Shot("summary");
  run.window().Keys({"Return"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_EQ(run.app().ReadLine(), "says Данные восстановлены успешно.");
  run.Shot("closing");
  run.Step("Return", "modal none");
  EXPECT_EQ(run.Quit(), 0);
  EXPECT_EQ(support::FileChecksum(blank), support::FileChecksum(floppy));
  const support::CommandResult fsck = support::RunCommand({"fsck.fat", "-n", blank.string()});
  EXPECT_EQ(fsck.status, 0) << fsck.out;
}

}  // namespace

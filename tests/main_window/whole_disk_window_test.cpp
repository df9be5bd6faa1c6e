// The built program with a floppy image, a FAT12 volume that fills its disk without a table, beside
// a disk for the archive, in a window of a virtual X server driven by xdotool: the window opens
// without a box, the create-image wizard's page of disks offers that volume by its letter, and its
// image is that of the volume, as the script's image of it by its letter is, which goes back whole
// as the floppy was, or alone as a partition.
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

// In `folder`: a disk for archives, holding the script's image of a floppy's volume by its letter,
// as the window makes it, in C:\\floppy.svb; that floppy, of `tree`; and a blank disk of
// `blank_size` bytes.
struct ImagedFloppy {
  ImagedFloppy(const support::ScratchDir& folder, uint32_t signature, const support::FileTree& tree,
               uint64_t blank_size)
      : archives(folder / "archives.img"),
        floppy(folder / "floppy.img"),
        blank(folder / "blank.img") {
    support::MakeDisk(archives, 64 << 20, signature,
                      {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
    support::MakeVolume(floppy, support::VolumeType::kFat12, 1474560, tree);
    const std::filesystem::path script = folder / "image.xml";
    support::WriteFile(script, TextBytes("<backup><archive><file>C:\\floppy.svb</file></archive>"
                                         "<source letter='D'/></backup>"));
    const support::CommandResult made =
        support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk-ro",
                             floppy.string(), "run", script.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    support::WriteFile(blank, {});
    std::filesystem::resize_file(blank, blank_size);
  }

  const std::filesystem::path archives;
  const std::filesystem::path floppy;
  const std::filesystem::path blank;
};

// The program on the three disks of an imaged floppy, the floppy itself read-only, in a virtual
// screen of its own; each screenshot's name begins with `shots`.
struct FloppyWindow {
  FloppyWindow(const support::ScratchDir& folder, const ImagedFloppy& imaged,
               const std::string& shots)
      : program(xsession::CopyProgram(folder.path())),
        run({program.string(), "--report-idle", "--disk", imaged.archives.string(), "--disk-ro",
             imaged.floppy.string(), "--disk", imaged.blank.string()},
            shots) {}

  // A click at a point of the screen, which the window need not have the focus for, then the
  // program's line that it waits for, and the screenshot.
  void ClickOnScreen(int x, int y, const std::string& line, const std::string& shot) {
    support::OutputOf({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    run.app().WaitFor(line);
    run.Shot(shot);
  }

  const std::filesystem::path program;
  const xsession::VirtualScreen screen;
  xsession::Run run;
};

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
  const ImagedFloppy imaged(folder, 0x5EED4D02, support::SeededTree(24, 3, 4 * kKiB), 1474560);
  const std::filesystem::path& floppy = imaged.floppy;
  const std::filesystem::path& blank = imaged.blank;

  FloppyWindow window(folder, imaged, "floppy-restore");
  xsession::Run& run = window.run;
  // "Восстановить данные", the second of the main tasks.
  run.Click(356, 293, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 1001");
  run.Type("C:\\floppy.svb", "wizard 1001 next", "archive");
  run.Step("Return", "wizard 3011 next", "type");
  run.Step("Return", "wizard 3015", "source-page");
  // The box of the line of the archive's disk, over its volume's row.
  window.ClickOnScreen(244, 297, "wizard 3015 next", "source");
  run.Step("Return", "wizard 3023", "disk-page");
  // The blank disk, the third row of the list, once the list has scrolled to it.
  for (int press = 0; press < 2; ++press) {
    support::OutputOf({"xdotool", "mousemove", "781", "290", "click", "1"});
  }
  run.Shot("scrolled");
  window.ClickOnScreen(400, 283, "wizard 3023 next", "target");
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

// The floppy's volume alone out of that image, ticked by the box of its row, goes as a partition
// into the free room of a blank disk as the script's restore of it as a partition puts it: a
// primary partition at the first track. The disk map of a disk restore's target page, shot before
// and after, shows the floppy as a volume of its disk's size and the blank disk's free room, then
// that partition.
TEST(StelvarinWithAFloppy, ItsVolumeGoesOntoABlankDiskAsThePartitionThatTheScriptMakes) {
  const support::ScratchDir folder;
  const support::FileTree tree = support::SeededTree(25, 3, 4 * kKiB);
  const ImagedFloppy imaged(folder, 0x5EED4D04, tree, 32 << 20);
  const std::filesystem::path& archives = imaged.archives;
  const std::filesystem::path& blank = imaged.blank;

  FloppyWindow window(folder, imaged, "floppy-partition");
  xsession::Run& run = window.run;
  // From the main page, the restore wizard of the archive, up to its source page. Opened again,
  // the wizard has the archive's name already and enables Next once it has looked the name up:
  // until then the page stands without Next, and typing into it would lengthen the name.
  bool named = false;
  const auto to_source_page = [&](const std::string& shots) {
    run.Click(356, 293, "wizard 1 next", shots + "welcome");
    if (named) {
      run.Step("Return", "wizard 1001 next", shots + "archive");
    } else {
      run.Step("Return", "wizard 1001");
      run.Type("C:\\floppy.svb", "wizard 1001 next", shots + "archive");
      named = true;
    }
    run.Step("Return", "wizard 3011 next", shots + "type");
    run.Step("Return", "wizard 3015", shots + "source-page");
  };
  // The disk map of the page that takes a disk restore's target, left without restoring.
  const auto disk_map = [&](const std::string& shot) {
    to_source_page(shot + "-");
    window.ClickOnScreen(244, 297, "wizard 3015 next", shot + "-stand-in");
    run.Step("Return", "wizard 3023", shot);
    run.Step("Escape", "modal none");
  };
  disk_map("map-before");
  to_source_page("");
  // The box of the volume's row, under the line of the archive's disk.
  window.ClickOnScreen(262, 325, "wizard 3015 next", "source");
  run.Step("Return", "wizard 3021");
  // The free room of the blank disk, the fourth row of the place page's list.
  window.ClickOnScreen(400, 363, "wizard 3021 next", "place");
  run.window().Keys({"Return"});
  for (std::string line = run.app().ReadLine(); line != "wizard 10000 next";
       line = run.app().ReadLine()) {
    if (line.starts_with("wizard ") && line.ends_with(" next")) {
      run.Shot(line.substr(7, line.size() - 12));
      run.window().Keys({"Return"});
    }
  }
  run.Shot("summary");
  run.window().Keys({"Return"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_EQ(run.app().ReadLine(), "says Данные восстановлены успешно.");
  run.Shot("closing");
  run.Step("Return", "modal none");
  disk_map("map-after");
  EXPECT_EQ(run.Quit(), 0);

  const std::vector<support::PartitionEntry> table = support::ReadPartitionTable(blank);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].start, 63u);
  EXPECT_TRUE(support::PartitionHolds(blank, table[0], support::VolumeType::kFat16, tree));
  const std::filesystem::path by_script = folder / "by_script.img";
  support::WriteFile(by_script, {});
  std::filesystem::resize_file(by_script, 32 << 20);
  const support::CommandResult plan = support::RunCommand(
      {STELVARIN_SCRIPT, "--disk-ro", archives.string(), "--disk", by_script.string(),
       "plan-restore", "C:\\floppy.svb", "--from", "1:1", "--to", "2"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const std::filesystem::path script = folder / "restore.xml";
  support::WriteFile(script, TextBytes(plan.out));
  ASSERT_EQ(support::RunCommand({STELVARIN_SCRIPT, "--disk-ro", archives.string(), "--disk",
                                 by_script.string(), "run", script.string()})
                .status,
            0);
  EXPECT_EQ(support::ReadPartitionTable(by_script), table);
}

}  // namespace

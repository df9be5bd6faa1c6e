// The sample machine of tools/demo in the program's window, driven by xdotool from the main page as
// a user drives it: a full backup of the disk with files, one more file on each of its partitions,
// an incremental backup into the same archive, its check, and the restore of the newest point onto
// the smaller blank disk. Other people's tools judge the result, as the demo has them judge its
// own.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive_volume.h"
#include "support/child.h"
#include "support/command.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using archive_volume::ArchiveBytes;

// A command of the demo's machine (make_machine, add_files, judge ...) in `folder`.
support::CommandResult OnMachine(const std::filesystem::path& folder, const std::string& command) {
  return support::RunCommand({"bash", "-c",
                              "set -euo pipefail; source \"$0\"; cd \"$1\"; " + command,
                              DEMO_MACHINE, folder.string()});
}

std::string HashOf(const std::filesystem::path& file) {
  return support::OutputOf({"sha256sum", file.string()}).substr(0, 64);
}

struct Point {
  int x = 0;
  int y = 0;
};
// In the window: the box of the second disk's header on the backup's disk page, the box of the
// archive's disk on the restore's source page, the row of the smaller disk on its target page.
constexpr Point kDiskBox{148, 270};
constexpr Point kSourceDiskBox{132, 212};
constexpr Point kSmallerDiskRow{170, 236};

class DemoMachine : public testing::Test {
 protected:
  DemoMachine() {
    const support::CommandResult made = OnMachine(folder_.path(), "make_machine");
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    program_ = xsession::CopyProgram(folder_.path());
  }

  std::filesystem::path Disk(const std::string& name) const { return folder_ / name; }

  // The program on the three disks.
  std::vector<std::string> Program() const {
    return {program_.string(), "--report-idle",
            "--disk",          Disk("archives.img").string(),
            "--disk-ro",       Disk("source.img").string(),
            "--disk",          Disk("smaller.img").string()};
  }

  support::ScratchDir folder_;
  std::filesystem::path program_;
  const xsession::VirtualScreen screen_;
};

constexpr char kBackedUp[] = "Процесс создания архива успешно завершен.";
constexpr char kChecked[] = "Проверка архива выполнена успешно.";
constexpr char kRestored[] = "Данные восстановлены успешно.";

TEST_F(DemoMachine, BacksUpChecksAndRestoresOntoTheSmallerDiskFromTheMainPage) {
  const std::filesystem::path archives = Disk("archives.img");
  const std::filesystem::path source = Disk("source.img");
  const std::filesystem::path smaller = Disk("smaller.img");

  // "Создать архив": my computer, the whole disk of files, the archive, the mode proposed, and a
  // comment the first time. The second run finds the archive of the first offered as the last
  // file chosen, and proposes an incremental backup into it.
  const auto back_up = [&](const std::string& shots, bool first) {
    const std::string before = HashOf(source);
    xsession::Run run(Program(), shots);
    xsession::OpenBackupDisks(run);
    // The box in the header of the second disk.
    run.Click(kDiskBox.x, kDiskBox.y, "wizard 8 next", "disks-ticked");
    // Next; the archive page tells once a run how to extend an archive.
    const std::string tip = run.Box("Return", "tip", first ? "wizard 1001" : "wizard 1001 next");
    EXPECT_THAT(tip, testing::HasSubstr("инкрементный"));
    if (first) run.Type("C:\\demo.svb", "wizard 1001 next", "");
    run.Shot("archive");
    run.Step("Return", "wizard 1005 next", "mode");
    run.Step("Return", "wizard 3003 next", "options");
    run.Step("Return", "wizard 3005 next", "comment");
    if (first) {
      // Letters that the server's keyboard has no keys for, which xdotool types on spare ones.
      run.Type("Демо: весь диск", "", "");
    }
    run.Step("Return", "wizard 10000 next", "summary");
    EXPECT_EQ(run.Box("Return", "done", "modal none"), kBackedUp);
    EXPECT_EQ(run.Quit(), 0);
    EXPECT_EQ(HashOf(source), before) << "the disk backed up was written";
  };

  back_up("demo-full", true);
  const uint64_t full = ArchiveBytes(archives, "DEMO");
  // Every file's bytes went in: 5 MiB of random bytes on each partition do not shrink.
  ASSERT_GT(full, 15u << 20);

  // One more file on each partition between two runs, as the demo adds it.
  const support::CommandResult added =
      OnMachine(folder_.path(), "head -c 1M /dev/urandom >files/later.bin; add_files later.bin");
  ASSERT_EQ(added.status, 0) << added.err;
  back_up("demo-incremental", false);
  // The change went into a volume of its own: more than the new files, less than all again.
  const uint64_t change = ArchiveBytes(archives, "DEMO") - full;
  EXPECT_GT(change, 3u << 20);
  EXPECT_LT(change, full) << "the second backup was not an incremental one";

  const std::string archives_hash = HashOf(archives);
  const std::string source_hash = HashOf(source);
  {
    // "Проверить архив": the archive page offers the file of the backups.
    xsession::Run run(Program(), "demo-check");
    run.Click(303, 382, "wizard 1 next", "welcome");
    run.Step("Return", "wizard 1001 next", "archive");
    run.Step("Return", "wizard 10000 next", "summary");
    EXPECT_EQ(run.Box("Return", "done", "modal none"), kChecked);
    EXPECT_EQ(run.Quit(), 0);
  }
  EXPECT_EQ(HashOf(archives), archives_hash);

  {
    // "Восстановить данные": the archive, its newest point, disks, the archive's one disk onto
    // the smaller blank one.
    xsession::Run run(Program(), "demo-restore");
    run.Click(356, 293, "wizard 1 next", "welcome");
    run.Step("Return", "wizard 1001 next", "archive");
    run.Step("Return", "wizard 3005 next", "points");
    run.Step("Return", "wizard 3011 next", "type");
    run.Step("Return", "wizard 3015", "source");
    run.Click(kSourceDiskBox.x, kSourceDiskBox.y, "wizard 3015 next", "source-ticked");
    run.Step("Return", "wizard 3023", "target");
    run.Click(kSmallerDiskRow.x, kSmallerDiskRow.y, "wizard 3023 next", "target-chosen");
    run.Step("Return", "wizard 3049 next", "another");
    run.Step("Return", "wizard 3055 next", "options");
    run.Step("Return", "wizard 10000 next", "summary");
    EXPECT_THAT(run.Box("Return", "done", "modal none"), testing::HasSubstr(kRestored));
    EXPECT_EQ(run.Quit(), 0);
  }
  EXPECT_EQ(HashOf(archives), archives_hash);
  EXPECT_EQ(HashOf(source), source_hash);

  // sfdisk -V; fsck.fat -n, ntfsfix -n and e2fsck -fn on the partitions; every file read back by
  // mtype, ntfscat and debugfs equal to the one copied onto the source disk.
  const support::CommandResult judged = OnMachine(folder_.path(), "judge smaller.img");
  EXPECT_EQ(judged.status, 0) << judged.out << judged.err;
  EXPECT_THAT(judged.out, testing::HasSubstr("The partition table is sound."));
  for (const char* fs : {"fat32", "ntfs", "ext3"}) {
    EXPECT_THAT(judged.out, testing::HasSubstr(std::string(fs) + " is clean, and its files"));
  }
}

}  // namespace

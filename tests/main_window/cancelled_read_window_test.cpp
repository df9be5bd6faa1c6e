// The built program in a window of a virtual X server, driven by xdotool, on a disk a sector of
// whose file cannot be read: Cancel at the disk's question about it stops the window's backup of
// files there. The next box is the closing one, which says that the run was cancelled and kept no
// archive, and the archives' disk holds none.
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

TEST(StelvarinCancelledAtADiskQuestion, TheBackupOfFilesStopsThereAndKeepsNoArchive) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5201, {{kVolume, support::VolumeType::kFat16, {}}});
  const Bytes report = support::RandomContent(300 * 1024, 21);
  support::MakeDisk(source, 64 << 20, 0x5EED5202,
                    {{kVolume,
                      support::VolumeType::kFat16,
                      {{"DOCS/REPORT.TXT", report}, {"README.TXT", Bytes(3000, 'r')}}}});
  // A sector of REPORT.TXT's bytes, a third of the way in.
  const Bytes image = support::ReadFile(source);
  const auto place = std::ranges::search(image, ConstByteSpan(report).subspan(100 * 1024, 16));
  ASSERT_FALSE(place.empty());
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, (place.begin() - image.begin()) / 512);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "cancelled-read");
  // "Создать архив", then "Мои данные", D: ticked in the tree and Next, on to the summary.
  xsession::OpenBackupFiles(run, "welcome");
  xsession::TickDriveD(run);
  xsession::FilesToItsSummary(run, "C:\\cancelled.svb");

  const std::string closing = xsession::CancelAtTheDiskQuestion(run);
  EXPECT_THAT(closing, testing::StartsWith("says Операция отменена.")) << closing;
  EXPECT_THAT(closing, testing::HasSubstr("Архив не создан: запуск остановлен до записи архива"))
      << closing;
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("REPORT.TXT"))) << closing;
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(run.Quit(), 0);
  bad.Heal();

  const std::string root = support::OutputOf(
      {"mdir", "-a", "-i", archives.string() + "@@" + std::to_string(kVolume.start * 512), "::/"});
  EXPECT_THAT(root, testing::Not(testing::HasSubstr("CANCEL"))) << root;
}

}  // namespace

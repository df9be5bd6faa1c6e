// The built program beside a disk whose chain of logical partitions links back to itself, in a
// window of a virtual X server driven by xdotool: the window says at its start, in one box, what
// is wrong with that disk, and the create-image wizard then lists both disks, the partitions before
// the loop among them, without saying it again.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

TEST(StelvarinBesideALoopedChain, SaysOnceWhatIsWrongAndAWizardListsTheDisk) {
  const support::ScratchDir folder;
  const std::filesystem::path sound = folder / "sound.img";
  support::MakeDisk(sound, 64 << 20, 0x5EED6701,
                    {{{2048, 40960, 0x06}, support::VolumeType::kFat16, {}}});
  const std::filesystem::path looped = folder / "looped.img";
  support::MakeDisk(looped, 32 << 20, 0x5EED6702,
                    {{{2048, 8192, 0x01}, support::VolumeType::kFat12, {}},
                     {{12288, 40000, 0x05}},
                     {{14336, 8192, 0x01}, support::VolumeType::kFat12, {}}});
  // The extended partition's first table links to itself.
  const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  support::WriteFileRange(looped, 12288 * 512 + 446 + 16, self_link);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk-ro", sound.string(), "--disk-ro",
                     looped.string()},
                    "looped-chain");
  // The window opens the computer as soon as it shows, and says what is wrong with the disk.
  run.app().WaitFor("box", std::chrono::minutes(5));
  const std::string says = run.app().ReadLine();
  EXPECT_THAT(says, testing::StartsWith("says Таблицы разделов на этих дисках повреждены."));
  EXPECT_THAT(says, testing::HasSubstr("Диск 2: цепочка логических разделов замкнута на секторе "
                                       "12288: таблица в секторе 12288 ссылается на уже "
                                       "прочитанную таблицу"));
  run.Shot("start-box");
  run.Step("Return", "modal none", "main-page");

  // "Создать архив", the kind of archive, then the disks and partitions: both disks, with no box.
  xsession::OpenBackupDisks(run);
  run.Step("Escape", "modal none", "closed");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace

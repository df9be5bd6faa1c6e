// The built program on a disk whose first partition holds FAT12, in a window of a virtual X server
// driven by xdotool: the create-image wizard's page of disks lists that volume, and the window
// goes on after it.
#include <gmock/gmock.h>

#include <filesystem>

#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

TEST(StelvarinWithAFat12Volume, TheDisksPageListsItAndTheWindowGoesOn) {
  const support::ScratchDir folder;
  const std::filesystem::path disk = folder / "disk.img";
  support::MakeDisk(
      disk, 64 << 20, 0x5EED1201,
      {{{2048, 16384, 0x01}, support::VolumeType::kFat12, {{"a.txt", Bytes(99, 'a')}}},
       {{18432, 40960, 0x06}, support::VolumeType::kFat16, {}}});
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk-ro", disk.string()}, "fat12");
  run.Shot("main-page");
  // "Создать архив" on the main page, then the kind of archive, then the disks and partitions,
  // whose columns name each volume's file system (looked at in the screenshot); none is ticked, so
  // its Next waits.
  xsession::OpenBackupDisks(run);
  run.Step("Escape", "modal none", "closed");
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace

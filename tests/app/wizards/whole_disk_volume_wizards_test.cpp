// The main window and each of its wizards beside a disk that one FAT16 volume fills from its
// sector 0, without a partition table: the window opens without a box, and each wizard, taking
// Enter on each page that comes, ends without writing to either disk, since no wizard takes the
// volume's sectors for room to use.
#include <gmock/gmock.h>

#include "shell_wizard_run.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/volumes.h"

namespace {

using support::VolumeType;

class WholeDiskVolumeWizards : public wizards_test::ShellFixture {
 protected:
  WholeDiskVolumeWizards() {
    machine_.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
    const support::Path whole = machine_.scratch().path() / "whole.img";
    support::MakeVolume(whole, VolumeType::kFat16, 32 * kMiB, support::SeededTree(5, 6, 8 * kKiB));
    machine_.Attach(whole);
    OpenShell(2);
  }
};

TEST_F(WholeDiskVolumeWizards, EveryWizardEndsAndNoDiskIsWritten) {
  window_->startBackgroundOpen();
  window_->awaitBackgroundOpen();
  ui_->RunToIdle();
  EXPECT_EQ(ui_->app()->getModalWindow(), nullptr);
  ui_->Screenshot("whole_disk_volume_window");
  for (const char* verb : wizards_test::kShellWizardVerbs) {
    SCOPED_TRACE(verb);
    const wizards_test::WizardRun run =
        RunWizard(verb, 6, "whole_disk_volume_" + std::string(verb) + "_");
    ExpectEnded(run);
  }
  ExpectDisksUnchanged();
}

}  // namespace

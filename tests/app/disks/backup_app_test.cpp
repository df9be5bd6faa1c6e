/*
 * Checks which operations a backup run lists and how the pending dialog behaves while an archive
 * closes or a commit is cancelled. The fixture sets up a machine with one FAT16 disk and an
 * application whose expected closing time a test can change. Tests drive it by direct calls and
 * da_api values, then let RunToIdle() or Wait() run the interface before they look at the dialog
 * again. The pending steps and the cancel flag live outside the fixture's members, so they are put
 * back at the end.
 */
#include "app/disks/backup_app.h"

#include <gmock/gmock.h>

#include "app/disks/backup_pending_dialog.h"
#include "disks/holders/holder.h"
#include "engine/core/fs_vocabulary.h"
#include "gui/widgets/button.h"
#include "operations/commit/pending_steps.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using support::VolumeType;

// Closing its archives takes a minute.
class SlowClosingApp : public CvBackupApp {
 public:
  using CvBackupApp::CvBackupApp;
  uint32_t closingDuration() override { return duration; }
  // In milliseconds; 0 stands for no expected length.
  uint32_t duration = 60000;
};

class BackupApp : public testing::Test {
 protected:
  BackupApp() {
    da_api_init();
    disk_ = &machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<SlowClosingApp>(ui, options));
        }});
    ui_->Show();
  }
  ~BackupApp() override {
    DaProcessor::ClearPendingSteps();
    // The interface goes before machine_, whose disk the application works on.
    ui_.reset();
  }

  SlowClosingApp& app() { return dynamic_cast<SlowClosingApp&>(*ui_->app()); }
  CvBackupPendingDialog& ShowDialog() {
    EXPECT_TRUE(app().showPendingDialog());
    auto* dialog = dynamic_cast<CvBackupPendingDialog*>(app().pendingDialog());
    EXPECT_TRUE(dialog);
    return *dialog;
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
};

TEST_F(BackupApp, ABackupRunOnlyListsTheBackupOperations) {
  const uint32_t partition = machine_.Partition(0, 1).Id();
  // The values set between tmp = 0 and tmp = 1 describe one pending operation, here a new label
  // for the partition.
  da_api_set(DaId::tmp, 0u);
  da_api_set(DaId::op_mark, "MARK");
  da_api_set(DaId::id, partition);
  da_api_set(DaId::label, da_encode_label(u"NEW", resizer::FsType::kFat16));
  da_api_set(DaId::tmp, 1u);
  EXPECT_TRUE(app().runCommit(true));
  // No backup is marked, so nothing is listed; the label waits for a disk commit.
  EXPECT_TRUE(DaProcessor::PendingSteps().steps().empty());
  // Building the batch with false lists the label, which shows that the backup run left it pending
  // and did not drop it.
  DaProcessor::BuildDaApiBatch(false);
  EXPECT_EQ(DaProcessor::PendingSteps().steps().size(), 1u);
  EXPECT_EQ(disk_->counters().writes, 0u);
  EXPECT_EQ(app().backupCommitHandle(), 0u);
}

TEST_F(BackupApp, ClosingTheArchiveTakesCancelAwayAndMovesTheBarsByTheTimeThatPassed) {
  DaProcessor::PendingSteps() =
      DaProcessor::PendingStepList({{.description = u"Сначала", .weight = 75},
                                    {.description = u"Закрытие архива", .weight = 25}});
  // Two calls put the cursor on the second step, whose weight of 25 is the share that closing adds
  // to the overall bar.
  DaProcessor::PendingSteps().CursorNext();
  DaProcessor::PendingSteps().CursorNext();
  CvBackupPendingDialog& dialog = ShowDialog();
  dialog.setOverallTotal(100);
  // The first step's weight of 75 counts as done, out of the 100 that both weights add up to.
  dialog.setOverallProgress(75);
  app().onDaNotify(DaId::backup_close);
  ui_->RunToIdle();
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  EXPECT_TRUE(dialog.isAnimating());
  EXPECT_EQ(dialog.getTotal(), 60000u);
  ui_->Wait(30000);
  EXPECT_EQ(dialog.getProgress(), 30000u);
  EXPECT_EQ(dialog.getOverallProgress(), 75u + 12);  // 30000 * 25 / 60000, rounded down
  ui_->Screenshot("backup_pending_dialog_closing");
  // Five seconds of pause do not count: the bars go on from where they stood.
  dialog.pauseTiming();
  ui_->Wait(5000);
  EXPECT_EQ(dialog.getProgress(), 30000u);
  dialog.resumeTiming();
  ui_->Wait(10000);
  // 30000 before the pause and 10000 after it; with the pause counted it would be 45000.
  EXPECT_EQ(dialog.getProgress(), 40000u);
  // Past the expected length the bars stay.
  ui_->Wait(40000);
  // 80000 ms have counted by now, yet the bar stands at 59000, short of its total of 60000.
  EXPECT_EQ(dialog.getProgress(), 59000u);
  app().hidePendingDialog();
}

TEST_F(BackupApp, WithoutAnExpectedLengthNothingMovesButCancelStillGoes) {
  app().duration = 0;
  CvBackupPendingDialog& dialog = ShowDialog();
  // Values to recognise afterwards: 4 would change if closing reset or moved the bar.
  dialog.setTotal(10);
  dialog.setProgress(4);
  da_api_set(DaId::cancel_flag, true);
  app().onBackupClosing();
  ui_->RunToIdle();
  EXPECT_FALSE(dialog.isAnimating());
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  EXPECT_EQ(dialog.getProgress(), 4u);
  ui_->Screenshot("backup_pending_dialog_cancelling");
  da_api_set(DaId::cancel_flag, false);
  app().hidePendingDialog();
}

// A confirmed Cancel tells the application that the archive closes: Cancel goes.
TEST_F(BackupApp, AConfirmedCancelStopsTheCommitAndTakesCancelAway) {
  app().duration = 0;
  CvBackupPendingDialog& dialog = ShowDialog();
  ui_->RunToIdle();
  // Enabled at first, so the later check shows that the cancel took the button away.
  EXPECT_TRUE(dialog.cancelButton()->isEnabled());
  dialog.cancelConfirmed();
  ui_->RunToIdle();
  // The cancel has to show in both places, the application's own state and the da_api flag.
  EXPECT_TRUE(app().isCancelled());
  EXPECT_NE(da_api_get(DaId::cancel_flag).As<uint32_t>(), 0u);
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  // Ending the commit turns the cancel into the error code and takes the dialog down, so this test
  // does not hide it itself.
  app().endCommit();
  EXPECT_EQ(app().lastErrorCode(), CvDaApp::kCancelledError);
  EXPECT_EQ(app().pendingDialog(), nullptr);
  da_api_set(DaId::cancel_flag, false);
}

}  // namespace

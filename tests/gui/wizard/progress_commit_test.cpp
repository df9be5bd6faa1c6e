/*
 * Exercises the progress window of a running commit through its handler and on its own. The
 * handler has no dialog until begin, which makes one and leaves it the application's modal window.
 * Update then copies into that dialog only the values named in the state it is given, and end
 * takes the dialog away. The other two tests build the dialog directly, to check what its frame,
 * its Cancel and its banner take from their surroundings.
 */
#include <gmock/gmock.h>

#include "framework/batch/commit_impl.h"
#include "framework/batch/progress_state.h"
#include "gui/desktop/mdi.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/progress_bar.h"
#include "gui/wizard/progress_commit.h"
#include "wizard_ui.h"

namespace {

using Processor::ProgressState;
using wizard_test::WizardUi;

TEST(ProgressCommit, ShowsOneDialogWhileTheCommitRunsAndPassesOnlyWhatTheMaskNames) {
  WizardUi ui;
  ui.Show();
  auto handler = Processor::MakeRef<CvProgressCommit>(ui.app(), nullptr);
  // Nothing happens before the commit begins.
  handler->Update(ProgressState().SetStepTotal(10).SetStepPosition(5));
  EXPECT_EQ(handler->dialog(), nullptr);

  handler->begin();
  CvProgressCommitDialog* dialog = handler->dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui.app()->getModalWindow(), dialog);
  handler->begin();
  EXPECT_EQ(handler->dialog(), dialog);

  // Remembered because the next update names the step's values alone: 200 and 50 must arrive while
  // the overall total stays as it was.
  const uint32_t overall_total = dialog->getOverallTotal();
  handler->Update(ProgressState().SetStepTotal(200).SetStepPosition(50));
  EXPECT_EQ(dialog->getTotal(), 200u);
  EXPECT_EQ(dialog->getProgress(), 50u);
  EXPECT_EQ(dialog->getOverallTotal(), overall_total);
  handler->Update(ProgressState().SetTotal(4).SetPosition(1));
  EXPECT_EQ(dialog->getOverallTotal(), 4u);
  EXPECT_EQ(dialog->getOverallProgress(), 1u);
  ui.RunToIdle();
  ui.Screenshot("wizard_commit_progress");

  handler->end();
  EXPECT_EQ(handler->dialog(), nullptr);
  // The pointer is only compared here, never followed, since the handler has let go of the dialog.
  EXPECT_NE(ui.app()->getModalWindow(), dialog);
  // With no dialog left there is nothing to write to; the update only has to return.
  handler->Update(ProgressState().SetStepPosition(60));
}

// A commit that only remembers that it was cancelled.
class CancelledCommit : public Processor::Implements<Processor::CommitImpl> {};

TEST(ProgressCommit, TheDialogAloneOnTheDesktopHasAWindowMenuAndItsCancelGoesToTheCommit) {
  WizardUi ui;
  ui.Show();
  UiDialogBox wizard(ui.app(), UiString(u"Мастер"));
  // The pass without the wizard comes first, because the wizard stays modal from the second pass
  // until after the loop.
  for (const bool over_wizard : {false, true}) {
    SCOPED_TRACE(over_wizard);
    if (over_wizard) {
      // A wizard runs the commit.
      wizard.create();
      wizard.show(PLACEMENT_SCREEN);
      ui.app()->beginModalFor(&wizard);
    }
    const auto commit = Processor::MakeRef<CancelledCommit>();
    CvProgressCommitDialog dialog(ui.app(), Processor::AutoRef<Processor::Commit>(commit));
    const uint32_t frame = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER;
    EXPECT_EQ(dialog.getDecorations(), over_wizard ? frame : frame | DECOR_MENU | DECOR_MINIMIZE);
    // Cancel is the commit's to carry out: the dialog stays, and its own flag too.
    dialog.cancelConfirmed();
    EXPECT_TRUE(commit->IsCancelled());
    EXPECT_FALSE(dialog.isCancelConfirmed());
  }
  // Undone after the loop, when the second pass's dialog, a local of the loop body, has already
  // ended.
  ui.app()->endModalFor(&wizard, true, true);
  wizard.destroy();
}

TEST(ProgressCommit, TheBannerTakesTheApplicationsGradientColour) {
  WizardUi ui;
  ui.Show();
  CvProgressCommitDialog dialog(ui.app(), nullptr);
  dialog.create();
  ASSERT_TRUE(dialog.bannerColumn());
  EXPECT_EQ(UiColor(dialog.bannerColumn()->getBackColor()),
            *ui.app()->getStandardColor(UiCorvaneApp::COLOR_BANNER_GRADIENT1));
  dialog.destroy();
}

}  // namespace

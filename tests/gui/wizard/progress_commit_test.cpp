#include <gmock/gmock.h>

#include "framework/batch/progress_state.h"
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
  EXPECT_NE(ui.app()->getModalWindow(), dialog);
  handler->Update(ProgressState().SetStepPosition(60));
}

}  // namespace

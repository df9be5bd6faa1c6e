#include <gmock/gmock.h>

#include "gui/widgets/progress_bar.h"
#include "support/ui/test_ui.h"

namespace {

constexpr UiColor kFill = 0xFF0000FF;
constexpr UiColor kTrack = 0xFFFFFFFF;

TEST(ProgressBar, KeepsTheValueWithinTheTotalAndFillsInProportion) {
  support::TestUi ui;
  auto* bar = new UiProgressBar(ui.shell(), nullptr, 0, PROGRESSBAR_HORIZONTAL | FRAME_SUNKEN,
                                {10, 10, 204, 20});
  bar->setFillColor(kFill);
  bar->setTrackColor(kTrack);
  bar->setTotal(100);
  bar->setProgress(150);
  EXPECT_EQ(bar->getProgress(), 100u);
  bar->setProgress(80);
  bar->setTotal(50);
  EXPECT_EQ(bar->getProgress(), 50u);
  bar->setTotal(200);
  bar->setProgress(50);
  ui.Show();
  // A quarter is filled.
  EXPECT_EQ(ui.ColorAt(*bar, {30, 10}), kFill);
  EXPECT_EQ(ui.ColorAt(*bar, {80, 10}), kTrack);
  // The value can also come in the data of a message.
  bar->handle(nullptr, uiSelector(SEL_COMMAND, ID_SETVALUE), uiToData(150));
  EXPECT_EQ(bar->getProgress(), 150u);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*bar, {140, 10}), kFill);
  EXPECT_EQ(ui.ColorAt(*bar, {170, 10}), kTrack);
  // Back to 0, nothing is left of the fill.
  bar->setProgress(0);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*bar, {30, 10}), kTrack);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // A total of 0 counts as done.
  bar->setTotal(0);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*bar, {190, 10}), kFill);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

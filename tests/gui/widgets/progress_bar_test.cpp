/*
 * Judges a progress bar by what it paints as well as by the value it returns. Tests set a value,
 * show the window and read colours back, either at chosen points, where fill and track have
 * colours of their own, or over a whole square when two dials are compared. Once the window is up,
 * a change needs RunToIdle before the screen is read again, so that the repaint has happened.
 */
#include <gmock/gmock.h>

#include "gui/widgets/progress_bar.h"

#include <string>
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
  // Lowering the total cuts the value with it: 80 of 100 becomes 50 of 50.
  bar->setTotal(50);
  EXPECT_EQ(bar->getProgress(), 50u);
  // On a bar 204 wide a total of 200 makes a unit about one pixel, so x = 30 and x = 80 lie well
  // to either side of 50.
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

// The quarters of a dial, clockwise from the top right, as 'F' for filled and '.' for the track.
std::string Quarters(support::TestUi& ui, const UiProgressBar& dial, UiPoint centre, int reach) {
  std::string quarters;
  // Screen y grows downwards, so {1, -1} is the top right. Any third colour yields '?', which
  // matches no expected string.
  for (const UiPoint corner : {UiPoint{1, -1}, UiPoint{1, 1}, UiPoint{-1, 1}, UiPoint{-1, -1}}) {
    const UiColor color =
        ui.ColorAt(dial, {centre.x + corner.x * reach, centre.y + corner.y * reach});
    quarters += color == kFill ? 'F' : color == kTrack ? '.' : '?';
  }
  return quarters;
}

TEST(ProgressBar, ADialFillsClockwiseFromTheTop) {
  support::TestUi ui;
  auto* dial = new UiProgressBar(ui.shell(), nullptr, 0, PROGRESSBAR_DIAL, {10, 10, 62, 62});
  dial->setFillColor(kFill);
  dial->setTrackColor(kTrack);
  EXPECT_EQ(dial->getDefaultWidth(), 60);
  EXPECT_EQ(dial->getDefaultHeight(0), 60);
  ui.Show();
  // A circle of 61 pixels from the corner, its centre at (30, 30).
  const struct {
    uint32_t value;
    const char* quarters;
  } cases[] = {{0, "...."}, {24, "F..."}, {49, "FF.."}, {74, "FFF."}, {99, "FFFF"}};
  for (const auto& [value, quarters] : cases) {
    // The probes lie on the diagonals, at 45 degrees within each quarter. A value of 24 sweeps 86
    // degrees, past the first probe but short of the second at 135.
    dial->setProgress(value);
    ui.RunToIdle();
    EXPECT_EQ(Quarters(ui, *dial, {30, 30}, 12), quarters) << value;
  }
  // Just right of the top the dial fills first; the corners stay in the frame's base colour.
  dial->setProgress(3);
  ui.RunToIdle();
  // A value of 3 sweeps about 11 degrees. This point is 2 right of the centre and 22 above it,
  // some 5 degrees in.
  EXPECT_EQ(ui.ColorAt(*dial, {32, 8}), kFill);
  EXPECT_EQ(ui.ColorAt(*dial, {28, 8}), kTrack);
  EXPECT_EQ(ui.ColorAt(*dial, {1, 1}), UiColor{dial->getBaseColor()});
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("progress_dial");
}

TEST(ProgressBar, ADialShowsItsPercentageOnlyWhenThereIsRoom) {
  for (const int size : {62, 30}) {
    SCOPED_TRACE(size);
    support::TestUi ui;
    auto* plain = new UiProgressBar(ui.shell(), nullptr, 0, PROGRESSBAR_DIAL, {10, 10, size, size});
    auto* with_text = new UiProgressBar(
        ui.shell(), nullptr, 0, PROGRESSBAR_DIAL | PROGRESSBAR_PERCENTAGE, {100, 10, size, size});
    for (UiProgressBar* dial : {plain, with_text}) dial->setProgress(40);
    ui.Show();
    const platform::Picture screen = ui.Capture();
    const UiPoint one = plain->translateToRoot({}), other = with_text->translateToRoot({});
    // Both dials have the same size and value, so only the percentage text can make their pixels
    // differ.
    int differ = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        differ += screen.At(one.x + x, one.y + y) != screen.At(other.x + x, other.y + y);
      }
    }
    if (size == 30) {
      EXPECT_EQ(differ, 0);
    } else {
      EXPECT_GT(differ, 20);
    }
  }
}

TEST(ProgressBar, AnUprightBarFillsFromTheBottom) {
  support::TestUi ui;
  auto* bar = new UiProgressBar(ui.shell(), nullptr, 0, PROGRESSBAR_VERTICAL | FRAME_SUNKEN,
                                {10, 10, 20, 102}, {2, 2, 2, 2});
  bar->setFillColor(kFill);
  bar->setTrackColor(kTrack);
  bar->setProgress(25);
  ui.Show();
  // Thickness, padding of 2 on both sides, and a border of 1 on both sides. The padding counts
  // here, yet the fill below still reaches the border.
  EXPECT_EQ(bar->getDefaultWidth(), 5 + 4 + 2);
  EXPECT_EQ(bar->getDefaultHeight(0), 1 + 4 + 2);
  // 100 pixels inside the border, the lowest 25 filled.
  EXPECT_EQ(ui.ColorAt(*bar, {10, 100}), kFill);
  EXPECT_EQ(ui.ColorAt(*bar, {10, 76}), kFill);
  EXPECT_EQ(ui.ColorAt(*bar, {10, 75}), kTrack);
  EXPECT_EQ(ui.ColorAt(*bar, {10, 1}), kTrack);
}

}  // namespace

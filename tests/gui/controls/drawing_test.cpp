// The pictures that the controls draw, at depth 24, where the screen holds what was drawn.
#include <gmock/gmock.h>

#include "gui/controls/gradient_frame.h"
#include "gui/controls/pie_chart.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "support/ui/test_ui.h"

namespace {

constexpr uint32_t kFixed = LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT;

support::TestUiOptions Themed() {
  support::TestUiOptions options;
  options.parts = {.make_theme = uiMakeDesktopTheme};
  return options;
}

UiColor Between(UiColor from, UiColor to, int i, int n) {
  const auto part = [&](int shift) {
    const int a = (from >> shift) & 0xFF;
    const int b = (to >> shift) & 0xFF;
    return static_cast<UiColor>(a + (b - a) * i / n) << shift;
  };
  return 0xFF000000 | part(0) | part(8) | part(16);
}

// Band i of n begins at width * i / n and has the colour i / n of the way along.
TEST(GradientFrame, FillsBandsFromItsGradientColourToItsBackColour) {
  const struct {
    int width;
    int bands;
  } cases[] = {{20, 20}, {300, 255}, {380, 255}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.width);
    support::TestUi ui(Themed());
    ASSERT_TRUE(ui.app()->isThemed());
    auto* frame = new CvGradientFrame(ui.shell(), kFixed, {0, 0, test.width, 30});
    frame->setBackColor(UiColor{0xFF204060});
    ui.Show();
    const UiColor from = CvGradientFrame::kDefaultGradient;
    const UiColor to = 0xFF204060;
    for (const int band : {0, 1, test.bands / 2, test.bands - 1}) {
      const int x = test.width * band / test.bands;
      EXPECT_EQ(ui.ColorAt(*frame, {x, 15}), Between(from, to, band, test.bands)) << band;
    }
  }
}

TEST(GradientFrame, IsAPlainPackerUnderThePlainTheme) {
  support::TestUi ui;
  auto* frame = new CvGradientFrame(ui.shell(), kFixed, {0, 0, 100, 30});
  frame->setBackColor(UiColor{0xFF204060});
  ui.Show();
  for (const int x : {0, 50, 99}) EXPECT_EQ(ui.ColorAt(*frame, {x, 15}), UiColor{0xFF204060});
}

TEST(PieChart, DarkensASliceOfTheSameColourAsTheOneBefore) {
  support::TestUi ui;
  auto* chart = new CvPieChart(ui.shell());
  const UiColor c = 0xFF6496C8;
  for (int i = 0; i < 3; ++i) chart->addSlice(1000, c);
  chart->addSlice(0, 0xFF00FF00);
  EXPECT_EQ(chart->slices().size(), 3u);
  EXPECT_THAT(chart->drawnColors(), testing::ElementsAre(c, 0xFF5A87B4, c));
  chart->clearSlices();
  chart->addSlice(1000, 0xFF000000);
  EXPECT_THAT(chart->drawnColors(), testing::ElementsAre(0xFF000000));
}

// A quarter turn covers the top face from three to six o'clock, and the rim below it; the rim from
// six to nine o'clock keeps the base colour. The overlay leaves the middle of each part alone.
TEST(PieChart, LaysItsSlicesClockwiseFromThreeOClock) {
  support::TestUi ui;
  auto* chart = new CvPieChart(ui.shell());
  EXPECT_EQ(chart->getDefaultWidth(), 141);
  EXPECT_EQ(chart->getDefaultHeight(0), 78);
  const UiColor slice = 0xFF30A040;
  chart->addSlice(CvPieChart::kFullCircle / 4, slice);
  ui.Show();
  const UiRectangle disc = CvPieChart::kDisc;
  const UiPoint middle{disc.x + disc.w / 2, disc.y + disc.h / 2};
  EXPECT_EQ(ui.ColorAt(*chart, {middle.x + 25, middle.y + 8}), slice);  // between 3 and 6
  EXPECT_EQ(ui.ColorAt(*chart, {middle.x - 25, middle.y + 8}), CvPieChart::kDefaultBase);
  EXPECT_EQ(ui.ColorAt(*chart, {middle.x + 45, middle.y - 8}), CvPieChart::kDefaultBase);
  const int rim = disc.y + disc.h + 4;
  EXPECT_EQ(ui.ColorAt(*chart, {middle.x + 30, rim}), slice);
  EXPECT_EQ(ui.ColorAt(*chart, {middle.x - 30, rim}), CvPieChart::kDefaultBase);
  EXPECT_EQ(ui.ColorAt(*chart, {2, 70}), kUiWhite);
}

}  // namespace

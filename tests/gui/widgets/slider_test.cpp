/*
 * Drives a slider with keys and mouse and checks three things against each other: its value, the
 * messages it sends, and the place of its head and ticks on screen. Input goes through the test
 * window, while a log set as the slider's target keeps the messages for later comparison. Reading
 * the log also empties it of what was read, so each check sees just the messages since the one
 * before. Keyboard tests must give the slider the focus first.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "gui/widgets/slider.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::SizeIs;

// The distance between these two is 2^32 - 1, which does not fit in an int32_t.
constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();

// Returns the values carried by the messages of one type, oldest first, and takes those messages
// out of the log. Two sliders can therefore share a log if it is read between them.
std::vector<intptr_t> Values(support::MessageLog& log, UiMessageType type) {
  std::vector<intptr_t> values;
  for (const UiMessage& message : log.Take({type})) values.push_back(message.integer());
  return values;
}

TEST(Slider, ArrowsOfItsOrientationStepAndStopAtTheEnds) {
  support::TestUi ui;
  support::MessageLog log;
  auto* across = new UiSlider(ui.shell(), &log, 0, SLIDER_HORIZONTAL, {10, 10, 200, 24});
  auto* upright = new UiSlider(ui.shell(), &log, 0, SLIDER_VERTICAL, {250, 10, 24, 200});
  for (UiSlider* slider : {across, upright}) {
    slider->setRange(0, 25);
    slider->setValue(0);
    slider->setIncrement(10);
  }
  ui.Show();
  across->setFocus();
  ui.Press(Key::kRight);
  ui.Press(Key::kRight);
  ui.Press(Key::kRight);
  EXPECT_EQ(across->getValue(), 25);
  ui.Press(Key::kUp);  // not its direction
  EXPECT_EQ(across->getValue(), 25);
  // The third step would reach 30 and is cut to 25, which still counts as a change.
  EXPECT_THAT(Values(log, SEL_CHANGED), ElementsAre(10, 20, 25));
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));

  upright->setFocus();
  ui.Press(Key::kUp);
  ui.Press(Key::kDown);
  ui.Press(Key::kDown);
  EXPECT_EQ(upright->getValue(), 0);
  // The second press down finds the value already at 0, so it sends no message.
  EXPECT_THAT(Values(log, SEL_CHANGED), ElementsAre(10, 0));
  // Upwards the value grows: the top of the travel is the high end.
  EXPECT_LT(upright->headPosFromValue(25), upright->headPosFromValue(0));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Slider, TheWholeIntegerRangeNeitherOverflowsNorWraps) {
  support::TestUi ui;
  support::MessageLog log;
  auto* slider =
      new UiSlider(ui.shell(), &log, 0, SLIDER_HORIZONTAL | SLIDER_TICKS_BOTTOM, {10, 10, 200, 30});
  slider->setRange(kLowest, kHighest);
  // With this increment a single step can leave the range of int32_t. From kHighest - 5, right is
  // cut to kHighest; the three steps left then give 0, -kHighest and, cut again, kLowest, which is
  // just one below -kHighest.
  slider->setIncrement(kHighest);
  slider->setValue(kHighest - 5);
  ui.Show();
  const int lowest = slider->headPosFromValue(kLowest);
  const int highest = slider->headPosFromValue(kHighest);
  EXPECT_GT(highest - lowest, 150);
  EXPECT_NEAR(slider->headPosFromValue(0), (lowest + highest) / 2, 1);
  slider->setFocus();
  ui.Press(Key::kRight);
  EXPECT_EQ(slider->getValue(), kHighest);
  ui.Press(Key::kLeft);
  ui.Press(Key::kLeft);
  ui.Press(Key::kLeft);
  EXPECT_EQ(slider->getValue(), kLowest);
  EXPECT_THAT(Values(log, SEL_CHANGED), ElementsAre(kHighest, 0, -kHighest, kLowest));
  // Ticks a pixel apart make one band.
  slider->setTickDelta(1);
  ui.RunToIdle();
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(Slider, DraggingTheHeadSendsChangesAndOneCommandAtTheEnd) {
  support::TestUi ui;
  support::MessageLog log;
  auto* slider = new UiSlider(ui.shell(), &log, 0, SLIDER_HORIZONTAL, {10, 10, 200, 24});
  slider->setRange(0, 100);
  slider->setValue(0);
  ui.Show();
  // Taken while the value is 0, so it marks the low end of the travel; the middle button check
  // below relies on that.
  const UiRectangle head = slider->headBox();
  ui.MoveTo(*slider, {head.x + head.w / 2, head.y + head.h / 2});
  ui.ButtonDown();
  EXPECT_TRUE(slider->grabbed());
  ui.MoveTo(*slider, {500, head.y});  // far past the end
  EXPECT_EQ(slider->getValue(), 100);
  ui.MoveTo(*slider, {-500, head.y});
  EXPECT_EQ(slider->getValue(), 0);
  ui.MoveTo(*slider, {100, head.y});
  const int32_t middle = slider->getValue();
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 100);
  ui.ButtonUp();
  EXPECT_FALSE(slider->grabbed());
  // The 101 values share fewer than 200 pixels, so the pointer can stop between two of them. After
  // the release the head must stand exactly where its value puts it.
  EXPECT_EQ(slider->getHeadPos(), slider->headPosFromValue(middle));
  const auto types = log.TakeTypes({SEL_CHANGED, SEL_COMMAND});
  ASSERT_THAT(types, testing::Not(SizeIs(0)));
  EXPECT_EQ(types.back(), SEL_COMMAND);
  EXPECT_EQ(std::count(types.begin(), types.end(), SEL_COMMAND), 1);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // The middle button puts the middle of the head under the pointer.
  ui.MoveTo(*slider, {head.x + head.w / 2, head.y});
  // The drag left the slider near its middle, so a value of 0 shows that the head jumped to the
  // pointer.
  ui.ButtonDown(support::MouseButton::kMiddle);
  ui.ButtonUp(support::MouseButton::kMiddle);
  EXPECT_EQ(slider->getValue(), 0);
  EXPECT_THAT(Values(log, SEL_COMMAND), ElementsAre(0));
}

TEST(Slider, ADisabledSliderDrawsNoHeadAndTakesNoInput) {
  support::TestUi ui;
  support::MessageLog log;
  auto* slider = new UiSlider(ui.shell(), &log, 0, SLIDER_HORIZONTAL, {10, 10, 200, 24});
  slider->setRange(0, 100);
  slider->setValue(50);
  ui.Show();
  const UiRectangle head = slider->headBox();
  // The head's bottom-right edge is dark; without a head there is the back colour.
  const UiPoint edge{head.right() - 1, head.bottom() - 1};
  const UiColor drawn = ui.ColorAt(*slider, edge);
  slider->disable();
  // The repaint has to come before the colour is read, or the old head would still be on screen.
  ui.RunToIdle();
  EXPECT_NE(ui.ColorAt(*slider, edge), drawn);
  ui.Click(*slider, {head.x + head.w / 2, head.y + 2});
  slider->setFocus();
  ui.Press(Key::kRight);
  EXPECT_EQ(slider->getValue(), 50);
  EXPECT_THAT(log.Take({SEL_CHANGED, SEL_COMMAND}), SizeIs(0));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// The columns of a row of the slider that are black, the colour of tick marks.
std::vector<int> Marks(support::TestUi& ui, const UiSlider& slider, int row) {
  const platform::Picture screen = ui.Capture();
  // The capture covers the screen, so the row is looked up in root coordinates, but the columns
  // returned count from the slider's left edge.
  const UiPoint start = slider.translateToRoot({0, row});
  std::vector<int> marks;
  for (int x = 0; x < slider.getWidth(); ++x) {
    const GrColor color = GrColors24.toColor(screen.At(start.x + x, start.y));
    // Alpha is forced to opaque so that only the colour itself decides the match.
    if (uiWithAlpha(color, kGrOpaque) == kUiBlack) marks.push_back(x);
  }
  return marks;
}

TEST(Slider, MarksATickUnderTheMiddleOfTheHeadAtEachStep) {
  support::TestUi ui;
  // With a head of 11 and the slot's border of 2, the head travels 200 pixels from x = 2.
  auto* top = new UiSlider(ui.shell(), nullptr, 0, SLIDER_TICKS_TOP, {10, 10, 215, 30});
  auto* bottom = new UiSlider(ui.shell(), nullptr, 0, SLIDER_TICKS_BOTTOM | SLIDER_ARROW_DOWN,
                              {10, 50, 215, 30});
  for (UiSlider* slider : {top, bottom}) {
    slider->setRange(0, 100);
    slider->setIncrement(10);
  }
  bottom->setTickDelta(25);
  ui.Show();
  ASSERT_EQ(top->headPosFromValue(100) - top->headPosFromValue(0), 200);
  std::vector<int> every_ten;
  // The middle of an 11 pixel head is 5 from its left edge, so the marks run from 2 + 5 = 7 to
  // 207. Ten units of 100 over 200 pixels are 20 pixels.
  for (int x = 7; x <= 207; x += 20) every_ten.push_back(x);
  for (const int row : {0, 3}) EXPECT_EQ(Marks(ui, *top, row), every_ten);
  // The tick delta of 25 takes precedence over the increment of 10, giving a mark every 50 pixels.
  // Rows 26 and 29 are the first and last of the band.
  EXPECT_THAT(Marks(ui, *bottom, 26), ElementsAre(7, 57, 107, 157, 207));
  EXPECT_THAT(Marks(ui, *bottom, 29), ElementsAre(7, 57, 107, 157, 207));
  // Between the tick bands lie the slot and the head, whose edges hold no black beside the head.
  for (int x : Marks(ui, *bottom, 25)) EXPECT_TRUE(bottom->headBox().contains({x, 25})) << x;
  EXPECT_EQ(top->getDefaultHeight(0), 11 + 4);
  EXPECT_EQ(bottom->getDefaultHeight(0), 5 + 11 + 6 + 4);

  // An empty range has no marks; more steps than pixels make one band.
  top->setRange(5, 5);
  bottom->setRange(kLowest, kHighest);
  bottom->setIncrement(1);
  // Without a tick delta the increment of 1 spaces the ticks, over four thousand million of them.
  // They fall on the columns 7 to 207, which makes 201.
  bottom->setTickDelta(0);
  ui.RunToIdle();
  EXPECT_THAT(Marks(ui, *top, 1), testing::IsEmpty());
  const std::vector<int> band = Marks(ui, *bottom, 27);
  ASSERT_THAT(band, SizeIs(201));
  EXPECT_EQ(band.front(), 7);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("slider_ticks");
}

}  // namespace

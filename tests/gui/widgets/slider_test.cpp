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

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();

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
  EXPECT_THAT(Values(log, SEL_CHANGED), ElementsAre(10, 20, 25));
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(0));

  upright->setFocus();
  ui.Press(Key::kUp);
  ui.Press(Key::kDown);
  ui.Press(Key::kDown);
  EXPECT_EQ(upright->getValue(), 0);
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
  EXPECT_EQ(slider->getHeadPos(), slider->headPosFromValue(middle));
  const auto types = log.TakeTypes({SEL_CHANGED, SEL_COMMAND});
  ASSERT_THAT(types, testing::Not(SizeIs(0)));
  EXPECT_EQ(types.back(), SEL_COMMAND);
  EXPECT_EQ(std::count(types.begin(), types.end(), SEL_COMMAND), 1);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // The middle button puts the middle of the head under the pointer.
  ui.MoveTo(*slider, {head.x + head.w / 2, head.y});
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
  ui.RunToIdle();
  EXPECT_NE(ui.ColorAt(*slider, edge), drawn);
  ui.Click(*slider, {head.x + head.w / 2, head.y + 2});
  slider->setFocus();
  ui.Press(Key::kRight);
  EXPECT_EQ(slider->getValue(), 50);
  EXPECT_THAT(log.Take({SEL_CHANGED, SEL_COMMAND}), SizeIs(0));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

/*
 * Works a spinner as a user would, with the Up key, typed text and Enter, and checks its value,
 * its text, its arrows and the messages its target hears. Each test gets its spinner from the
 * fixture's Add(), which shows it and puts the focus in its text field, so that the keys pressed
 * later land there. A test then sets the range before the values, since the range decides what a
 * value is clamped to.
 */
#include "gui/controls/spinner.h"

#include <gmock/gmock.h>

#include "gui/lists/text_field.h"
#include "gui/widgets/arrow_button.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;

constexpr uint32_t kFrame = FRAME_SUNKEN | FRAME_THICK;

class Spinner : public testing::Test {
 protected:
  // `Kind` lets a test build a relative of the plain spinner with the same constructor. `options`
  // are added to the common frame, so each spinner here has the same border and the same 150
  // pixels of width.
  template <typename Kind = CvSpinner>
  Kind& Add(uint32_t options = 0) {
    auto* spinner = new Kind(ui.shell(), 12, &log, 7, kFrame | options, {10, 10, 150, 24});
    ui.Show();
    spinner->getField()->setFocus();
    ui.RunToIdle();
    return *spinner;
  }

  // Declared before `ui` and so destroyed after it: the spinners hold the address of this target,
  // and it must outlive them.
  support::MessageLog log;
  support::TestUi ui;
};

// Each step is a hundredth of the value, and at least 1.
TEST_F(Spinner, StepsByAHundredthOfItsValue) {
  CvSpinner& spinner = Add();
  spinner.setRange(0, 10'000'000);
  const struct {
    int64_t value;
    int64_t step;
  } cases[] = {{0, 1}, {99, 1}, {250, 2}, {1'000'000, 10'000}};
  // 250 / 100 drops the remainder and gives 2; 99 / 100 would give 0, so the least step of 1
  // applies. The range ends far above 1'010'000, so no sum is clamped.
  for (const auto& test : cases) {
    spinner.setValue(test.value);
    ui.RunToIdle();
    EXPECT_EQ(spinner.getIncrement(), test.step) << test.value;
    ui.Press(Key::kUp);
    EXPECT_EQ(spinner.getValue(), test.value + test.step) << test.value;
  }
}

TEST_F(Spinner, AtTheTopOfItsRangeItsUpArrowIsDisabledAndUpDoesNothing) {
  CvSpinner& spinner = Add();
  spinner.setRange(0, 500);
  spinner.setValue(500);
  ui.RunToIdle();
  EXPECT_TRUE(spinner.isAtHigh());
  EXPECT_FALSE(spinner.getUpArrow()->hasFlag(FLAG_ENABLED));
  EXPECT_TRUE(spinner.getDownArrow()->hasFlag(FLAG_ENABLED));
  ui.Press(Key::kUp);
  EXPECT_EQ(spinner.getValue(), 500);
  EXPECT_EQ(spinner.getField()->getText(), u"500");
}

// Typed text is read in 64 bits and clamped to the range; an empty one is the range's low end.
TEST_F(Spinner, TypedTextIsClampedToTheRange) {
  CvSpinner& spinner = Add();
  spinner.setRange(-5, int64_t{1} << 40);
  // 5'000'000'000 does not fit in 32 bits, and the row of twenty nines does not fit in 64: it must
  // stop at the top, 2 to the 40th, and not wrap round.
  const struct {
    std::u16string text;
    int64_t value;
  } cases[] = {{u"42", 42},
               {u"5000000000", 5'000'000'000},
               {u"99999999999999999999", int64_t{1} << 40},
               {u"-100", -5},
               {u"", -5}};
  for (const auto& test : cases) {
    spinner.getField()->setText(test.text);
    ui.Press(Key::kEnter);
    EXPECT_EQ(spinner.getValue(), test.value) << UiString(test.text).toUtf8();
  }
  const std::vector<UiMessage> changes = log.Take({SEL_CHANGED});
  ASSERT_FALSE(changes.empty());
  // The target hears the low 32 bits, and reads the rest.
  EXPECT_EQ(static_cast<uint32_t>(changes[1].integer()), static_cast<uint32_t>(5'000'000'000));
}

TEST_F(Spinner, ShowsAndReadsSizesWithTheirUnits) {
  CvSpinner& spinner = Add(SPINNER_SIZE);
  spinner.setRange(0, int64_t{1} << 50);
  spinner.setValue(int64_t{3} << 30);
  ui.RunToIdle();
  EXPECT_EQ(spinner.getField()->getText(), u"3 Гб");
  // A bare number counts in the unit shown; a unit in the text wins.
  spinner.getField()->setText(u"5");
  // The unit shown is still that of 3 << 30, so the bare 5 means 5 << 30, or 5'368'709'120 bytes.
  ui.Press(Key::kEnter);
  EXPECT_EQ(spinner.getValue(), int64_t{5} << 30);
  spinner.getField()->setText(u"512 Мб");
  ui.Press(Key::kEnter);
  EXPECT_EQ(spinner.getValue(), int64_t{512} << 20);
  // Far beyond 64 bits, a typed size stops at the top of the range.
  spinner.getField()->setText(u"1e30 Тб");
  ui.Press(Key::kEnter);
  EXPECT_EQ(spinner.getValue(), int64_t{1} << 50);
}

TEST_F(Spinner, WithoutTextTheArrowsFillIt) {
  CvSpinner& spinner = Add(SPINNER_NO_TEXT);
  // 2 * 2 is the frame, two pixels on either side. The same four pixels come off the given width
  // below: 150 - 4 = 146 for the arrow.
  EXPECT_EQ(spinner.getDefaultWidth(), 2 * 2 + CvBaseSpinner::kArrowRoom);
  EXPECT_FALSE(spinner.getField()->shown());
  EXPECT_EQ(spinner.getUpArrow()->getWidth(), 150 - 4);
}

TEST_F(Spinner, ASizeSpinnerKeepsToZeroUntilItsRangeIsSet) {
  auto& spinner = Add<CvSizeSpinner>(SPINNER_SIZE);
  spinner.setValue(123456);
  EXPECT_EQ(spinner.getValue(), 0);
  EXPECT_EQ(spinner.getMinimum(), CvSizeSpinner::kSmallest);
  // 1 << 20 is 1'048'576, so the 123456 that was turned into 0 above now fits and is kept.
  spinner.setRange(0, 1 << 20);
  spinner.setValue(123456);
  EXPECT_EQ(spinner.getValue(), 123456);
}

}  // namespace

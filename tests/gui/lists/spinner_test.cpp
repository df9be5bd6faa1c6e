/*
 * Drives a spinner through its arrow buttons, keys, typed text and setters, and checks its value,
 * its text and the messages it sends. Each test builds its widget with the fixture's Add, which
 * also shows it and focuses its field, so that simulated keys land there. The widget reports to a
 * message log, and Reports empties that log as it reads it, so each call covers just what happened
 * since the one before.
 */
#include "gui/lists/spinner.h"

#include <gmock/gmock.h>

#include "gui/lists/text_field.h"
#include "gui/widgets/arrow_button.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

class Spinner : public testing::Test {
 protected:
  UiSpinner& Add(uint32_t options = 0) {
    auto* spinner = new UiSpinner(ui.shell(), 6, &log, 1, FRAME_SUNKEN | FRAME_THICK | options,
                                  {10, 10, 100, 24});
    ui.Show();
    spinner->getField()->setFocus();
    ui.RunToIdle();
    return *spinner;
  }

  // The type of each report, with its value.
  std::vector<std::pair<UiMessageType, intptr_t>> Reports() {
    std::vector<std::pair<UiMessageType, intptr_t>> reports;
    // Take removes what it returns. Two calls in a row without input between them would give an
    // empty second list.
    for (const UiMessage& message : log.Take({SEL_CHANGED, SEL_COMMAND})) {
      reports.emplace_back(message.type(), message.integer());
    }
    return reports;
  }

  // Declared before ui and so destroyed after it, since the widgets in ui are given the log's
  // address as their target.
  support::MessageLog log;
  support::TestUi ui;
};

TEST_F(Spinner, StartsAtZeroInItsRange) {
  EXPECT_EQ(Add().getField()->getText(), u"0");
  EXPECT_EQ(Add().getRange(), std::pair(0, 100));
  EXPECT_EQ(Add(SPIN_NO_MIN).getRange(), std::pair(INT32_MIN, 100));
  EXPECT_EQ(Add(SPIN_NO_MIN | SPIN_NO_MAX).getRange(), std::pair(INT32_MIN, INT32_MAX));
}

TEST_F(Spinner, StopsAtTheTopAndDisablesItsUpArrow) {
  UiSpinner& spinner = Add();
  // Setting the value in code sends no report. The two expected below come from the click, 99 to
  // 100, and from the Up key, which is reported although the value stays at 100.
  spinner.setValue(99);
  ui.RunToIdle();
  ui.Click(*spinner.getUpButton());
  ui.Press(Key::kUp);
  EXPECT_THAT(Reports(), ElementsAre(std::pair(SEL_COMMAND, 100), std::pair(SEL_COMMAND, 100)));
  EXPECT_FALSE(spinner.getUpButton()->isEnabled());
  EXPECT_TRUE(spinner.getDownButton()->isEnabled());
  ui.Click(*spinner.getDownButton());
  EXPECT_EQ(spinner.getField()->getText(), u"99");
  EXPECT_TRUE(spinner.getUpButton()->isEnabled());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(Spinner, WrapsRoundWhenCyclic) {
  UiSpinner& spinner = Add(SPIN_CYCLIC);
  spinner.setRange(0, 9);
  spinner.setIncrement(3);
  // The range 0 to 9 holds ten values, so 8 + 3 = 11 wraps to 1, and 1 - 3 = -2 wraps back to 8.
  spinner.setValue(8);
  spinner.increment();
  EXPECT_EQ(spinner.getValue(), 1);
  spinner.decrement();
  EXPECT_EQ(spinner.getValue(), 8);
  // Steps past the ends of 32 bits neither overflow nor wrap.
  spinner.setSpinnerStyle(SPIN_NO_MAX);
  spinner.setIncrement(INT32_MAX);
  // The increment is still INT32_MAX, so a plain 32-bit sum would overflow here. The value has to
  // stop at the limit.
  spinner.setValue(INT32_MAX - 1);
  spinner.increment();
  EXPECT_EQ(spinner.getValue(), INT32_MAX);
  spinner.setSpinnerStyle(SPIN_NO_MIN | SPIN_NO_MAX);
  spinner.setValue(INT32_MIN + 1);
  spinner.decrement();
  EXPECT_EQ(spinner.getValue(), INT32_MIN);
}

TEST_F(Spinner, TypingSetsTheValueWithinTheRange) {
  UiSpinner& spinner = Add();
  spinner.getField()->setText({});
  ui.Type(u"150");
  EXPECT_THAT(Reports(), ElementsAre(std::pair(SEL_CHANGED, 1), std::pair(SEL_CHANGED, 15),
                                     std::pair(SEL_CHANGED, 100)));
  // The value is held at 100 while the text keeps what was typed.
  EXPECT_EQ(spinner.getField()->getText(), u"150");
  ui.Press(Key::kEnter);
  EXPECT_THAT(Reports(), ElementsAre(std::pair(SEL_COMMAND, 100)));

  // Enter left "150" in the field, so the first Backspace gives 15; from a rewritten "100" it
  // would give 10.
  for (int i = 0; i < 2; ++i) ui.Press(Key::kBackspace);
  EXPECT_THAT(Reports(), ElementsAre(std::pair(SEL_CHANGED, 15), std::pair(SEL_CHANGED, 1)));
  // An empty field is no number: nothing is reported and the last value, 1, stays.
  ui.Press(Key::kBackspace);
  EXPECT_THAT(Reports(), IsEmpty());
  EXPECT_EQ(spinner.getValue(), 1);
}

TEST_F(Spinner, WritesLargeValuesThatItCanReadBack) {
  UiSpinner& spinner = Add(SPIN_NO_MAX);
  spinner.setValue(1234567);
  EXPECT_EQ(spinner.getField()->getText(), u"1234567");
  // The caret must stand behind the last digit for the 8 to be appended.
  ui.Press(Key::kEnd);
  ui.Type(u"8");
  EXPECT_THAT(Reports(), ElementsAre(std::pair(SEL_CHANGED, 12345678)));
  ui.Press(Key::kDown);
  EXPECT_EQ(spinner.getField()->getText(), u"12345677");
}

TEST_F(Spinner, ClampsIntoANewRangeAndRefusesAnInvertedOne) {
  UiSpinner& spinner = Add();
  spinner.setValue(5);
  spinner.setRange(10, 20);
  EXPECT_EQ(spinner.getValue(), 10);
  EXPECT_EQ(spinner.getField()->getText(), u"10");
  // A death test runs its statement in a child process, so the spinner in this one keeps its
  // range.
  EXPECT_DEATH(spinner.setRange(5, 4), "UiSpinner::setRange: trying to set negative range");
  EXPECT_DEATH(spinner.setIncrement(0), "UiSpinner::setIncrement: negative or zero increment");
}

TEST_F(Spinner, HalvesTheHeightBetweenItsArrows) {
  UiSpinner& spinner = Add(SPIN_NO_TEXT);
  EXPECT_EQ(spinner.getDefaultWidth(), UiSpinner::kArrowWidth + 2 * spinner.getBorderWidth());
  // Taking both borders from 24 leaves an even number, so the halves fill the inside without a
  // spare pixel.
  const int half = (24 - 2 * spinner.getBorderWidth()) / 2;
  EXPECT_EQ(spinner.getUpButton()->getHeight(), half);
  EXPECT_EQ(spinner.getDownButton()->bounds().bottom(), 24 - spinner.getBorderWidth());
  ui.Screenshot("spinner_arrows");
}

}  // namespace

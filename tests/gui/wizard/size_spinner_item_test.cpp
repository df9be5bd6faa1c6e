/*
 * Checks a wizard page's size spinner, first bound to a variable through its page item and then as
 * a bare control. The value goes from the variable to the spinner on refresh and comes back only
 * through store, which answers whether there was a change to take. The range limits what a step
 * may give, not what is shown at first.
 */
#include "gui/wizard/size_spinner_item.h"

#include <gmock/gmock.h>

#include "gui/controls/spinner.h"
#include "gui/lists/text_field.h"
#include "support/ui/test_ui.h"

namespace {

// A page's item over a variable, with its spinner made in the test's shell.
struct Item {
  // The control has to exist before refresh, which brings the variable's value into it.
  explicit Item(support::TestUi& ui, int64_t value, int64_t minimum, int64_t maximum)
      : variable(value), item(&variable, SPINNER_OWN_RANGE, minimum, maximum) {
    item.createControl(ui.shell(), nullptr, 0);
    ui.Show();
    item.refresh();
  }
  std::string Text() const { return item.spinner()->getField()->getText().toUtf8(); }
  void StepDown() {
    item.spinner()->handle(nullptr, uiSelector(SEL_COMMAND, CvBaseSpinner::ID_DOWN));
  }

  // Declared before the item, which holds its address, so it is made first and outlives the item.
  int64_t variable;
  CvWizardSizeSpinner item;
};

TEST(SizeSpinnerItem, ShowsAValueOutsideItsRangeUntilTheUserStepsWhichClampsIt) {
  support::TestUi ui;
  Item size(ui, 500, 100, 200);
  EXPECT_EQ(size.Text(), "500");
  EXPECT_EQ(size.item.spinner()->getRange(), std::make_pair(int64_t{100}, int64_t{200}));
  // Nothing changed yet: the variable keeps its value, and asking again changes nothing.
  EXPECT_FALSE(size.item.store(&size.variable));
  EXPECT_EQ(size.variable, 500);
  // From 500 one step down gives 200, the top of the range, not a value just below 500.
  size.StepDown();
  ui.RunToIdle();
  EXPECT_EQ(size.Text(), "200");
  // The change is taken once.
  EXPECT_TRUE(size.item.store(&size.variable));
  EXPECT_EQ(size.variable, 200);
  EXPECT_FALSE(size.item.store(&size.variable));
  EXPECT_FALSE(size.item.store(nullptr));
  // Inside the range a step moves by 2 here: 200 becomes 198.
  size.StepDown();
  EXPECT_TRUE(size.item.store(&size.variable));
  EXPECT_EQ(size.variable, 198);
}

TEST(SizeSpinnerItem, AnItemWithoutAVariableShowsItsSpinnersOwnValue) {
  support::TestUi ui;
  CvWizardSizeSpinner item(nullptr, SPINNER_OWN_RANGE, 100, 200);
  item.createControl(ui.shell(), nullptr, 0);
  // The starting 0 lies below the minimum of 100 and is not clamped.
  EXPECT_EQ(item.spinner()->getValue(), 0);
  EXPECT_FALSE(item.store(item.variable()));
}

TEST(SizeSpinner, BuiltOnItsOwnClampsEveryValueToNothingUntilItHasARange) {
  support::TestUi ui;
  auto* spinner = new CvSizeSpinner(ui.shell(), 10, nullptr, 0, 0);
  // Clamped to 0 although the getters below answer bounds that would admit 123456: the clamp does
  // not go by them.
  spinner->setValue(123456);
  EXPECT_EQ(spinner->getValue(), 0);
  // Without a range of its own it answers the built-in bounds.
  EXPECT_EQ(spinner->getMinimum(), 65536);
  EXPECT_EQ(spinner->getMaximum(), 0x7FFFFFFF);
  spinner->setRange(0, 1 << 20);
  spinner->setValue(123456);
  EXPECT_EQ(spinner->getValue(), 123456);
  // With this flag the getters answer what setRange was given, here 4096 and 8192.
  auto* own = new CvSizeSpinner(ui.shell(), 10, nullptr, 0, SPINNER_OWN_RANGE);
  own->setRange(4096, 8192);
  EXPECT_EQ(own->getMinimum(), 4096);
  EXPECT_EQ(own->getMaximum(), 8192);
}

}  // namespace

#include "gui/wizard/wizard_button.h"

#include <gmock/gmock.h>

#include "wizard_ui.h"

namespace {

// While the wizard holds its buttons no request shows; on release each shows the last one.
TEST(WizardButton, AHeldButtonShowsItsLastRequestOnRelease) {
  wizard_test::WizardUi ui;
  const struct {
    const char* name;
    bool enable_while_held;
    bool enabled_after;
  } cases[] = {{"enabled while held", true, true}, {"disabled while held", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* button = new CvWizardButton(ui.shell(), UiString(u"&Далее"));
    ui.Show();
    EXPECT_TRUE(button->isEnabled());  // wanted at construction
    button->lock();
    EXPECT_FALSE(button->isEnabled());
    if (c.enable_while_held) {
      button->enable();
    } else {
      button->disable();
    }
    EXPECT_FALSE(button->isEnabled());
    button->unlock();
    EXPECT_EQ(button->isEnabled(), c.enabled_after);
    delete button;
  }
}

}  // namespace

// The wizards' tests run on the in-memory screen with the product's application; a wizard is shown
// beside the test's shell without a modal loop, and driven by clicks on its buttons.
#pragma once

#include "support/ui/corvane_ui.h"

namespace wizard_test {

using WizardUi = support::CorvaneUi;

}  // namespace wizard_test

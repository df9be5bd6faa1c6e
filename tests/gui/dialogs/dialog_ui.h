// The dialogs' tests run on the in-memory screen with the product's application.
#pragma once

#include "support/ui/corvane_ui.h"

namespace dialogs_test {

inline support::TestUiOptions CorvaneOptions() { return support::CorvaneOptions(true); }
using DialogUi = support::CorvaneUi;

}  // namespace dialogs_test

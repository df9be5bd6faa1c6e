// The wizards' tests run on the in-memory screen with the product's application; a wizard is shown
// beside the test's shell without a modal loop, and driven by clicks on its buttons.
#pragma once

#include <memory>

#include "gui/application/application.h"
#include "gui/base/settings.h"
#include "support/ui/test_ui.h"

namespace wizard_test {

class MemoryRegistry : public UiRegistry {
 public:
  MemoryRegistry() : UiRegistry(u"Test", u"Test") {}
  bool read() override { return true; }
  bool write() override { return true; }
};

inline support::TestUiOptions CorvaneOptions() {
  return {.make_registry = [] { return std::unique_ptr<UiRegistry>(new MemoryRegistry); },
          .make_app =
              [](support::TestUi& ui, const support::TestUiOptions& options) {
                return std::unique_ptr<UiApp>(new support::TestApp<UiCorvaneApp>(ui, options));
              }};
}

class WizardUi : public support::TestUi {
 public:
  WizardUi() : TestUi(CorvaneOptions()) {}
};

}  // namespace wizard_test

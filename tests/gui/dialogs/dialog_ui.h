// The dialogs' tests run on the in-memory screen with the product's application.
#pragma once

#include <functional>

#include "gui/application/application.h"
#include "gui/base/settings.h"
#include "gui/toolkit/window.h"
#include "support/ui/test_ui.h"

namespace dialogs_test {

// Settings only in memory, so that a test starts with none and leaves none.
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

class DialogUi : public support::TestUi {
 public:
  DialogUi() : TestUi(CorvaneOptions()) {}
  UiCorvaneApp& corvane() { return *UiCorvaneApp::of(app()); }
  // The innermost modal window.
  UiWindow* modal() { return app()->getModalWindow(); }
};

}  // namespace dialogs_test

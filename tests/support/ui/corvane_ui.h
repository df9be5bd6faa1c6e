// Tests of the product's windows run on the in-memory screen with the product's application. Only
// test programs that link the application include this.
#pragma once

#include <memory>
#include <utility>

#include "gui/application/application.h"
#include "gui/base/settings.h"
#include "gui/toolkit/window.h"
#include "support/ui/test_ui.h"

namespace support {

// Settings that neither read nor write anything, so that a test starts with none and leaves none.
class MemoryRegistry : public UiRegistry {
 public:
  MemoryRegistry() : UiRegistry(u"Test", u"Test") {}
  bool read() override { return true; }
  bool write() override { return true; }
};

// The product's application; with `memory_only`, its settings are a MemoryRegistry.
inline TestUiOptions CorvaneOptions(bool memory_only = false) {
  TestUiOptions options{.make_app = [](TestUi& ui, const TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new TestApp<UiCorvaneApp>(ui, options));
  }};
  if (memory_only) {
    options.make_registry = [] { return std::unique_ptr<UiRegistry>(new MemoryRegistry); };
  }
  return options;
}

class CorvaneUi : public TestUi {
 public:
  CorvaneUi() : TestUi(CorvaneOptions(true)) {}
  explicit CorvaneUi(TestUiOptions options) : TestUi(std::move(options)) {}
  UiCorvaneApp& corvane() { return *UiCorvaneApp::of(app()); }
  // The innermost modal window.
  UiWindow* modal() { return app()->getModalWindow(); }
};

}  // namespace support

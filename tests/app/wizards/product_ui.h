// The product's application on the in-memory screen, as the wizards' tests open it.
#pragma once

#include <memory>

#include "app/shell/quillon_app.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"

namespace wizards_test {

// The product's application on the screen; with `memory_registry`, its settings live in memory
// and start empty. The screen is the program's desktop with its theme, so that a wizard and each
// box stand in the frame that the program draws them in, title bar and all.
inline support::TestUiOptions ProductUiOptions(bool memory_registry = false) {
  support::TestUiOptions options;
  options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
  if (memory_registry) {
    options.make_registry = [] { return std::unique_ptr<UiRegistry>(new support::MemoryRegistry); };
  }
  options.make_app = [](support::TestUi& ui, const support::TestUiOptions& given) {
    return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, given));
  };
  return options;
}

}  // namespace wizards_test

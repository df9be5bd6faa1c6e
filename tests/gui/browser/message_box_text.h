// The text that a message box shows, as the browsers' tests read it.
#pragma once

#include <string>
#include <vector>

#include "gui/richtext/text_layout.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/window.h"

namespace browser_test {

// The text of the rich-text view under `box`: where there are several, that of the one reached
// last by a walk that takes the last child first.
inline std::string MessageBoxText(UiWindow* box) {
  std::string text;
  std::vector<UiWindow*> pending = {box};
  while (!pending.empty()) {
    UiWindow* window = pending.back();
    pending.pop_back();
    if (auto* view = dynamic_cast<CvTextView*>(window)) {
      text = view->textLayout().wholeText().toUtf8();
    }
    for (UiWindow* child : window->children()) pending.push_back(child);
  }
  return text;
}

}  // namespace browser_test

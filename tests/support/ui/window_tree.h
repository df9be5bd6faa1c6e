// The windows of a class under a window, for tests that look for the widgets that a window made.
#pragma once

#include <vector>

#include "gui/toolkit/window.h"

namespace support {

// Every window of that class under `window`, the window itself first, in the order of the tree.
template <typename Widget>
std::vector<Widget*> AllWindows(UiWindow* window) {
  std::vector<Widget*> found;
  if (!window) return found;
  if (auto* widget = dynamic_cast<Widget*>(window)) found.push_back(widget);
  for (UiWindow* child : window->children()) {
    for (Widget* inner : AllWindows<Widget>(child)) found.push_back(inner);
  }
  return found;
}

}  // namespace support

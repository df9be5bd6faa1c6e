// The sizes that a container allows its children: a child's own when that is fixed, or else the
// uniform one when the container packs so, or else what the child asks for.
#pragma once

#include <algorithm>
#include <climits>
#include <optional>

#include "gui/toolkit/composite.h"

enum class UiSizeQuery { kDefault, kMinimum };

class UiChildWidths {
 public:
  explicit UiChildWidths(const UiComposite& parent, UiSizeQuery query = UiSizeQuery::kDefault)
      : query_(query) {
    if (parent.hasOption(PACK_UNIFORM_WIDTH)) uniform_ = parent.maxChildWidth();
  }

  // Nothing when the child may choose.
  std::optional<int> imposed(const UiWindow& child) const {
    return child.hasOption(LAYOUT_FIX_WIDTH) ? child.getWidth() : uniform_;
  }
  // `limit` cuts only the child's own choice.
  int of(UiWindow& child, int limit = INT_MAX) const {
    if (const std::optional<int> width = imposed(child)) return *width;
    const bool minimum = query_ == UiSizeQuery::kMinimum;
    return std::min(minimum ? child.getMinimumWidth() : child.getDefaultWidth(), limit);
  }
  // What the child adds to its parent's own width.
  int counted(UiWindow& child) const {
    return child.hasOption(LAYOUT_IGNORE_WIDTH) && !imposed(child) ? 0 : of(child);
  }

 private:
  UiSizeQuery query_;
  std::optional<int> uniform_;
};

class UiChildHeights {
 public:
  // The uniform height is measured for `inner_width`.
  UiChildHeights(const UiComposite& parent, int inner_width,
                 UiSizeQuery query = UiSizeQuery::kDefault)
      : query_(query) {
    if (parent.hasOption(PACK_UNIFORM_HEIGHT)) uniform_ = parent.maxChildHeight(inner_width);
  }

  std::optional<int> imposed(const UiWindow& child) const {
    return child.hasOption(LAYOUT_FIX_HEIGHT) ? child.getHeight() : uniform_;
  }
  std::optional<int> uniform() const { return uniform_; }
  int of(UiWindow& child, int width, int limit = INT_MAX) const {
    if (const std::optional<int> height = imposed(child)) return *height;
    const bool minimum = query_ == UiSizeQuery::kMinimum;
    return std::min(minimum ? child.getMinimumHeight(width) : child.getDefaultHeight(width), limit);
  }

 private:
  UiSizeQuery query_;
  std::optional<int> uniform_;
};

// Lets one piece of layout code serve rows and columns: write it for a row, and pass rectangles and
// points through `turn` on the way in and on the way out.
#pragma once

#include "gui/base/geometry.h"
#include "gui/toolkit/options.h"

struct UiAxis {
  bool vertical = false;

  constexpr UiPoint turn(UiPoint point) const {
    return vertical ? UiPoint{point.y, point.x} : point;
  }
  constexpr UiRectangle turn(const UiRectangle& box) const {
    return vertical ? UiRectangle{box.y, box.x, box.h, box.w} : box;
  }

  // The layout hints that concern the direction of the axis.
  constexpr uint32_t farHint() const { return vertical ? LAYOUT_BOTTOM : LAYOUT_RIGHT; }
  constexpr uint32_t centerHint() const { return vertical ? LAYOUT_CENTER_Y : LAYOUT_CENTER_X; }
  constexpr uint32_t fillHint() const { return vertical ? LAYOUT_FILL_Y : LAYOUT_FILL_X; }
  constexpr uint32_t fixedSizeHint() const {
    return vertical ? LAYOUT_FIX_HEIGHT : LAYOUT_FIX_WIDTH;
  }
};

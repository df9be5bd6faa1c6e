#include "gui/widgets/side_packing.h"

#include <algorithm>

#include "gui/widgets/child_sizes.h"

namespace {

uint32_t sideOf(const UiWindow& child) { return child.getOptions() & LAYOUT_SIDE_MASK; }

UiSpan pack(const UiWindow& child, const UiLayoutAxis& axis, int size, int spacing, UiSpan& room) {
  if (child.hasOption(axis.center_hint)) return axis.align(child, size, room);
  const bool at_end = sideOf(child) == LAYOUT_SIDE_RIGHT || sideOf(child) == LAYOUT_SIDE_BOTTOM;
  const UiSpan place{at_end ? room.end() - size : room.start, size};
  if (!at_end) room.start += size + spacing;
  room.size -= size + spacing;
  return place;
}

// From the innermost child outwards: each one either adds to the room or spans it.
int packedExtent(const UiWindow& parent, const UiLayoutAxis& axis, bool sideways, int spacing,
                 const std::function<int(UiWindow&)>& size_of) {
  int packed = 0;
  int fixed = 0;
  for (UiWindow* child = parent.getLast(); child; child = child->getPrev()) {
    if (!child->shown()) continue;
    const int size = size_of(*child);
    if (axis.isFixed(*child)) {
      fixed = std::max(fixed, axis.positionOf(*child) + size);
    } else if (uiPacksSideways(*child) == sideways) {
      packed += size + (child->getNext() ? spacing : 0);
    } else {
      packed = std::max(packed, size);
    }
  }
  return std::max(packed, fixed);
}

}  // namespace

bool uiPacksSideways(const UiWindow& child) {
  return sideOf(child) == LAYOUT_SIDE_LEFT || sideOf(child) == LAYOUT_SIDE_RIGHT;
}

int uiPackedWidth(const UiWindow& parent, int spacing,
                  const std::function<int(UiWindow&)>& width_of) {
  return packedExtent(parent, kUiAxisX, /*sideways=*/true, spacing, width_of);
}

int uiPackedHeight(const UiWindow& parent, int spacing,
                   const std::function<int(UiWindow&)>& height_of) {
  return packedExtent(parent, kUiAxisY, /*sideways=*/false, spacing, height_of);
}

void UiPackingRoom::place(UiWindow& child, int width, int height) {
  if (uiPacksSideways(child)) {
    child.place(uiRectangleOf(pack(child, kUiAxisX, width, spacing_.x, columns_),
                              kUiAxisY.align(child, height, rows_)));
  } else {
    child.place(uiRectangleOf(kUiAxisX.align(child, width, columns_),
                              pack(child, kUiAxisY, height, spacing_.y, rows_)));
  }
}

bool uiMoveFocus(UiComposite& parent, const UiMessage& message, const UiLayoutAxis& axis,
                 int direction) {
  if (!parent.getFocus()) {
    return direction > 0 ? parent.onFocusNext(message) : parent.onFocusPrev(message);
  }
  const auto distance = [&](const UiWindow* child) { return direction * axis.positionOf(*child); };
  for (const UiWindow* from = parent.getFocus();;) {
    UiWindow* nearest = nullptr;
    for (UiWindow* child : parent.shownChildren()) {
      if (distance(child) <= distance(from)) continue;
      if (!nearest || distance(child) < distance(nearest)) nearest = child;
    }
    if (!nearest) return false;
    if (parent.offerFocus(*nearest, message)) return true;
    from = nearest;
  }
}

void uiPackSides(UiComposite& parent, const UiRectangle& cavity, int h_spacing, int v_spacing) {
  const UiChildWidths widths(parent);
  const UiChildHeights heights(parent, cavity.w);
  UiPackingRoom room(cavity, h_spacing, v_spacing);
  for (UiWindow* child : parent.shownChildren()) {
    const bool fills_x = child->hasOption(LAYOUT_FILL_X) && !widths.imposed(*child);
    const bool fills_y = child->hasOption(LAYOUT_FILL_Y) && !heights.imposed(*child);
    const int width = fills_x ? room.width() : widths.of(*child);
    const int height = fills_y ? room.height() : heights.of(*child, width);
    room.place(*child, width, height);
  }
}

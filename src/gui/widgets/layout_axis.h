// The layout hints of one direction, so that layouts can treat both directions alike.
#pragma once

#include "gui/toolkit/window.h"

// A stretch of pixels along an axis.
struct UiSpan {
  int start = 0;
  int size = 0;

  constexpr int end() const { return start + size; }
  constexpr int centered(int part) const { return start + (size - part) / 2; }
};

constexpr UiSpan uiColumns(const UiRectangle& rectangle) { return {rectangle.x, rectangle.w}; }
constexpr UiSpan uiRows(const UiRectangle& rectangle) { return {rectangle.y, rectangle.h}; }
constexpr UiRectangle uiRectangleOf(UiSpan columns, UiSpan rows) {
  return {columns.start, rows.start, columns.size, rows.size};
}

enum class UiAlignment { kStart, kEnd, kCenter, kFixed };

struct UiLayoutAxis {
  uint32_t end_hint;
  uint32_t center_hint;
  uint32_t fixed_size_hint;
  uint32_t fill_hint;
  UiSpan (*spanOf)(const UiRectangle&);

  UiAlignment alignment(const UiWindow& child) const {
    if (child.hasOption(center_hint)) {
      return child.hasOption(end_hint) ? UiAlignment::kFixed : UiAlignment::kCenter;
    }
    return child.hasOption(end_hint) ? UiAlignment::kEnd : UiAlignment::kStart;
  }
  bool isFixed(const UiWindow& child) const { return alignment(child) == UiAlignment::kFixed; }
  bool fills(const UiWindow& child) const {
    return child.hasOption(fill_hint) && !child.hasOption(fixed_size_hint);
  }
  int positionOf(const UiWindow& child) const { return spanOf(child.bounds()).start; }

  // Where the child's hints put it in `room`, if it has that size.
  UiSpan align(const UiWindow& child, int size, UiSpan room) const {
    switch (alignment(child)) {
      case UiAlignment::kFixed:
        return {positionOf(child), size};
      case UiAlignment::kCenter:
        return {room.centered(size), size};
      case UiAlignment::kEnd:
        return {room.end() - size, size};
      case UiAlignment::kStart:
        break;
    }
    return {room.start, size};
  }
};

inline constexpr UiLayoutAxis kUiAxisX{LAYOUT_RIGHT, LAYOUT_CENTER_X, LAYOUT_FIX_WIDTH,
                                       LAYOUT_FILL_X, uiColumns};
inline constexpr UiLayoutAxis kUiAxisY{LAYOUT_BOTTOM, LAYOUT_CENTER_Y, LAYOUT_FIX_HEIGHT,
                                       LAYOUT_FILL_Y, uiRows};

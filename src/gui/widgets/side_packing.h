// Packing children against the sides of a window, as packers and top-level windows do.
#pragma once

#include <functional>

#include "gui/toolkit/composite.h"
#include "gui/widgets/layout_axis.h"

// Whether the child goes to the left or the right side.
bool uiPacksSideways(const UiWindow& child);

// The room that the shown children need, if they have these sizes.
int uiPackedWidth(const UiWindow& parent, int spacing,
                  const std::function<int(UiWindow&)>& width_of);
int uiPackedHeight(const UiWindow& parent, int spacing,
                   const std::function<int(UiWindow&)>& height_of);

// The room that is still free.
class UiPackingRoom {
 public:
  UiPackingRoom(const UiRectangle& room, int h_spacing, int v_spacing)
      : columns_(uiColumns(room)), rows_(uiRows(room)), spacing_{h_spacing, v_spacing} {}

  int width() const { return columns_.size; }
  int height() const { return rows_.size; }
  // Takes the child's place off its side. A fixed or centred child takes nothing.
  void place(UiWindow& child, int width, int height);

 private:
  UiSpan columns_;
  UiSpan rows_;
  UiPoint spacing_;
};

// Places the shown children against the sides of `cavity`, in their order, each taking its
// place off the room that is left; a fill hint takes all of that room, unless the parent
// imposes a uniform size.
void uiPackSides(UiComposite& parent, const UiRectangle& cavity, int h_spacing, int v_spacing);

// To the nearest child in that direction, 1 or -1, which takes it.
bool uiMoveFocus(UiComposite& parent, const UiMessage& message, const UiLayoutAxis& axis,
                 int direction);

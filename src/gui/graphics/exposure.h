// The inside of the window manager: visible regions and the valid region.
#pragma once

#include "gui/graphics/window.h"

// How far a shadow falls, to the right and down.
inline constexpr int kGrShadowOffset = 5;

struct GrVisibility {
  bool own_shadow = false;      // add the window's shadow
  bool under_shadows = false;   // keep what the shadows of other windows fall on
  bool under_children = false;  // keep what the window's children cover
};

// In screen coordinates; empty unless the window and all its ancestors are shown.
GrRegion grVisibleRegion(const GrWindowNode& window, GrVisibility visibility);

void grInvalidateRegion(const GrRegion& region);
// Invalidates every pixel whose look depends on the window.
void grInvalidateWindow(GrWindowNode& window);
// To be called when the window has gained pixels that may still be valid.
void grForgetInvalid(GrWindowNode& window);

// The display driver's calls: after each mode set, at the start and at the end.
void grWmScreenChanged();
void grSetScreenRect();
void grWmShutdown();

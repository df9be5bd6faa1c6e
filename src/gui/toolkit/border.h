// The eight borders that frames, packers, popups and buttons share.
#pragma once

#include <cstdint>

#include "gui/base/color.h"
#include "gui/base/geometry.h"
#include "gui/toolkit/options.h"

class UiApp;
class UiDC;
class UiStream;

struct UiBorderColors {
  // Follows the application's stock colours of these names.
  static UiBorderColors stock(const UiApp& app);

  void save(UiStream& stream) const;
  void load(UiStream& stream);

  UiColorRef base;    // the face, inside double borders
  UiColorRef hilite;  // light edges
  UiColorRef shadow;  // dark edges
  UiColorRef border;  // the darkest edge, and plain lines
};

// Both look only at the FRAME_STYLE_MASK bits of `style`.
constexpr int uiBorderWidth(uint32_t style) {
  if (style & FRAME_THICK) return 2;
  return style & FRAME_LINE ? 1 : 0;
}
// Just inside `rectangle`. The theme is not asked.
void uiDrawBorder(UiDC& dc, const UiRectangle& rectangle, uint32_t style,
                  const UiBorderColors& colors);

// One ring of pixels: the top and left edges, and the others with the two corners between them.
void uiDrawBevel(UiDC& dc, const UiRectangle& rectangle, UiColor top_left, UiColor bottom_right);

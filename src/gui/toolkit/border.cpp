#include "gui/toolkit/border.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"

namespace {

void drawTopLeft(UiDC& dc, const UiRectangle& r, UiColor color) {
  dc.fillRectangle({r.x, r.y, r.w, 1}, color);
  dc.fillRectangle(r.x, r.y, 1, r.h);
}

void drawBottomRight(UiDC& dc, const UiRectangle& r, UiColor color) {
  dc.fillRectangle({r.x, r.bottom() - 1, r.w, 1}, color);
  dc.fillRectangle(r.right() - 1, r.y, 1, r.h);
}

// A ring whose top and left edges have the two corners.
void drawReverseBevel(UiDC& dc, const UiRectangle& r, UiColor top_left, UiColor bottom_right) {
  drawBottomRight(dc, r, bottom_right);
  drawTopLeft(dc, r, top_left);
}

}  // namespace

UiBorderColors UiBorderColors::stock(const UiApp& app) {
  return {app.getBaseColor(), app.getHiliteColor(), app.getShadowColor(), app.getBorderColor()};
}

void UiBorderColors::save(UiStream& stream) const { stream.save(base, hilite, shadow, border); }

void UiBorderColors::load(UiStream& stream) { stream.load(base, hilite, shadow, border); }

void uiDrawBevel(UiDC& dc, const UiRectangle& rectangle, UiColor top_left, UiColor bottom_right) {
  drawTopLeft(dc, rectangle, top_left);
  drawBottomRight(dc, rectangle, bottom_right);
}

void uiDrawBorder(UiDC& dc, const UiRectangle& rectangle, uint32_t style,
                  const UiBorderColors& colors) {
  const auto& [base, hilite, shadow, border] = colors;
  const UiRectangle inner = rectangle.shrunk(1);
  switch (style & FRAME_STYLE_MASK) {
    case FRAME_LINE:
      return uiDrawBevel(dc, rectangle, border, border);
    case FRAME_SUNKEN:
      return uiDrawBevel(dc, rectangle, shadow, hilite);
    case FRAME_RAISED:
      return drawReverseBevel(dc, rectangle, hilite, shadow);
    case FRAME_GROOVE:
      uiDrawBevel(dc, rectangle, shadow, hilite);
      return drawReverseBevel(dc, inner, hilite, shadow);
    case FRAME_RIDGE:
      uiDrawBevel(dc, rectangle, hilite, shadow);
      return uiDrawBevel(dc, inner, shadow, hilite);
    case FRAME_SUNKEN | FRAME_THICK:
      uiDrawBevel(dc, rectangle, shadow, hilite);
      return uiDrawBevel(dc, inner, border, base);
    case FRAME_RAISED | FRAME_THICK:
      uiDrawBevel(dc, rectangle, hilite, border);
      return uiDrawBevel(dc, inner, base, shadow);
  }
}

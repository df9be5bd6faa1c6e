/*
 * Paints the frame around a window and keeps the border's width in step with the style bits.
 * Painting fills the interior first, then drawFrame() offers a groove to the theme and leaves the
 * other styles to drawBorder(). Saving and loading start with UiWindow and must list the same
 * fields in the same order.
 */
#include "gui/widgets/frame.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"

UI_DEFINE_CLASS(UiFrame, UiWindow);

void UiFrame::setFrameStyle(uint32_t style) {
  if (!replaceOptions(FRAME_STYLE_MASK, style)) return;
  // The width is worked out from the options, so they must be replaced first.
  changeLayout(border_, uiBorderWidth(options_));
  updateArea();
}

void UiFrame::drawBackground(UiDC& dc, const UiRectangle& /*rectangle*/) {
  dc.fillRectangle(interior(), back_color_);
  drawFrame(dc, area());
}

void UiFrame::drawFrame(UiDC& dc, const UiRectangle& rectangle) const {
  if (getFrameStyle() == FRAME_GROOVE) return drawGrooveRectangle(dc, rectangle);
  drawBorder(dc, rectangle, getFrameStyle());
}

void UiFrame::drawGrooveRectangle(UiDC& dc, const UiRectangle& rectangle) const {
  // The plain groove is the fallback for a theme that reports it drew nothing.
  if (!getApp()->getTheme()->drawFrame(dc, rectangle)) drawBorder(dc, rectangle, FRAME_GROOVE);
}

void UiFrame::drawFocusRectangle(UiDC& dc, const UiRectangle& rectangle) const {
  dc.setForeground(colors_.border);
  dc.setBackground(back_color_);
  dc.drawFocusRectangle(rectangle);
}

void UiFrame::drawRelief(UiDC& dc, const UiRectangle& rectangle, uint32_t relief,
                         UiColor face) const {
  dc.fillRectangle(rectangle, face);
  drawBorder(dc, rectangle, relief | (options_ & FRAME_THICK));
}

void UiFrame::save(UiStream& stream) const {
  UiWindow::save(stream);
  colors_.save(stream);
  stream.save(padding_, border_);
}

void UiFrame::load(UiStream& stream) {
  UiWindow::load(stream);
  colors_.load(stream);
  stream.load(padding_, border_);
}

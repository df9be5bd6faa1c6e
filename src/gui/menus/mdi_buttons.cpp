#include "gui/menus/mdi_buttons.h"

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "texts/window_menu.h"

namespace {

// In the order of UiMDIButtonKind.
constexpr TextId kButtonTexts[] = {
    texts::window_menu::kCloseButton, texts::window_menu::kMaximizeButton,
    texts::window_menu::kMinimizeButton, texts::window_menu::kRestoreButton};
constexpr UiPadding kButtonPadding{3, 3, 2, 2};

void drawLines(UiDC& dc, UiPoint origin, std::initializer_list<UiSegment> lines) {
  for (const auto [x1, y1, x2, y2] : lines) {
    dc.drawLine(origin.x + x1, origin.y + y1, origin.x + x2, origin.y + y2);
  }
}

void drawTitledBox(UiDC& dc, const UiRectangle& box) {
  dc.fillRectangle(box.x, box.y, box.w, 2);
  dc.drawRectangle(box.x, box.y, box.w, box.h);
}

}  // namespace

UI_DEFINE_CLASS(UiMDIButton, UiButton);
UI_DEFINE_CLASS(UiMDIDeleteButton, UiMDIButton);
UI_DEFINE_CLASS(UiMDIMaximizeButton, UiMDIButton);
UI_DEFINE_CLASS(UiMDIMinimizeButton, UiMDIButton);
UI_DEFINE_CLASS(UiMDIRestoreButton, UiMDIButton);

UiMDIButton::UiMDIButton(UiMDIButtonKind kind, UiComposite* parent, UiObject* target,
                         UiMessageId message, uint32_t options, const UiRectangle& bounds)
    : UiButton(parent, kButtonTexts[kind], nullptr, target, message, options, bounds,
               kButtonPadding),
      kind_(kind) {}

void UiMDIButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawMDIButton(dc, *this, kind_)) drawBackground(dc, rectangle);
}

void UiMDIButton::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  const int shift = getState() == STATE_UP ? 0 : 1;
  dc.fillRectangle(rectangle, back_color_);
  drawBorder(dc, area(), shift ? FRAME_SUNKEN : FRAME_RAISED);
  dc.setForeground(isEnabled() ? text_color_ : colors_.shadow);
  drawGlyph(dc, (width_ - kGlyphSize) / 2 + shift, (height_ - kGlyphSize) / 2 + shift);
}

void UiMDIButton::drawGlyph(UiDC& dc, int x, int y) const {
  switch (kind_) {
    case MDIBUTTON_CLOSE:
      drawLines(dc, {x, y}, {{0, 0, 8, 8}, {1, 0, 8, 7}, {0, 1, 7, 8}});
      return drawLines(dc, {x, y}, {{8, 0, 0, 8}, {8, 1, 1, 8}, {7, 0, 0, 7}});
    case MDIBUTTON_MAXIMIZE:
      return drawTitledBox(dc, {x, y, kGlyphSize, kGlyphSize});
    case MDIBUTTON_MINIMIZE:
      return dc.fillRectangle(x, y + kGlyphSize - 2, kGlyphSize, 2);
    case MDIBUTTON_RESTORE: {
      const UiRectangle front{x, y + 3, 6, 5};
      drawTitledBox(dc, front);
      const UiClipScope behind(dc, UiRegion(area()) - front);
      return drawTitledBox(dc, front.moved({3, -3}));
    }
  }
}

int UiMDIDeleteButton::getDefaultWidth() {
  return getApp()->getTheme()->getMDIButtonWidth(*this).value_or(UiMDIButton::getDefaultWidth());
}

int UiMDIDeleteButton::getDefaultHeight(int width) {
  return getApp()->getTheme()->getMDIButtonHeight(*this).value_or(
      UiMDIButton::getDefaultHeight(width));
}

UI_DEFINE_CLASS(UiMDIWindowButton, UiMenuButton);

UiMDIWindowButton::UiMDIWindowButton(UiComposite* parent, UiObject* target, UiMessageId message,
                                     uint32_t options, const UiRectangle& bounds)
    : UiMenuButton(parent, {}, nullptr, nullptr, options, bounds) {
  setTipText(texts::window_menu::kWindowButton);
  target_ = target;
  message_ = message;
}

UiPoint UiMDIWindowButton::pictureSize() {
  return icon_ ? UiPoint{getIconWidth(), getIconSpaceHeight()} : UiPoint{16, 14};
}

void UiMDIWindowButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawMDIWindowButton(dc, *this)) drawBackground(dc, rectangle);
}

void UiMDIWindowButton::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  drawFrame(dc, area());
  const int shift = getState() ? 1 : 0;
  const UiPoint corner{(width_ - pictureSize().x) / 2 + shift,
                       (height_ - pictureSize().y) / 2 + shift};
  if (icon_) {
    dc.setBackground(back_color_);
    dc.drawIcon(icon_, corner.x, corner.y);
  } else {
    dc.translateOrigin(corner);
    drawWindowPicture(dc);
    dc.translateOrigin(-corner);
  }
}

void UiMDIWindowButton::drawWindowPicture(UiDC& dc) const {
  dc.setForeground(colors_.shadow);
  drawLines(dc, {},
            {{0, 0, 15, 0}, {0, 0, 0, 13}, {0, 12, 14, 12}, {1, 4, 14, 4}, {14, 0, 14, 12}});
  dc.setForeground(colors_.base);
  drawLines(dc, {}, {{1, 1, 13, 1}, {1, 1, 1, 11}});
  dc.setForeground(text_color_);
  drawLines(dc, {}, {{0, 13, 16, 13}, {15, 0, 15, 13}, {2, 2, 14, 2}, {2, 3, 14, 3}});
  dc.fillRectangle({2, 5, 12, 7}, colors_.hilite);
  for (const int x : {8, 10, 12}) dc.drawPoint(x, 3);
}

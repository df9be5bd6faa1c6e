#include "gui/menus/menu_caption.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/dc.h"
#include "gui/widgets/control.h"

UI_DEFINE_CLASS(UiMenuCaption, UiLabel, on<&UiMenuCaption::onUpdate>(SEL_UPDATE));

UiMenuCaption::UiMenuCaption(UiComposite* parent, const UiString& text, UiIcon* icon,
                             uint32_t options)
    : UiLabel(parent, text, icon, options, {}, UiPadding::all(2)),
      selback_color_(getApp()->getSelbackColor()),
      seltext_color_(getApp()->getSelforeColor()) {
  back_color_ = parent->getBackColor();
  font_ = getApp()->getStockFont(STOCK_MENU_FONT);
  if (hasOption(MENU_SINGLE_LINE)) UiLabel::setLabelStyle(LABEL_SINGLE_LINE);
}

void UiMenuCaption::setActive(bool active) {
  setFlag(FLAG_ACTIVE, active);
  setFlag(FLAG_UPDATE, !active);
  updateArea();
}

void UiMenuCaption::takeHighlight() {
  if (UiWindow* current = getParent()->findActiveChild(); current != this) {
    send(current, SEL_ITEM_UNHILITE);
  }
  if (isEnabled()) send(this, SEL_ITEM_HILITE);
}

void UiMenuCaption::placeContents(int width) {
  UiLabel::placeContents(width);
  icon_box_.y = padding_.top;
}

void UiMenuCaption::destroy() {
  marks_.release();
  UiLabel::destroy();
}

UiResult UiMenuCaption::onUpdate(const UiMessage& message) {
  uiUpdateOrWithdraw(*this, message, MENU_AUTOHIDE, MENU_AUTOGRAY);
  return 1;
}

// The text brings its own background, so that it does not flicker.
void UiMenuCaption::drawGroundAndText(UiDC& dc, const UiRectangle& rectangle) {
  const UiColor ground = looksHighlighted() ? selback_color_ : back_color_;
  const bool opaque_text = !isWindowless() && !label_.empty();
  if (!isWindowless()) {
    dc.setForeground(ground);
    dc.fillRegion(opaque_text ? UiRegion(rectangle) - getTextBox() : rectangle);
  }
  dc.setBackground(ground);
  if (hasFlag(FLAG_ENABLED)) {
    dc.setForeground(looksHighlighted() ? seltext_color_ : text_color_);
  } else {
    dc.setForeground(colors_.shadow);
  }
  drawLabelText(dc, rectangle, !opaque_text);
}

void UiMenuCaption::drawMark(UiDC& dc, const UiPngData& picture, int x) {
  enum { kNormal, kHighlighted, kDisabled, kStates };
  const int state = !hasFlag(FLAG_ENABLED) ? kDisabled
                    : looksHighlighted()   ? kHighlighted
                                           : kNormal;
  marks_.center(dc, {x, 0, kMarkSize, height_}, {picture, kStates}, state);
}

void UiMenuCaption::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  drawGroundAndText(dc, rectangle);
  drawLabelIcon(dc, /*shaded=*/isActive());
}

void UiMenuCaption::save(UiStream& stream) const {
  UiLabel::save(stream);
  stream.save(selback_color_, seltext_color_);
}

void UiMenuCaption::load(UiStream& stream) {
  UiLabel::load(stream);
  stream.load(selback_color_, seltext_color_);
}

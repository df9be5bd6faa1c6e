/*
 * Measures and paints one section of a header, taking font, padding, borders and colours from the
 * header passed in. Along the header a section is as long as its stored size; across it the
 * caption and icon decide, so getWidth() and getHeight() swap roles when the header is vertical.
 * draw() keeps one rectangle of free room and cuts each part's width off its left side, so the
 * order of icon, caption and arrow is also the order in which they claim room.
 */
#include "gui/base/stream.h"
#include "gui/lists/header.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/text_fitting.h"

namespace {

constexpr int kSideMargin = 2;
constexpr int kIconGap = 4;
constexpr int kArrowGap = 8;

// As much of the caption as fits: all, a part with an ellipsis, its first character, or nothing.
UiString fitCaption(const UiString& caption, const UiFont& font, int room) {
  if (font.getTextWidth(caption) <= room) return caption;
  const UiString ellipsis = kUiEllipsis;
  const int length = uiCountFitting(caption, font, room - font.getTextWidth(ellipsis) + 1);
  if (length > 0) return caption.left(length) + ellipsis;
  return font.getTextWidth(caption.text(), 1) <= room ? caption.left(1) : UiString();
}

// An engraved triangle in a square, lit from the top left. On the theme's pale pictures the light
// edges would vanish, so there it is a solid one in the shadow colour.
void drawArrow(UiDC& dc, const UiRectangle& box, bool up, const UiBorderColors& colors,
               bool solid) {
  const int left = box.x;
  const int right = box.right() - 1;
  const int middle = box.x + box.w / 2;
  const int apex = up ? box.y : box.bottom() - 1;
  const int base = up ? box.bottom() - 1 : box.y;
  if (solid) {
    dc.setForeground(colors.shadow);
    // The base corners lie one pixel past the last column and, for an arrow pointing up, past the
    // last row: a box of 11 at 0,0 gets 5,0 then 11,11 and 0,11.
    dc.fillPolygon({{middle, apex}, {right + 1, base + (up ? 1 : 0)}, {left, base + (up ? 1 : 0)}});
    return;
  }
  // Engraved edges are dark above and light below, and the base is the lower edge only when the
  // arrow points up.
  dc.setForeground(up ? colors.hilite : colors.shadow);
  dc.drawLine(left, base, right, base);
  dc.setForeground(colors.hilite);
  dc.drawLine(middle, apex, right, base);
  dc.setForeground(colors.shadow);
  dc.drawLine(middle, apex, left, base);
}

}  // namespace

UI_DEFINE_CLASS(UiHeaderItem, UiObject);

int UiHeaderItem::getWidth(const UiHeader& header) const {
  // The constructor and load() take any size, so a negative one is cut to 0 here.
  if (!header.isVertical()) return std::max(size_, 0);
  int content = header.getFont()->getTextWidth(label_);
  if (icon_) content += icon_->getWidth() + (label_.empty() ? 0 : kIconGap);
  return content + 2 * (kSideMargin + header.getBorderWidth());
}

int UiHeaderItem::getHeight(const UiHeader& header) const {
  if (header.isVertical()) return std::max(size_, 0);
  const int content = std::max(label_.empty() ? 0 : header.getFont()->getFontHeight(),
                               icon_ ? icon_->getStateHeight() : 0);
  return content + header.getPadding().vertical() + 2 * header.getBorderWidth();
}

void UiHeaderItem::draw(const UiHeader& header, UiDC& dc, const UiRectangle& box) const {
  const UiClipScope clip(dc, box);
  const UiFont& font = *header.getFont();
  const UiPadding& padding = header.getPadding();
  UiRectangle rest = box.shrunk(header.getBorderWidth())
                         .shrunk({kSideMargin, kSideMargin, padding.top, padding.bottom});
  const auto advance = [&](int pixels) { rest = rest.shrunk({.left = pixels}); };
  const auto centered = [&](int height) { return rest.y + (rest.h - height) / 2; };

  if (icon_ && icon_->getWidth() <= rest.w) {
    dc.drawIcon(icon_, rest.x, centered(icon_->getStateHeight()));
    advance(icon_->getWidth());
  }
  if (!label_.empty() && rest.w > 0) {
    if (icon_) advance(kIconGap);
    const UiString caption = fitCaption(label_, font, rest.w);
    dc.setTextFont(&font);
    dc.setForeground(header.getTextColor());
    dc.drawText(rest.x, centered(font.getFontHeight()) + font.getFontAscent(), caption);
    advance(font.getTextWidth(caption));
  }
  if (arrow_ == UiSortArrow::kNone) return;
  if (icon_ || !label_.empty()) advance(kArrowGap);
  // Setting the lowest bit keeps the side odd, which gives the apex an exact middle column: a font
  // height of 15 leaves 12, made 13.
  const int side = (font.getFontHeight() - 3) | 1;
  if (side < rest.w) {
    drawArrow(dc, {rest.x, centered(side), side, side}, arrow_ == UiSortArrow::kUp,
              header.getBorderColors(), header.isDrawnByTheme());
  }
}

void UiHeaderItem::create() {
  if (icon_) icon_->create();
}

void UiHeaderItem::detach() {
  if (icon_) icon_->detach();
}

// The caller's data pointer is left out, as an address means nothing to whoever reads the stream.
// load() must read the fields in this same order.
void UiHeaderItem::save(UiStream& stream) const { stream.save(label_, icon_, size_, arrow_); }

void UiHeaderItem::load(UiStream& stream) { stream.load(label_, icon_, size_, arrow_); }

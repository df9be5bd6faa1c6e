/*
 * Measures, places, paints and folds one group of an icon list. layout() writes the header, glyph,
 * title and content rectangles in the group's own coordinates; hitPart() and the paint methods
 * read them, so a layout must come first. headerHeight() and getDefaultHeight() work out the same
 * space from fonts and strips without those rectangles, so a margin changed in one place needs its
 * match in the other. Check and collapse states share one word of bits. While a fold is animated,
 * NODE_STATE holds off layout and measuring, and the animation sets the height and moves the
 * children itself.
 */
#include "gui/browser/icon_group.h"

#include <algorithm>

#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "platform/clock.h"
#include "runtime/scheduler/scheduler.h"

UI_DEFINE_CLASS(CvIconGroup, CvBrowserViewGroup);

namespace {

int fontHeight(const UiFont* font) { return font ? font->getFontHeight() : 0; }
int textWidth(const UiFont* font, const UiString& text) {
  return font ? font->getTextWidth(text) : 0;
}

}  // namespace

// Gives null for a group that is not attached yet, and also when its window is some other kind of
// window, so callers test the result before they use it.
CvIconList* CvIconGroup::list() const {
  if (!parent_ && !window_) return nullptr;
  return dynamic_cast<CvIconList*>(window());
}

int CvIconGroup::viewStyle() const {
  CvIconList* owner = list();
  return owner ? owner->viewStyle() : 0;
}

const UiFont* CvIconGroup::styleFont() const {
  CvIconList* owner = list();
  return owner ? owner->currentStyle().font : nullptr;
}

// The first child that contains the point wins. A point over the header or in a gap between items
// gives null; hitPart() is what tells the header's parts apart.
CvTerminal* CvIconGroup::nodeAt(int x, int y) {
  for (CvTerminal* child : children_) {
    if (child->contains(x, y)) return child;
  }
  return nullptr;
}

void CvIconGroup::create() {
  CvBrowserViewGroup::create();
  if (title_font_) title_font_->create();
}

// The children are marked before the base class runs, so that they are laid out again even if
// their own size has not changed.
void CvIconGroup::recalc() {
  for (CvTerminal* child : children_) child->markForLayout();
  CvBrowserViewGroup::recalc();
}

void CvIconGroup::addCellAll(int32_t key) {
  for (CvTerminal* child : children_) {
    if (auto* item = dynamic_cast<CvIconItem*>(child)) item->addCell(key);
  }
}

void CvIconGroup::updateCellAll(int32_t key) {
  for (CvTerminal* child : children_) {
    if (auto* item = dynamic_cast<CvIconItem*>(child)) item->updateCell(key);
  }
}

void CvIconGroup::setTitle(const UiString& text) {
  if (text == title_) return;
  title_ = text;
  if (parent_ || window_) update();
}

void CvIconGroup::setDescription(const UiString& text) {
  if (text == description_) return;
  description_ = text;
  if (parent_ || window_) update();
}

void CvIconGroup::setIcon(UiIcon* icon) {
  if (icon == icon_) return;
  icon_ = icon;
  if (parent_ || window_) update();
}

// The font is stored under the list's present view style, so each style can have its own. A group
// without a list stores it under 0. The map holds a plain pointer and does not own the font.
void CvIconGroup::setStyleFont(UiFont* font) { style_fonts_[viewStyle()] = font; }

// Looks for a font from the most specific to the most general: the one set for this view style,
// the group's own, then the second font of the list's style. A null stored for a style counts as
// none and falls through. The result can still be null, which the measuring helpers take as size
// 0.
const UiFont* CvIconGroup::titleFont() const {
  auto found = style_fonts_.find(viewStyle());
  if (found != style_fonts_.end() && found->second) return found->second;
  if (title_font_) return title_font_;
  CvIconList* owner = list();
  return owner ? owner->currentStyle().secondFont : nullptr;
}

void CvIconGroup::setCheckState(int state) {
  uint32_t bits = state == 0 ? GROUP_UNCHECKED : state == 2 ? GROUP_PARTLY_CHECKED : GROUP_CHECKED;
  // The three check bits exclude one another, so all are cleared before one is set. Going from
  // 0x22 (checked, expanded) to state 2 gives 0x28: the collapse bits stay as they are.
  uint32_t word = (state_ & ~(GROUP_CHECKED | GROUP_UNCHECKED | GROUP_PARTLY_CHECKED)) | bits;
  if (word == state_) return;
  state_ = word;
  if (parent_ || window_) update();
}

// A group with none of the check bits also reads as 2, so hasCheckBox() has to be asked to tell
// "partly checked" from "no check box".
int CvIconGroup::getCheckState() const {
  if (state_ & GROUP_CHECKED) return 1;
  if (state_ & GROUP_UNCHECKED) return 0;
  return 2;
}

void CvIconGroup::setCollapseState(int state, bool animate) {
  uint32_t bits = state == 0   ? uint32_t(GROUP_EXPANDED)
                  : state == 2 ? 0u
                               : uint32_t(GROUP_COLLAPSED);
  uint32_t word = (state_ & ~(GROUP_COLLAPSED | GROUP_EXPANDED)) | bits;
  if (word == state_) return;
  // The height is taken before the state changes, because a collapsing slide starts from it.
  const int before = h_;
  state_ = word;
  if (!parent_ && !window_) return;
  // Sliding needs a created group and a list to redraw; otherwise the new state is shown in one
  // step by a plain repaint and layout.
  if (animate && hasFlag(NODE_CREATED) && list()) {
    animateCollapse(before);
  } else {
    update();
    recalc();
  }
}

void CvIconGroup::animateCollapse(int before) {
  CvIconList* owner = list();
  const bool expanding = !isCollapsed();
  const int hh = headerHeight();
  updateRect(header_);
  owner->update();
  int full = before;
  if (expanding) {
    // The new state is already stored, so this height includes the items. Measuring and layout()
    // must both run before NODE_STATE is set, since after that the first returns the present
    // height and the second does nothing.
    full = getDefaultHeight(w_);
    position(x_, y_, w_, full);
    layout();
    // The children have been placed as in the open group; now they move up by the distance of the
    // slide, so that they come down from behind the header.
    moveChildrenBy(0, hh - full);
  }
  const int distance = full - hh;
  if (distance <= 0) {
    // Nothing to move: the state is set at once.
    recalc();
    return;
  }
  setStateBit(true);
  // The clock of the animation: about 910 units a second.
  auto units = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(platform::Uptime()).count() * 91 /
           100000;
  };
  const int64_t t0 = units();
  if (expanding) position(x_, y_, w_, hh);
  owner->handle(this, uiSelector(SEL_COLLAPSED, 0));
  int64_t previous = -1;
  for (;;) {
    // The slide takes 700 units, about three quarters of a second, whatever its distance. With a
    // header of 30 and a full height of 170 the distance is 140; after 350 units e is 70 and the
    // height is 100 in either direction. The product is made in 64 bits so that it cannot overflow
    // an int.
    const int64_t e = int64_t{distance} * (units() - t0) / 700;
    // No whole pixel has been gained since the last frame, so the loop sleeps for a moment instead
    // of drawing the same picture again.
    if (e == previous) {
      ThreadSleep(1);
      continue;
    }
    previous = e;
    if (e > distance) break;
    const int height = expanding ? hh + static_cast<int>(e) : hh + distance - static_cast<int>(e);
    // Must be worked out before position() changes h_. The children move by the same amount as the
    // bottom edge: down while expanding, up while collapsing.
    const int change = height - h_;
    position(x_, y_, w_, height);
    moveChildrenBy(0, change);
    // The qualified call runs the container window's own recalc() and passes by any override in
    // the list.
    owner->CvContainerWindow::recalc();
    owner->forceRefresh();
    owner->update();
  }
  // The last step may fall short of the end when the clock jumps past it.
  const int end = expanding ? full : hh;
  moveChildrenBy(0, end - h_);
  position(x_, y_, w_, end);
  owner->handle(this, uiSelector(SEL_EXPANDED, 0));
  // Cleared before recalc(), so that the layout which follows measures and places the group in the
  // normal way again.
  setStateBit(false);
  recalc();
}

int CvIconGroup::getCollapseState() const {
  if (state_ & GROUP_COLLAPSED) return 1;
  if (state_ & GROUP_EXPANDED) return 0;
  return 2;
}

int CvIconGroup::hitPart(UiPoint point) const {
  if (!header_.contains(point)) return PART_NONE;
  // The bit is tested along with the rectangle because layout() does not reset check_ or
  // collapse_: after a glyph is gone, its old rectangle is still there.
  if (hasCheckBox() && check_.contains(point)) return PART_CHECK;
  if (hasCollapseButton() && collapse_.contains(point)) return PART_COLLAPSE;
  return PART_HEADER;
}

// A title font of 14 and a description font of 12 give 14 + 12 + 2 + 10 = 38. The check strip
// holds 12 pictures one above the other, so a strip 156 high asks for at least 13 + 8 = 21 before
// the margin of 10. A group with nothing to show in its header takes no height at all.
int CvIconGroup::headerHeight() const {
  int h = 0;
  if (!title_.empty()) h = fontHeight(titleFont());
  if (!description_.empty()) h += fontHeight(styleFont()) + 2;
  CvIconList* owner = list();
  if (hasCheckBox() && owner && owner->checkStrip()) {
    h = std::max(h, owner->checkStrip()->getHeight() / 12 + 8);
  }
  return h == 0 ? 0 : h + 10;
}

int CvIconGroup::itemWidthFor(int width) const {
  CvIconList* owner = list();
  if (!owner) return 0;
  int n = owner->currentStyle().cellsPerRow;
  // Shares the width among n cells, leaving 16 for each gap and 4 more. For a width of 400 and n =
  // 3 this gives (400 - 48 - 4) / 3 = 116, and layout() then fills the row exactly: 20 + 3 * 116 +
  // 2 * 16 = 400.
  if (width > 1 && n != 0) return (width - 16 * n - 4) / n;
  return owner->cellWidth();
}

int CvIconGroup::maxItemWidth() const {
  int widest = 0;
  for (CvTerminal* child : children_) widest = std::max(widest, child->getDefaultWidth());
  return widest;
}

int CvIconGroup::maxItemHeight(int width) const {
  int tallest = 0;
  for (CvTerminal* child : children_) {
    auto* item = dynamic_cast<CvIconItem*>(child);
    tallest = std::max(tallest, item ? item->getDefaultHeight(width) : child->getDefaultHeight());
  }
  return tallest;
}

void CvIconGroup::layout() {
  // During the slide the children are moved by hand, and a layout would put them back in their
  // final places.
  if (hasFlag(NODE_STATE)) return;
  CvIconList* owner = list();
  if (!owner) return;
  const int style = owner->viewStyle();
  const int row_height = owner->cellHeight();
  const UiFont* title_font = titleFont();
  int hh = title_.empty() ? 0 : fontHeight(title_font) + 4;
  header_ = {0, 4, 0, 0};
  title_rect_ = {20, 4, textWidth(title_font, title_), fontHeight(title_font)};
  int content_x = 0;
  if (!title_.empty()) {
    if (UiImage* strip = owner->groupStrip(); strip && hasCollapseButton()) {
      int bh = strip->getHeight() / 3;
      // A glyph taller than the title line makes the header grow, and the title moves down by half
      // the growth to stay centred. With a line of 18 and a glyph of 20 the header becomes 24 and
      // the title drops by 3. The title has to move before hh is overwritten.
      if (hh < bh + 4) {
        title_rect_.y += (bh + 4 - hh) / 2;
        hh = bh + 4;
      }
      collapse_ = {header_.x + 4, header_.y + (hh - bh) / 2, strip->getWidth(), bh};
      title_rect_.x = collapse_.x + strip->getWidth() + 4;
    }
    if (UiImage* strip = owner->checkStrip(); strip && hasCheckBox()) {
      int ch = strip->getHeight() / 12;
      if (hh < ch + 4) {
        title_rect_.y += (ch + 4 - hh) / 2;
        hh = ch + 4;
      }
      check_ = {header_.x + 4, header_.y + (hh - ch - 4) / 2, strip->getWidth(), ch};
      title_rect_.x = check_.x + strip->getWidth() + 8;
      content_x = style == VIEW_STYLE_DETAILS ? 20 : 0;
    }
  }
  if (!description_.empty()) {
    const UiFont* font = styleFont();
    description_rect_ = {content_x, hh + 2, textWidth(font, description_), fontHeight(font)};
    hh = description_rect_.bottom();
  }
  int content_y = 0;
  if (hh != 0) {
    header_.w = std::max(300, title_rect_.right() - header_.x);
    header_.h = hh + 2;
    // For a title font of 14 alone, hh is 18 and the content starts at 28. getDefaultHeight()
    // reaches the same 28 as 14 + 10 from headerHeight() plus 4 for the title.
    content_y = header_.y + hh + 6;
  }
  content_ = {content_x, content_y, w_, h_ - content_y};

  if (style == VIEW_STYLE_LIST) {
    int x = content_x;
    int y = content_y;
    for (CvTerminal* child : children_) {
      if (y > h_) {
        x += owner->cellWidth() + 16;
        y = content_y;
      }
      child->position(x, y, std::min(child->getDefaultWidth(), w_ - x), row_height);
      y += row_height;
    }
  } else if (style == VIEW_STYLE_DETAILS) {
    int y = content_y;
    for (CvTerminal* child : children_) {
      // The indent is taken off the width, so the rows end at the same right edge with or without
      // a check box in the header.
      child->position(content_x, y, owner->cellWidth() - content_x, row_height);
      y += row_height;
    }
  } else if (style == VIEW_STYLE_ICONS || style == VIEW_STYLE_TILES ||
             style == VIEW_STYLE_CATEGORY) {
    int cell_width = itemWidthFor(w_);
    int cell_height = owner->cellHeight();
    int x = 20;
    int y = content_y;
    for (CvTerminal* child : children_) {
      auto* item = dynamic_cast<CvIconItem*>(child);
      // An item that is both focused and selected shows its whole label, which may need more room
      // than the list's cell.
      if (item && item->item() && owner->isFocusItem(*item->item()) &&
          owner->isSelectedItem(*item->item())) {
        cell_height = std::max(cell_height, item->getDefaultHeight(cell_width));
      }
      child->position(x, y, cell_width, cell_height);
      x += cell_width + 16;
      // The test comes after the item is placed, so a row holds at least one cell even when the
      // group is narrower than that.
      if (x + cell_width > w_) {
        x = 20;
        y += cell_height + (style == VIEW_STYLE_CATEGORY ? 0 : 16);
      }
    }
  }
  flags_ &= ~NODE_LAYOUT;
}

int CvIconGroup::getDefaultHeight(int width) {
  // While sliding, the present height is the answer; the full height would make the list jump to
  // the end state.
  if (hasFlag(NODE_STATE)) return h_;
  CvIconList* owner = list();
  int h = headerHeight();
  if (owner && !isCollapsed()) {
    const int count = static_cast<int>(children_.size());
    switch (owner->viewStyle()) {
      case VIEW_STYLE_LIST:
      case VIEW_STYLE_DETAILS:
        h += owner->cellHeight() * count;
        break;
      case VIEW_STYLE_ICONS:
      case VIEW_STYLE_TILES: {
        int per_row = std::max((width - 4) / (owner->cellWidth() + 16), 1);
        // Rounds up to whole rows: 7 items at 3 per row give (7 + 2) / 3 = 3 rows. per_row is kept
        // at 1 or more so that a narrow group does not divide by zero.
        h += (count + per_row - 1) / per_row * (owner->cellHeight() + 16);
        break;
      }
      case VIEW_STYLE_CATEGORY: {
        int cell = itemWidthFor(width);
        int per_row = std::max((width - 4) / (cell + 16), 1);
        // The rows are as tall as the layout makes them: the list's cell, or a taller item.
        h += (count + per_row - 1) / per_row * std::max(maxItemHeight(cell), owner->cellHeight());
        break;
      }
      default:
        break;
    }
    h += 4;
  }
  if (!title_.empty()) h += 4;
  return h;
}

void CvIconGroup::paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) {
  if (!hasFlag(NODE_STATE)) {
    CvBrowserViewGroup::paint(dc, rect, region);
    return;
  }
  // While the animation runs, only the content part shows its items.
  UiRectangle content = content_.moved({x_, y_});
  CvBrowserViewGroup::paint(dc, rect * content, region);
}

void CvIconGroup::paintSelf(UiDC& dc, const UiRectangle& rect) {
  CvIconList* owner = list();
  if (!owner) return;
  if (owner->paintsBackground()) return paintOverBackground(dc, rect);
  if (!title_.empty()) {
    UiRegion header_part = UiRegion(rect) * UiRegion(header_);
    if (!header_part.empty()) {
      // The header paints and fills its own area, and the plain fill below leaves that area out,
      // so no pixel of the header is painted twice.
      UiClipScope scope(dc, header_part);
      bool selected = groupItem() && owner->isSelectedItem(*groupItem());
      paintHeader(dc, rect, selected ? 2 : 0);
    }
    UiClipScope rest(dc, UiRegion(rect) - UiRegion(header_));
    dc.fillRectangle(rect, owner->styleColor(0));
  } else {
    dc.fillRectangle(rect, owner->styleColor(0));
  }
}

// The list's picture shows under the group: where the header meets it, the header is drawn over
// it off the screen.
void CvIconGroup::paintOverBackground(UiDC& dc, const UiRectangle& rect) {
  CvIconList* owner = list();
  const bool selected = groupItem() && owner->isSelectedItem(*groupItem());
  const UiRectangle header_part = title_.empty() ? UiRectangle{} : rect * header_;
  if (!header_part.empty()) {
    const UiPoint at = toWindow({header_part.x, header_part.y});
    const UiRectangle in_window{at.x, at.y, header_part.w, header_part.h};
    // The watermark's rectangle is in window coordinates, so the header part is converted before
    // the two are compared. Where they do not meet, the header can be drawn straight to the
    // screen.
    if ((in_window * owner->watermarkRect()).empty()) {
      UiClipScope scope(dc, UiRegion(header_part));
      paintHeader(dc, rect, selected ? 2 : 0);
    } else {
      UiImage image(owner->getApp(), header_part.w, header_part.h);
      {
        UiPaintDevice off = UiPaintDevice::forDrawable(image);
        off.setForeground(owner->getBackColor());
        off.setBackground(owner->getBackColor());
        // The image stands for header_part. The origin is first set for window coordinates, which
        // fillBackground() is given, and then for the group's own, which paintHeader() uses.
        off.setOrigin({-at.x, -at.y});
        owner->fillBackground(off, in_window);
        off.setOrigin({-header_part.x, -header_part.y});
        off.setClipRegion(UiRegion(header_part));
        paintHeader(off, header_part, selected ? 3 : 1);
      }
      UiClipScope scope(dc, UiRegion(header_part));
      dc.drawImage(&image, header_part.x, header_part.y);
    }
  }
  UiClipScope rest(dc, UiRegion(rect) - UiRegion(header_part));
  paintWindowBackground(dc, rect);
}

void CvIconGroup::paintHeader(UiDC& dc, const UiRectangle& rect, int mode) {
  CvIconList* owner = list();
  const int style = owner->viewStyle();
  const bool selected = mode & 2;
  const bool over_background = mode & 1;
  const bool focus = groupItem() && owner->isFocusItem(*groupItem());
  // Painting goes from front to back: each finished part is taken out of the clip, so the fill at
  // the end covers just what is left and nothing flickers.
  UiRegion remaining = dc.getClipRegion();
  auto leave = [&](const UiRectangle& part) {
    remaining -= UiRegion(part);
    dc.setClipRegion(remaining);
  };
  UiImage* check = owner->checkStrip();
  if (hasCheckBox() && check && !(groupItem() && !owner->isEnabledItem(*groupItem()))) {
    int state = getCheckState();
    // Each check state has a block of 4 rows in the strip, and selection takes the second row of
    // the block: partly checked and selected is 1 + 4 * 2 = row 9.
    int row = (selected ? 1 : 0) + 4 * (state == 1 ? 1 : state == 2 ? 2 : 0);
    dc.drawImage(check_, check, 0, row * check_.h);
    leave(check_);
  }
  if (UiImage* strip = owner->groupStrip(); strip && hasCollapseButton()) {
    dc.setBackground(owner->styleColor(0));
    dc.drawImage(collapse_, strip, 0, (isCollapsed() ? 0 : 1) * collapse_.h);
    leave(collapse_);
  }
  int title_area = header_.h;
  if (!description_.empty()) {
    const UiFont* font = styleFont();
    dc.setTextFont(font);
    dc.setForeground(owner->styleColor(2));
    dc.setBackground(owner->styleColor(0));
    int baseline = description_rect_.y + (font ? font->getFontAscent() : 0);
    if (over_background && !selected) {
      dc.drawText(description_rect_.x, baseline, description_);
    } else {
      dc.drawImageText(description_rect_.x, baseline, description_);
    }
    leave(description_rect_);
    // The rule belongs under the title and above the description. With a header of 34 and a
    // description of 12 the title's area is 20, and the rule is drawn at y = 19.
    title_area = header_.h - description_rect_.h - 2;
  }
  UiColor text = owner->styleColor(2);
  UiColor background = owner->styleColor(0);
  if (selected) {
    text = owner->styleColor(focus ? 5 : 6);
    background = owner->styleColor(owner->hasFocus() ? 3 : 4);
  }
  const UiFont* font = titleFont();
  dc.setTextFont(font);
  dc.setForeground(text);
  dc.setBackground(background);
  int baseline = title_rect_.y + (font ? font->getFontAscent() : 0);
  if (over_background && !selected) {
    dc.drawText(title_rect_.x, baseline, title_);
  } else {
    dc.drawImageText(title_rect_.x, baseline, title_);
  }
  leave(title_rect_);
  if (style != VIEW_STYLE_CATEGORY) {
    // A rule that fades from blue into the background.
    UiColor end = owner->styleColor(0);
    int length = std::min(300, header_.w);
    int y = title_area - 1;
    for (int x = 0; x < length; ++x) {
      // Each point has a colour of its own. With a white background the middle of the rule, x =
      // 150, is red 127, green 127 and blue 200 + 150 * 55 / 300 = 227.
      int red = 0 + x * (int(grRed(end)) - 0) / 300;
      int green = 0 + x * (int(grGreen(end)) - 0) / 300;
      int blue = (200 + x * (int(grBlue(end)) - 200) / 300) % 256;
      dc.setForeground(uiRgb(red, green, blue));
      dc.drawPoint(x, y);
    }
    leave({0, y, 300, 1});
  }
  // With a picture behind the header this step is left out, since the fill would cover the
  // picture. The clip is widened again for the focus rectangle because the title's area has been
  // taken out of it.
  if (mode == 0 || mode == 2) {
    dc.fillRectangle(rect, owner->styleColor(0));
    if (focus) {
      dc.setForeground(text);
      dc.setBackground(background);
      dc.setClipRegion(UiRegion(header_));
      dc.drawFocusRectangle(title_rect_);
    }
  }
}

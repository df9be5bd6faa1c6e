/*
 * Holds the cells of one item in an icon list, one per column key, each with a text renderer, sets
 * of icons and the rectangles they were last placed in. ensureCell() makes cells and picks the
 * renderer; layout() wraps the labels and stores the icon and label rectangles; paint() and
 * drawCell() draw from those, so they rely on a layout having run. The details style uses all the
 * columns, the other styles just the label cell. Fonts, colours, selection and focus are asked of
 * the list each time, so an item without a list measures with no font and paints nothing.
 */
#include "gui/browser/icon_item.h"

#include <algorithm>
#include <optional>

#include "gui/browser/column_header.h"
#include "gui/browser/icon_list.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"

UI_DEFINE_CLASS(CvIconItem, CvBrowserViewItem);

// The list may still hold this item as its hot item, and that pointer must not outlive the item.
// An item without a parent has no list to tell.
CvIconItem::~CvIconItem() {
  if (CvIconList* owner = parent_ ? list() : nullptr) owner->clearHotItemIf(this);
}

CvIconList* CvIconItem::list() const {
  if (!parent_) return nullptr;
  return dynamic_cast<CvIconList*>(window());
}

bool CvIconItem::isChecked() const {
  CvIconList* owner = list();
  return owner && item() && owner->getCheckState(*this) == CvBrowser::CHECK_ON;
}

int CvIconItem::viewStyle() const {
  CvIconList* owner = list();
  return owner ? owner->viewStyle() : 0;
}

int CvIconItem::sizeIndex() const { return CvIconList::iconSizeForStyle(viewStyle()); }

const UiFont* CvIconItem::styleFont() const {
  CvIconList* owner = list();
  return owner ? owner->currentStyle().font : nullptr;
}

// The first set alone decides the room an icon gets; drawCell() draws the other sets over it in
// the same place. The result is null when that set has no icon of the size the view style uses.
UiIcon* CvIconItem::iconOf(const Cell& cell) const {
  if (cell.iconSets.empty()) return nullptr;
  return cell.iconSets.front()[sizeIndex()];
}

// Icons that arrive after this point are created by setCellIcon() instead.
void CvIconItem::create() {
  if (hasFlag(NODE_CREATED)) return;
  for (auto& [key, cell] : cells_) {
    for (auto& set : cell->iconSets) {
      for (UiIcon* icon : set) {
        if (icon) icon->create();
      }
    }
    cell->renderer->createResources();
  }
  CvBrowserViewItem::create();
}

// Finds the cell of a column or makes it, with the renderer chosen by the column's flags and the
// list's rich text flag. A cell of the wrong kind is destroyed and replaced, so a reference or
// pointer to a cell must not be kept across this call.
CvIconItem::Cell& CvIconItem::ensureCell(int32_t key) {
  uint32_t flags = 0;
  CvIconList* owner = list();
  if (owner && owner->header()) {
    int index = owner->header()->columnIndex(key);
    if (index >= 0) flags = owner->header()->column(index).flags;
  }
  if (owner && (owner->listFlags() & CvIconList::LIST_RICH_TEXT)) flags |= kFormatted;
  // Without a list there is nothing to lay rich text out for: the text shows plain.
  if (!owner) flags &= ~kFormatted;
  auto found = cells_.find(key);
  std::unique_ptr<Cell> old;
  if (found != cells_.end()) {
    // A cell stays while its renderer is of the kind the column wants.
    if (found->second->renderer->isFormatted() == bool(flags & kFormatted)) return *found->second;
    old = std::move(found->second);
    cells_.erase(found);
  }
  auto cell = std::make_unique<Cell>();
  // Formatted text goes before progress when a column asks for both. The formatted renderer needs
  // the list, which is known to exist because the flag was cleared without one.
  if (flags & kFormatted) {
    cell->renderer = std::make_unique<CvIconItemFormatted>(owner);
  } else if (flags & kProgress) {
    cell->renderer = std::make_unique<CvIconItemProgress>();
  } else {
    cell->renderer = std::make_unique<CvIconItemTextSimple>();
  }
  // A cell of another kind hands on its text and icons.
  if (old) {
    cell->renderer->setText(old->renderer->getText());
    cell->iconSets = std::move(old->iconSets);
  }
  // The reference is taken before the pointer moves into the map; the cell itself stays where it
  // is on the heap.
  Cell& made = *cell;
  cells_[key] = std::move(cell);
  return made;
}

// Looks up without making anything, unlike ensureCell(): a key with no cell gives null.
const CvIconItem::Cell* CvIconItem::cell(int32_t key) const {
  auto found = cells_.find(key);
  return found == cells_.end() ? nullptr : found->second.get();
}

UiString CvIconItem::getCellText(int32_t key) const {
  const Cell* found = cell(key);
  return found ? found->renderer->getText() : UiString();
}

UiIcon* CvIconItem::cellIcon(int32_t key) const {
  const Cell* found = cell(key);
  return found && !found->iconSets.empty() ? found->iconSets.front()[0] : nullptr;
}

void CvIconItem::addCell(int32_t key) {
  ensureCell(key);
  recalc();
}

void CvIconItem::updateCell(int32_t key) {
  const Cell* found = cell(key);
  // Repaints just the two areas of the last layout, which is enough as long as the cell keeps its
  // place.
  if (!found || !parent_) return;
  updateRect(found->label);
  updateRect(found->icon);
}

void CvIconItem::setCellText(int32_t key, const UiString& text) {
  // A missing cell reads as empty text, so the second test is needed: without it, setting an empty
  // text on a new key would return here and never make the cell.
  if (text == getCellText(key) && cell(key)) return;
  ensureCell(key).renderer->setText(text);
  if (parent_) {
    update();
    recalc();
  }
}

void CvIconItem::setCellIcon(int32_t key, int set_index, UiIcon* icon, int size_index) {
  // A set holds exactly three sizes, so a size index outside 0 to 2 is ignored, as is a negative
  // set index.
  if (set_index < 0 || size_index < 0 || size_index > 2) return;
  Cell& target = ensureCell(key);
  if (icon) {
    if (static_cast<int>(target.iconSets.size()) <= set_index) {
      // Sets skipped over are filled with nulls. Setting index 2 on a cell without icons makes
      // three sets, and as the first is empty, iconOf() gives null and the layout keeps no room
      // for an icon.
      target.iconSets.resize(set_index + 1, {nullptr, nullptr, nullptr});
    }
    target.iconSets[set_index][size_index] = icon;
    if (hasFlag(NODE_CREATED)) icon->create();
  } else if (set_index < static_cast<int>(target.iconSets.size())) {
    // Clearing an icon empties its slot but keeps the set, so the indexes of later sets do not
    // shift.
    target.iconSets[set_index][size_index] = nullptr;
  }
  if (parent_) {
    update();
    recalc();
  }
}

int CvIconItem::naturalCellWidth(int32_t key) {
  if (key == kCheckKey) {
    CvIconList* owner = list();
    UiImage* strip = owner ? owner->checkStrip() : nullptr;
    return (strip ? strip->getWidth() : 0) + 4;
  }
  const Cell* found = cell(key);
  if (!found) return 9;
  // A text 50 wide without an icon gives 59; a column for which the item has no cell still asks
  // for the 9 of the margins.
  int width = 9 + found->renderer->width(styleFont());
  if (UiIcon* icon = iconOf(*found)) width += icon->getStateHeight() + 2;
  return width;
}

// Breaks the text into at most the given number of lines and returns the width it really uses,
// which layoutCell() takes to centre or narrow the label. The renderer keeps the result for later
// calls of lineCount() and height().
int CvIconItem::wrapLabel(Cell& target, int width, int lines, bool ellipsis) {
  return target.renderer->layout(styleFont(), width, lines, ellipsis);
}

int CvIconItem::getDefaultHeight(int width) {
  auto found = cells_.find(kLabelKey);
  if (found == cells_.end()) return 0;
  Cell& label = *found->second;
  int style = viewStyle();
  CvIconList* owner = list();
  // The same width and line count as in layoutCell(), so that the height measured here is that of
  // the label as it will be placed.
  if (style == VIEW_STYLE_ICONS) wrapLabel(label, width - 4, 2, false);
  UiIcon* icon = iconOf(label);
  int icon_height = icon ? icon->getStateHeight() + 4 : 0;
  int a = label.icon.x;
  int b = label.icon.w;
  int bar = 0;
  if (style == VIEW_STYLE_CATEGORY) {
    // Before the first layout the icon's rectangle is all zero, so a left margin of 4 and an icon
    // width of 48 stand in for it. Without them the text would be measured too wide and the item
    // would come out too low.
    if (a == 0) a = 4;
    if (b == 0) b = 48;
    bar = owner ? owner->verticalScrollBarWidth() : 0;
  }
  // In the category style with a width of 200, a scroll bar of 16 and those two values, the text
  // gets 200 - 16 - 4 - 48 - 8 = 124.
  int text_height = label.renderer->heightForWidth(styleFont(), width - bar - a - b - 8) + 4;
  // Here the label stands below the icon and the heights add up: an icon of 32 and a text of 26
  // give 36 + 30 + 2 = 68. In the other styles they stand side by side and the taller one counts.
  if (style == VIEW_STYLE_ICONS) return icon_height + text_height + 2;
  int height = std::max(icon_height, text_height);
  if (owner && owner->hasSelectionImage()) {
    height = std::max(height, owner->selectionImage()->getHeight() + 6);
  }
  return height;
}

void CvIconItem::layout() {
  CvIconList* owner = list();
  if (owner && viewStyle() == VIEW_STYLE_DETAILS) {
    std::vector<int32_t> keys;
    for (const auto& [key, cell] : cells_) keys.push_back(key);
    for (int32_t key : keys) {
      layoutCell(key, {owner->columnOffset(key), 0, owner->columnWidth(key), h_});
    }
  } else {
    // Outside the details style the other cells are not placed, and they keep the rectangles they
    // had.
    layoutCell(kLabelKey, {0, 0, w_, h_});
  }
  flags_ &= ~NODE_LAYOUT;
}

void CvIconItem::layoutCell(int32_t key, const UiRectangle& rect) {
  int style = viewStyle();
  auto found = cells_.find(key);
  if (style == VIEW_STYLE_THUMBNAILS || found == cells_.end()) return;
  Cell& target = *found->second;
  CvIconList* owner = list();
  const UiFont* font = styleFont();
  int font_height = font ? font->getFontHeight() : 0;
  UiIcon* icon = iconOf(target);
  // The old places are kept so that, if anything moves, both the area left and the area taken are
  // repainted.
  UiRectangle old_icon = target.icon;
  UiRectangle old_label = target.label;
  bool focused_and_selected =
      owner && item() && owner->isFocusItem(*item()) && owner->isSelectedItem(*item());

  if (style == VIEW_STYLE_LIST || style == VIEW_STYLE_DETAILS) {
    int x0 = rect.x + 2;
    target.icon = {};
    if (key == kCheckKey) {
      UiImage* strip = owner ? owner->checkStrip() : nullptr;
      if (strip) {
        int state = strip->getHeight() / 12;
        target.icon = {x0, rect.y + (rect.h - state) / 2, strip->getWidth(), state};
        x0 += strip->getWidth() + 2;
      }
    } else if (icon) {
      int state = icon->getStateHeight();
      target.icon = {x0, rect.y + (rect.h - state) / 2, icon->getWidth(), state};
      x0 += icon->getWidth() + 2;
    }
    int y = std::max((rect.h - font_height) / 2, 0);
    int right = rect.x + rect.w - 2;
    // Centring and right alignment use the room after the icon. For a column at 100 of width 80
    // without an icon, the room is 102 to 178, or 76; a text of 50 starts at 115 when centred and
    // at 128 when right aligned. A text wider than the room stays at the left and is cut.
    int w = std::max(right - x0, 0);
    uint32_t flags = 0;
    if (owner && owner->header()) {
      int index = owner->header()->columnIndex(key);
      if (index >= 0) flags = owner->header()->column(index).flags;
    }
    int text_width = target.renderer->width(font);
    if (flags & kCentred) {
      x0 += std::max((w - text_width) / 2, 0);
    } else if (flags & kRightAligned) {
      x0 += std::max(w - text_width, 0);
    }
    w = std::max(right - x0, 0);
    target.label = {x0, rect.y + y, w, font_height};
    // The label is narrowed to the text, so that the selection colour and the focus rectangle hug
    // the words instead of filling the column.
    target.label.w = std::min(wrapLabel(target, w, 1, true), w);
  } else if (style == VIEW_STYLE_ICONS) {
    int bottom = 2;
    target.icon = {};
    if (icon) {
      int state = icon->getStateHeight();
      target.icon = {std::max(rect.x + (rect.w - icon->getWidth()) / 2, 0), rect.y + 2,
                     icon->getWidth(), state};
      bottom = target.icon.bottom() - rect.y;
    }
    int w = rect.w - 4;
    int used = wrapLabel(target, w, 2, false);
    // With a cell 100 wide and a text that uses 60, the room is 96 and the label starts at 2 + 18
    // = 20.
    int x = rect.x + 2 + std::max((w - used) / 2, 0);
    // A long label is held to two lines until the item is both focused and selected; then it opens
    // to its full height, for which the group's layout makes the cell taller.
    int h = target.renderer->lineCount() <= 1 || focused_and_selected
                ? target.renderer->height(font)
                : 2 * font_height;
    target.label = {x, rect.y + bottom + 2, used, h};
  } else {
    target.icon = {};
    int icon_x = rect.x + 2;
    int icon_y = rect.y + 2;
    int icon_w = 0;
    int icon_h = 0;
    if (icon) {
      icon_w = icon->getWidth();
      icon_h = icon->getStateHeight();
      if (rect.h > icon_h) icon_y = rect.y + (rect.h - icon_h) / 2;
    }
    if (owner && owner->hasSelectionImage()) icon_x += 6;
    target.icon = {icon_x, icon_y, icon_w, icon_h};
    int label_x = icon_x + icon_w + 4;
    // Takes off the gap of 4 before the label and a margin of 2 after it. In a cell 200 wide an
    // icon of 48 starts at 2, the label at 54, and its room of 200 - 2 - 48 - 6 = 144 ends at 198.
    int w = rect.w - (icon_x - rect.x) - icon_w - 6;
    int used = wrapLabel(target, std::max(w, 0), 2, false);
    int h =
        style == VIEW_STYLE_CATEGORY || target.renderer->lineCount() <= 1 || focused_and_selected
            ? target.renderer->height(font)
            : 2 * font_height;
    int y = rect.h > h ? rect.y + (rect.h - h) / 2 : rect.y + 2;
    target.label = {label_x, y, used, h};
  }
  // Nothing is repainted when the layout gives the same places as before, which keeps repeated
  // layouts cheap.
  if (parent_ && (old_icon != target.icon || old_label != target.label)) {
    updateRect(old_icon);
    updateRect(old_label);
    updateRect(target.icon);
    updateRect(target.label);
  }
}

UiRectangle CvIconItem::labelRect(int32_t key) {
  const Cell* found = cell(key);
  if (!found) return {};
  const UiFont* font = styleFont();
  int font_height = font ? font->getFontHeight() : 0;
  switch (viewStyle()) {
    case VIEW_STYLE_LIST:
    case VIEW_STYLE_DETAILS: {
      int x = x_ + found->icon.x + found->icon.w + 2;
      int y = std::max((h_ - font_height) / 2, 0);
      return {x, y, w_ - (x - x_) - 2, font_height};
    }
    case VIEW_STYLE_ICONS:
      return {2, found->icon.bottom() + 2, w_ - 4, found->renderer->height(font)};
    case VIEW_STYLE_TILES:
    case VIEW_STYLE_CATEGORY:
      return {found->icon.right() + 4, 2, w_ - found->icon.right() - 6, h_ - 2};
    default:
      // Thumbnails show no label of their own: the label takes the whole item.
      return {0, 0, w_, h_};
  }
}

bool CvIconItem::isLargeStyle(const CvIconList* owner) const {
  if (!owner) owner = list();
  // Relies on the order of the view style values: every style that counts as large must come after
  // the details.
  return owner && owner->viewStyle() > VIEW_STYLE_DETAILS;
}

void CvIconItem::paint(UiDC& given, const UiRectangle& rect, UiRegion& /*region*/) {
  CvIconList* owner = list();
  if (!owner || !item()) return;
  const bool selected = owner->isSelectedItem(*item());
  const int style = owner->viewStyle();
  UiColor background = owner->styleColor(0);
  bool use_image = false;
  if (style == VIEW_STYLE_DETAILS && selected) {
    use_image = owner->hasSelectionImage();
    background = owner->styleColor(owner->hasFocus() ? 3 : 4);
  } else if (style == VIEW_STYLE_CATEGORY) {
    // The selection picture follows the hot item only while the list is without the focus; the
    // focus item shows it in either case.
    use_image = owner->hasSelectionImage() &&
                ((owner->hotItem() == this && !owner->hasFocus()) || owner->isFocusItem(*item()));
  }
  // A selected row of the details has a background of its own, over any picture of the window.
  const bool own_background =
      owner->paintsBackground() && !(style == VIEW_STYLE_DETAILS && selected);
  UiRegion remaining = given.getClipRegion();

  // Draws the item in one of three modes: 0 straight to the target, filling what the cells leave
  // free; 1 over the window's background; 2 over the selection picture. In 1 and 2 the backdrop is
  // already there, so nothing may be filled over it.
  auto draw = [&](UiDC& dc, int mode) {
    if (style == VIEW_STYLE_DETAILS) {
      int check_width = owner->columnWidth(kCheckKey);
      if (check_width > 0) {
        UiRectangle box{owner->columnOffset(kCheckKey), rect.y, check_width, rect.h};
        dc.setClipRegion(remaining * UiRegion(box));
        drawCell(dc, kCheckKey, box, mode);
        // Each column is taken out of the clip once drawn, so the fill after the loop reaches just
        // the part of the row that no column covers.
        remaining -= UiRegion(box);
      }
      for (const auto& [key, cell] : cells_) {
        if (key == kCheckKey) continue;
        UiRectangle box{owner->columnOffset(key), rect.y, owner->columnWidth(key), rect.h};
        if (box.w == 0 || box.h == 0) continue;
        dc.setClipRegion(remaining * UiRegion(box));
        drawCell(dc, key, box, mode);
        remaining -= UiRegion(box);
      }
      if (mode == 0 && !own_background) {
        dc.setForeground(background);
        dc.setClipRegion(remaining);
        dc.fillRectangle(rect);
      } else if (mode == 0 && !remaining.empty()) {
        dc.setClipRegion(remaining);
        dc.setForeground(background);
        dc.setBackground(background);
        paintWindowBackground(dc, rect);
      }
    } else {
      remaining *= UiRegion(rect);
      dc.setClipRegion(remaining);
      drawCell(dc, kLabelKey, rect, mode);
    }
    if (style == VIEW_STYLE_DETAILS && owner->isFocusItem(*item()) &&
        !(owner->getOptions() & CvBrowserView::VIEW_BROWSE_ONLY)) {
      // The clip is set back to the whole item, because by now the columns have been cut out of it
      // and the frame runs across them.
      dc.setClipRegion(UiRegion(UiRectangle{0, 0, w_, h_}));
      dc.setBackground(owner->styleColor(0));
      dc.setForeground(owner->styleColor(1));
      dc.drawFocusRectangle({0, 0, w_, h_});
    }
  };

  // An empty area takes the direct way, so that no image of zero size is made below.
  if (rect.w <= 0 || rect.h <= 0) return draw(given, 0);
  // The window's picture under the item, where the item meets it: the cells go over it.
  bool under_picture = false;
  if (!use_image && own_background) {
    const UiPoint at = toWindow({rect.x, rect.y});
    under_picture = !(UiRectangle{at.x, at.y, rect.w, rect.h} * owner->watermarkRect()).empty();
  }
  if (!use_image && !under_picture) return draw(given, 0);
  // The selection picture or the window's background under the item: painted off the screen,
  // then copied.
  UiImage image(owner->getApp(), rect.w, rect.h);
  {
    UiPaintDevice dc = UiPaintDevice::forDrawable(image);
    // With this shift the image's corner falls on rect's corner, so the clip region and the cell
    // rectangles can be used unchanged in the item's coordinates.
    dc.setOrigin({-rect.x, -rect.y});
    dc.setForeground(background);
    dc.setBackground(background);
    if (use_image) {
      UiImage* picture = owner->selectionImage();
      uiDrawThemedFrame(dc, {0, 0, w_, h_}, picture,
                        {0, 0, picture->getWidth(), picture->getHeight()}, 0x3f);
    } else {
      paintWindowBackground(dc, rect);
    }
    // The clip comes after the backdrop, so the backdrop is not limited by it; the whole image is
    // copied at the end, including the parts outside the clip.
    dc.setClipRegion(remaining);
    draw(dc, use_image ? 2 : 1);
  }
  given.drawImage(&image, rect.x, rect.y);
}

void CvIconItem::drawCell(UiDC& dc, int32_t key, const UiRectangle& rect, int mode) {
  CvIconList* owner = list();
  if (!owner || !item()) return;
  const int style = owner->viewStyle();
  const bool enabled = owner->isEnabledItem(*item());
  const bool focus = owner->isFocusItem(*item());
  const bool selected = owner->isSelectedItem(*item());
  UiColor text = owner->styleColor(1);
  UiColor background = owner->styleColor(0);
  // Selection goes before the disabled colour: a disabled item that is selected has the text
  // colour of the selection.
  if (selected) {
    background = owner->styleColor(owner->hasFocus() ? 3 : 4);
    text = owner->styleColor(owner->hasFocus() ? 5 : 6);
  } else if (!enabled) {
    text = owner->styleColor(9);
  }
  UiRegion remaining = dc.getClipRegion();
  auto found = cells_.find(key);
  if (key == kCheckKey) {
    UiImage* strip = owner->checkStrip();
    if (strip && found != cells_.end()) {
      const UiRectangle& box = found->second->icon;
      int row = checkRow(owner->getItemCheckState(*item()), enabled, focus);
      dc.drawImage(box, strip, 0, row * box.h);
      remaining -= UiRegion(box);
    }
  } else if (found != cells_.end()) {
    Cell& cell = *found->second;
    int size = sizeIndex();
    // The sets are drawn in order in one place, so a later set lies on top of an earlier one, like
    // an emblem on an icon.
    for (const auto& set : cell.iconSets) {
      UiIcon* icon = set[size];
      if (!icon || (cell.icon * rect).empty()) continue;
      dc.setBackground(style == VIEW_STYLE_DETAILS ? background : owner->styleColor(0));
      if (!enabled) {
        dc.drawIconSunken(icon, cell.icon.x, cell.icon.y);
      } else if (selected || owner->hotItem() == this) {
        dc.drawIconShaded(icon, cell.icon.x, cell.icon.y);
      } else {
        dc.drawIcon(icon, cell.icon.x, cell.icon.y);
      }
    }
    if (!cell.icon.empty()) remaining -= UiRegion(cell.icon);
    // The label of the item being edited is left out, so the old text does not show around the
    // editor.
    bool edited = owner->editedItem() && owner->editedItem()->isSame(*item());
    if (!edited && !cell.renderer->isEmpty()) {
      UiRectangle area{cell.label.x - 2, cell.label.y - 2, cell.label.w + 4, cell.label.h + 4};
      // Takes the label and its border of 2 out of the closing fill, which runs in mode 0 alone.
      if (mode == 0) remaining -= UiRegion(area);
      if (!(area * rect).empty()) {
        const UiFont* font = styleFont();
        bool transparent = mode == 2 || (mode == 1 && !selected);
        bool hot = style == VIEW_STYLE_CATEGORY && owner->hotItem() == this;
        bool expanded = isLargeStyle(owner) && focus && selected;
        // Fills just the border around the label; the renderer paints the label's own background,
        // and filling that too would make it flicker.
        if (!transparent) {
          UiRegion around = UiRegion(area) - UiRegion(cell.label);
          UiClipScope scope(dc, around);
          dc.fillRectangle(area, background);
        }
        dc.setForeground(text);
        dc.setBackground(background);
        cell.renderer->draw(dc, font, cell.label, expanded, transparent, hot, style);
        // In the details style paint() frames the whole row instead, and the category style has no
        // focus frame.
        if (style != VIEW_STYLE_DETAILS && style != VIEW_STYLE_CATEGORY && focus &&
            !(owner->getOptions() & CvBrowserView::VIEW_BROWSE_ONLY)) {
          dc.setForeground(text);
          dc.drawFocusRectangle(area);
        }
      }
    }
  }
  if (mode == 0) {
    // In the details style the selection colour runs through the whole column; elsewhere it stays
    // behind the label, and the rest of the cell takes the list's plain background.
    dc.setForeground(style == VIEW_STYLE_DETAILS ? background : owner->styleColor(0));
    dc.setClipRegion(remaining);
    dc.fillRectangle(rect);
  }
}

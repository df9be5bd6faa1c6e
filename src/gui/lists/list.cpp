// The list's items, selection and painting. list_input.cpp holds its handling of the mouse and the
// keyboard.
#include "gui/lists/list.h"

#include "gui/base/color.h"
#include "gui/base/stream.h"
#include "gui/lists/item_stream.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"

namespace {

// Painting, hit testing and measuring of an item share these distances, so changing one moves all
// three together.
constexpr int kTextInset = 3;
constexpr int kIconGap = 4;
constexpr int kRowMargin = 4;  // above and below the taller of text and icon, together

}  // namespace

// ---- Items.

UI_DEFINE_CLASS(UiListItem, UiObject);

UiListItem::~UiListItem() {
  // An icon that is not owned belongs to the caller and must outlive the item.
  if (isIconOwned()) delete icon_;
}

void UiListItem::draw(const UiList& list, UiDC& dc, int x, int y, int w, int h) const {
  dc.setForeground(isSelected() ? list.getSelBackColor() : list.getBackColor());
  dc.fillRectangle(x, y, w, h);
  if (hasFocus()) {
    dc.setFillStyle(FILL_OPAQUESTIPPLED);
    dc.setStipple(STIPPLE_GRAY, x, y);
    dc.setForeground(list.getTextColor());
    dc.setBackground(list.getBackColor());
    dc.drawRectangle(x + 1, y + 1, w - 3, h - 3);
    // The dotted fill has to be undone here, or the caption and the rows painted next with the
    // same context would come out stippled.
    dc.setFillStyle(FILL_SOLID);
    dc.setStipple(STIPPLE_NONE);
  }
  int text_x = x + kTextInset;
  if (icon_) {
    dc.drawIcon(icon_, text_x, y + (h - icon_->getStateHeight()) / 2);
    text_x += icon_->getWidth() + kIconGap;
  }
  if (label_.empty()) return;
  const UiFont& font = *list.getFont();
  dc.setTextFont(&font);
  if (!isEnabled()) {
    // Disabled wins over selected: the caption takes the shadow of the plain background even on a
    // selected row.
    dc.setForeground(uishadowcolor(list.getBackColor()));
  } else {
    dc.setForeground(isSelected() ? list.getSelTextColor() : list.getTextColor());
  }
  // Text is placed by its baseline. In a row 18 high, a font of height 14 and ascent 11 starts 2
  // below the top, which puts the baseline at y + 13.
  dc.drawText(text_x, y + (h - font.getFontHeight()) / 2 + font.getFontAscent(), label_);
}

// Tells which part of the item lies at a point measured from the item's own top left corner: 1 for
// the icon, 2 for the caption, 0 for neither. With an icon 16 wide, x from 3 to 18 can hit the
// icon and the caption begins at 16 + 3 + 4 = 23.
int UiListItem::hitItem(const UiList& list, int x, int y) const {
  const int icon_width = icon_ ? icon_->getWidth() : 0;
  const int icon_height = icon_ ? icon_->getStateHeight() : 0;
  const UiFont& font = *list.getFont();
  const int text_width = label_.empty() ? 0 : font.getTextWidth(label_) + 4;
  const int text_height = label_.empty() ? 0 : font.getFontHeight() + 4;
  const int box = std::max(text_height, icon_height) + kRowMargin;
  const auto within = [](int value, int start, int size) {
    return value >= start && value < start + size;
  };
  if (within(x, kTextInset, icon_width) && within(y, (box - icon_height) / 2, icon_height)) {
    return 1;
  }
  const int text_x = icon_ ? icon_width + kTextInset + kIconGap : kTextInset;
  if (within(x, text_x, text_width) && within(y, (box - text_height) / 2, text_height)) return 2;
  return 0;
}

int UiListItem::getWidth(const UiList& list) const {
  int width = icon_ ? icon_->getWidth() : 0;
  // The gap counts only between an icon and a caption: 16 and 50 wide, they make 16 + 50 + 4 + 6 =
  // 76.
  if (!label_.empty()) width += list.getFont()->getTextWidth(label_) + (icon_ ? kIconGap : 0);
  return width + 2 * kTextInset;
}

int UiListItem::getHeight(const UiList& list) const {
  return std::max(label_.empty() ? 0 : list.getFont()->getFontHeight(),
                  icon_ ? icon_->getStateHeight() : 0) +
         kRowMargin;
}

void UiListItem::create() {
  if (icon_) icon_->create();
}

void UiListItem::detach() {
  if (icon_) icon_->detach();
}

void UiListItem::destroy() {
  if (icon_ && isIconOwned()) icon_->destroy();
}

void UiListItem::save(UiStream& stream) const { stream.save(label_, icon_, state_); }

void UiListItem::load(UiStream& stream) { stream.load(label_, icon_, state_); }

// ---- The list.

UI_DEFINE_CLASS(UiList, UiScrollArea, on<&UiList::onCrossing>(SEL_ENTER),
                on<&UiList::onCrossing>(SEL_LEAVE), on<&UiList::onMotion>(SEL_MOTION),
                on<&UiList::onAutoScroll>(SEL_TIMEOUT, ID_AUTOSCROLL),
                on<&UiList::onTipTimer>(SEL_TIMEOUT, UiList::ID_TIPTIMER),
                on<&UiList::onLookupTimer>(SEL_TIMEOUT, UiList::ID_LOOKUPTIMER),
                on<&UiList::onUngrabbed>(SEL_UNGRABBED),
                on<&UiList::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiList::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiList::onRightButtonPress>(SEL_RIGHTBUTTONPRESS),
                on<&UiList::onRightButtonRelease>(SEL_RIGHTBUTTONRELEASE),
                on<&UiList::onKeyPress>(SEL_KEYPRESS), on<&UiList::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiList::onFocusIn>(SEL_FOCUSIN), on<&UiList::onFocusOut>(SEL_FOCUSOUT),
                on<&UiList::onOwnNotification>(SEL_CLICKED, 0),
                on<&UiList::onOwnNotification>(SEL_DOUBLECLICKED, 0),
                on<&UiList::onOwnNotification>(SEL_TRIPLECLICKED, 0),
                on<&UiList::onOwnNotification>(SEL_COMMAND, 0),
                on<&UiList::onOwnChange>(SEL_CHANGED, 0),
                on<&UiList::onQueryHint>(SEL_UPDATE, ID_QUERY_HINT),
                on<&UiList::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP),
                on<&UiList::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiList::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiList::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE));

UiList::UiList(UiComposite* parent, int visible_items, UiObject* target, UiMessageId message,
               uint32_t options, const UiRectangle& bounds)
    : UiItemView(parent, options, bounds),
      font_(getApp()->getNormalFont()),
      text_color_(getApp()->getForeColor()),
      sel_back_color_(getApp()->getSelbackColor()),
      sel_text_color_(getApp()->getSelforeColor()),
      visible_items_(std::max(visible_items, 0)) {
  setFlag(FLAG_ENABLED | FLAG_ACTIVE);
  target_ = target;
  message_ = message;
}

UiList::UiList()
    : text_color_(uiRgb(0, 0, 0)),
      sel_back_color_(uiRgb(0, 0, 0)),
      sel_text_color_(uiRgb(0, 0, 0)) {
  setFlag(FLAG_ENABLED | FLAG_ACTIVE);
}

UiList::~UiList() = default;

std::unique_ptr<UiListItem> UiList::createItem(const UiString& text, UiIcon* icon, void* data) {
  return std::make_unique<UiListItem>(text, icon, data);
}

UiListItem& UiList::itemAt(int index, const char* operation) const {
  uiRequireIndex(*this, operation, index, 0, getNumItems());
  return *items_[index];
}

void UiList::report(bool notify, UiMessageType type, int index) {
  if (notify) this->notify(type, uiToData(index));
}

// Items added before the list is created get their resources here; later ones get them in
// insertItem() or replaceItem().
void UiList::create() {
  UiScrollArea::create();
  for (const auto& item : items_) item->create();
  font_->create();
}

void UiList::detach() {
  UiScrollArea::detach();
  for (const auto& item : items_) item->detach();
  font_->detach();
}

void UiList::recalc() {
  UiScrollArea::recalc();
  // The sizes are only marked as stale. Several changes in a row therefore cost one pass over the
  // items, made when measure() is next called.
  setFlag(FLAG_RECALC);
  cursor_item_ = kNoItem;
}

void UiList::setFocus() {
  UiScrollArea::setFocus();
  setDefault(DEFAULT_ON);
}

void UiList::killFocus() {
  UiScrollArea::killFocus();
  setDefault(DEFAULT_REPAINT);
}

void UiList::setFont(UiFont* font) {
  font = uiRequireFont(*this, font);
  if (font == font_) return;
  font_ = font;
  recalc();
  updateArea();
}

void UiList::setNumVisible(int count) {
  count = std::max(count, 0);
  if (count == visible_items_) return;
  visible_items_ = count;
  recalc();
}

// ---- Metrics and painting.

void UiList::measure() {
  // Whatever uses list_width_ or item_height_ has to come through here first, since after recalc()
  // both are out of date until this pass has run.
  if (!hasFlag(FLAG_RECALC)) return;
  list_width_ = 1;
  // Starting from 1 keeps the height above zero in an empty list, as drawBackground() and
  // getItemAt() divide by it. All rows share the height of the tallest item: 18 and 20 give 20 for
  // both.
  item_height_ = 1;
  for (const auto& item : items_) {
    list_width_ = std::max(list_width_, item->getWidth(*this));
    item_height_ = std::max(item_height_, item->getHeight(*this));
  }
  setFlag(FLAG_RECALC, false);
}

int UiList::getItemHeight() const {
  // Measuring only refreshes cached sizes, so it is allowed from a const method.
  const_cast<UiList*>(this)->measure();
  return item_height_;
}

int UiList::getContentWidth() {
  measure();
  return list_width_;
}

int UiList::getContentHeight() {
  measure();
  return item_height_ * getNumItems();
}

int UiList::getDefaultHeight(int width) {
  const int area = UiScrollArea::getDefaultHeight(width);
  if (visible_items_ == 0) return area;
  // Estimated from the font alone, without looking at icons, and never more than the scroll area's
  // own answer: 5 rows with a font 14 high ask for 5 * 18 = 90.
  return std::min(visible_items_ * (font_->getFontHeight() + kRowMargin), area);
}

void UiList::layout() {
  // Measured first, because the scroll step set below is one row.
  measure();
  UiScrollArea::layout();
  vertical_->setLine(item_height_);
  horizontal_->setLine(1);
  // A new size can push the current item out of view. The range is tested first because
  // isItemVisible() treats a bad index as fatal.
  if (current_ >= 0 && current_ < getNumItems() && !isItemVisible(current_)) {
    makeItemVisible(current_);
  }
}

void UiList::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  measure();
  // Only rows touching the rectangle are painted. With rows of 20 and the content at -100, a
  // rectangle from y 50 to 90 covers rows 150 / 20 = 7 to 190 / 20 = 9.
  const int first = std::max(0, (rectangle.y - pos_y_) / item_height_);
  const int last = std::min(getNumItems() - 1, (rectangle.bottom() - pos_y_) / item_height_);
  for (int i = first; i <= last; ++i) {
    items_[i]->draw(*this, dc, pos_x_, pos_y_ + i * item_height_, content_width_, item_height_);
  }
  // Rows paint their own background, so only the space below them is filled here. In an empty list
  // last is -1, and the fill starts at the top of the content or of the rectangle, whichever is
  // lower.
  const int end = std::max(rectangle.y, pos_y_ + (last + 1) * item_height_);
  if (end < rectangle.bottom()) {
    dc.setForeground(back_color_);
    dc.fillRectangle(rectangle.x, end, rectangle.w, rectangle.bottom() - end);
  }
}

bool UiList::isItemVisible(int index) const {
  itemAt(index, __func__);
  const int height = getItemHeight();
  const int y = pos_y_ + index * height;
  // A row that shows even one pixel counts as visible: 20 high, it does at y -19 but not at -20.
  return y + height > 0 && y < viewport_height_;
}

void UiList::makeItemVisible(int index) {
  // Before the list is created there is no useful viewport; layout() brings the current item into
  // view later.
  if (!isCreated() || index < 0 || index >= getNumItems()) return;
  const int height = getItemHeight();
  const int y = pos_y_ + index * height;
  if (y < 0) {
    setPosition(pos_x_, -index * height);
  } else if (y + height >= viewport_height_) {
    // Puts the row's lower edge on the viewport's. For row 12 of height 20 in a viewport of 200
    // the position is 200 - 260 = -60, so the row covers 180 to 199.
    setPosition(pos_x_, viewport_height_ - (index + 1) * height);
  }
}

void UiList::updateItem(int index) {
  if (index < 0 || index >= getNumItems()) return;
  const int height = getItemHeight();
  updateArea(0, pos_y_ + index * height, viewport_width_, height);
}

int UiList::getItemAt(int /*x*/, int y) const {
  const int height = getItemHeight();
  // Truncated toward zero, as a row just above the first counts as none.
  const int index = (y - pos_y_) / height;
  // The sign needs its own test: 5 pixels above the first row, -5 / 20 is 0 and would pass for row
  // 0.
  return y - pos_y_ < 0 || index >= getNumItems() ? kNoItem : index;
}

int UiList::hitItem(int index, int x, int y) const {
  if (index < 0 || index >= getNumItems()) return 0;
  // Turns viewport coordinates into the item's own by taking off the scroll position and the rows
  // above.
  return items_[index]->hitItem(*this, x - pos_x_, y - pos_y_ - index * getItemHeight());
}

// ---- Items.

int UiList::insertItem(int index, std::unique_ptr<UiListItem> item, bool notify) {
  // The upper bound is exclusive, so one more than the number of items also allows the place
  // behind the last.
  uiRequireIndex(*this, __func__, index, 0, getNumItems() + 1);
  uiRequireItem(*this, __func__, item.get());
  if (isCreated()) item->create();
  items_.insert(items_.begin() + index, std::move(item));
  const int old_current = current_;
  for (int* mark : {&anchor_, &extent_, &current_}) {
    // Marks at or behind the new row move along with their items: a current item 3 becomes 4 after
    // an insertion at 1 and stays 3 after one at 5. A mark of kNoItem is below any valid index and
    // stays.
    if (*mark >= index) ++*mark;
  }
  report(notify, SEL_INSERTED, index);
  // The current item is still the same one, but its index changed, and the target knows it by
  // index.
  if (notify && current_ != old_current) tellSelf(SEL_CHANGED, current_);
  recalc();
  updateArea();
  return index;
}

int UiList::replaceItem(int index, std::unique_ptr<UiListItem> item, bool notify) {
  UiListItem& old = itemAt(index, __func__);
  uiRequireItem(*this, __func__, item.get());
  // Sent while the old item is still in place, so that the target can look at it.
  report(notify, SEL_REPLACED, index);
  item->state_ = old.state_;
  if (isCreated()) item->create();
  items_[index] = std::move(item);
  recalc();
  updateArea();
  return index;
}

void UiList::removeItem(int index, bool notify) {
  itemAt(index, __func__);
  const int old_current = current_;
  // Sent before the erase, while the index still names the item that goes.
  report(notify, SEL_DELETED, index);
  items_.erase(items_.begin() + index);
  for (int* mark : {&anchor_, &extent_, &current_}) {
    // A mark behind the removed row follows its item. A mark on the row stays and now names the
    // next item, unless there is none: with 5 items, removing a current item 4 makes it 3, and
    // removing the only item leaves kNoItem.
    if (index < *mark || *mark >= getNumItems()) --*mark;
  }
  if (notify && current_ != old_current) tellSelf(SEL_CHANGED, current_);
  // Another item has taken over as the current one, so it needs the focus mark, and browse mode
  // selects it in place of the one removed.
  if (index == old_current && current_ >= 0) {
    if (hasFocus()) items_[current_]->setFocus(true);
    if (selectMode() == LIST_BROWSE_SELECT && items_[current_]->isEnabled()) {
      selectItem(current_, notify);
    }
  }
  recalc();
  updateArea();
}

void UiList::clearItems(bool notify) {
  // All deletions are reported before the items go, so each index is still valid when the target
  // hears of it.
  for (int i = 0; i < getNumItems(); ++i) report(notify, SEL_DELETED, i);
  items_.clear();
  current_ = anchor_ = extent_ = kNoItem;
  recalc();
  updateArea();
}

void UiList::setItemText(int index, const UiString& text) {
  itemAt(index, __func__).setText(text);
  recalc();
  updateArea();
}

void UiList::setItemIcon(int index, UiIcon* icon) {
  UiListItem& item = itemAt(index, __func__);
  item.setIcon(icon);
  // In a list not yet created this can wait, since create() reaches the icon through its item.
  if (icon && isCreated()) icon->create();
  recalc();
  updateArea();
}

bool UiList::enableItem(int index) {
  UiListItem& item = itemAt(index, __func__);
  if (item.isEnabled()) return false;
  item.setEnabled(true);
  updateItem(index);
  return true;
}

bool UiList::disableItem(int index) {
  UiListItem& item = itemAt(index, __func__);
  if (!item.isEnabled()) return false;
  item.setEnabled(false);
  updateItem(index);
  return true;
}

// ---- The current item and the selection.

void UiList::setCurrentItem(int index, bool notify) {
  // kNoItem is accepted too and leaves the list without a current item.
  uiRequireIndex(*this, __func__, index, kNoItem, getNumItems());
  if (index != current_) {
    // Only a focused list marks its current item, so the mark is moved from the old item to the
    // new one and both rows are repainted.
    if (current_ >= 0 && hasFocus()) {
      items_[current_]->setFocus(false);
      updateItem(current_);
    }
    current_ = index;
    if (current_ >= 0 && hasFocus()) {
      items_[current_]->setFocus(true);
      updateItem(current_);
    }
    if (notify) tellSelf(SEL_CHANGED, current_);
  }
  // Outside the test for a change, so naming the current item again still selects it in browse
  // mode.
  if (selectMode() == LIST_BROWSE_SELECT && isCurrentUsable()) selectItem(current_, notify);
  makeItemVisible(current_);
}

void UiList::setAnchorItem(int index) {
  uiRequireIndex(*this, __func__, index, kNoItem, getNumItems());
  // With both ends on one row, the next extendSelection() starts from a range of that single row.
  anchor_ = extent_ = index;
}

int UiList::getNextSelectedItem(int index) const {
  // Starting with kNoItem and passing in each result visits the selected items in order until
  // kNoItem comes back.
  for (int i = std::max(index + 1, 0); i < getNumItems(); ++i) {
    if (items_[i]->isSelected()) return i;
  }
  return kNoItem;
}

bool UiList::selectItem(int index, bool notify) {
  UiListItem& item = itemAt(index, __func__);
  if (item.isSelected()) return false;
  const uint32_t mode = selectMode();
  // These modes allow one selected item, so the others are cleared, and reported as deselected,
  // before the new one is.
  if (mode == LIST_SINGLE_SELECT || mode == LIST_BROWSE_SELECT) killSelection(notify);
  item.setSelected(true);
  updateItem(index);
  report(notify, SEL_SELECTED, index);
  return true;
}

bool UiList::deselectItem(int index, bool notify) {
  UiListItem& item = itemAt(index, __func__);
  if (!item.isSelected()) return false;
  // Browse mode does not let go of its selection this way; it changes only when another item is
  // selected.
  if (selectMode() != LIST_BROWSE_SELECT) {
    item.setSelected(false);
    updateItem(index);
    report(notify, SEL_DESELECTED, index);
  }
  return true;
}

bool UiList::toggleItem(int index, bool notify) {
  UiListItem& item = itemAt(index, __func__);
  switch (selectMode()) {
    case LIST_SINGLE_SELECT:
      item.isSelected() ? deselectItem(index, notify) : selectItem(index, notify);
      break;
    case LIST_BROWSE_SELECT:
      if (!item.isSelected()) selectItem(index, notify);
      break;
    default:
      // In the remaining modes items are independent, so the others keep their state.
      item.setSelected(!item.isSelected());
      updateItem(index);
      report(notify, item.isSelected() ? SEL_SELECTED : SEL_DESELECTED, index);
  }
  return true;
}

bool UiList::killSelection(bool notify) {
  bool changed = false;
  for (int i = 0; i < getNumItems(); ++i) {
    if (!items_[i]->isSelected()) continue;
    items_[i]->setSelected(false);
    updateItem(i);
    report(notify, SEL_DESELECTED, i);
    changed = true;
  }
  return changed;
}

bool UiList::extendSelection(int index, bool notify) {
  if (index < 0 || anchor_ < 0 || extent_ < 0) return false;
  // Sorting the new end, the anchor and the old end splits the rows into two stretches, each
  // needing at most one kind of change. With anchor 5 and extent 8, an index of 3 selects rows 3
  // and 4 and deselects 6 to 8.
  int ends[3] = {index, anchor_, extent_};
  std::ranges::sort(ends);
  const auto [low, middle, high] = ends;
  bool changed = false;
  const auto set = [&](int row, bool selected) {
    UiListItem& item = itemAt(row, "extendSelection");
    if (item.isSelected() == selected) return;
    item.setSelected(selected);
    updateItem(row);
    report(notify, selected ? SEL_SELECTED : SEL_DESELECTED, row);
    changed = true;
  };
  // If the lower stretch begins at the new end, it joins the range; if it begins at the old end,
  // it leaves it. Beginning at the anchor, it was inside before and remains so.
  for (int row = low; row < middle; ++row) {
    if (low == index) {
      set(row, true);
    } else if (low == extent_) {
      set(row, false);
    }
  }
  // The middle row is in neither loop, as it belongs to both the old and the new range.
  for (int row = middle + 1; row <= high; ++row) {
    if (high == index) {
      set(row, true);
    } else if (high == extent_) {
      set(row, false);
    }
  }
  // Remembered so that the next call can take back just the rows the new range no longer covers.
  extent_ = index;
  return changed;
}

// ---- Order and search.

int UiList::compareAscending(const UiListItem& a, const UiListItem& b) {
  return UiString::compare(a.getText(), b.getText());
}

int UiList::compareDescending(const UiListItem& a, const UiListItem& b) {
  return UiString::compare(b.getText(), a.getText());
}

void UiList::sortItems() {
  if (!sort_) return;
  // The current index stays on its row while the items move, so the focus mark is lifted now and
  // given afterwards to whichever item has landed there.
  const bool marked = hasFocus() && current_ >= 0;
  if (marked) items_[current_]->setFocus(false);
  const int count = getNumItems();
  bool moved = false;
  // A shell sort with gaps of the form 3 * gap + 1: for 100 items the loop stops at 13, and the
  // passes use 13, 4 and 1. Items that compare equal may change their order.
  int gap = 1;
  while (gap <= count / 9) gap = 3 * gap + 1;
  for (; gap > 0; gap /= 3) {
    for (int i = gap; i < count; ++i) {
      // While the item is held here one slot of the list is null, so the sort function must work
      // from its two arguments and not call back into the list.
      std::unique_ptr<UiListItem> item = std::move(items_[i]);
      int j = i;
      for (; j >= gap && sort_(*items_[j - gap], *item) > 0; j -= gap) {
        items_[j] = std::move(items_[j - gap]);
        moved = true;
      }
      items_[j] = std::move(item);
    }
  }
  if (marked) items_[current_]->setFocus(true);
  // The sizes are unaffected by order, so a repaint is enough.
  if (moved) updateArea();
}

int UiList::findItem(const UiString& text, int start, uint32_t flags) const {
  const int count = getNumItems();
  if (count == 0) return kNoItem;
  const int length = flags & FIND_PREFIX ? text.length() : UiString::kToEnd;
  const auto matches = [&](int i) {
    const UiString& label = items_[i]->getText();
    // Without FIND_PREFIX the whole caption must match: "ap" finds "apple" only with the flag.
    if (!(flags & FIND_PREFIX) && label.length() != text.length()) return false;
    return (flags & FIND_IGNORE_CASE ? UiString::compareCase(label, text, length)
                                     : UiString::compare(label, text, length)) == 0;
  };
  const auto search = [&](int from, int to, int step) {
    // Ending at to + step lets one loop run both ways; from 3 back to 0 it stops at -1.
    for (int i = from; i != to + step; i += step) {
      if (matches(i)) return i;
    }
    return kNoItem;
  };
  start = std::min(start, count - 1);
  if (!(flags & FIND_BACKWARD)) {
    const int first = std::max(start, 0);
    int found = search(first, count - 1, 1);
    // Wrapping covers just the rows skipped so far: from 4 in a list of 10 it tries 4 to 9, then 0
    // to 3.
    if (found == kNoItem && (flags & FIND_WRAP) && first > 0) found = search(0, first - 1, 1);
    return found;
  }
  // Searching backward, a negative start means the last item. From 4 in a list of 10 the rows are
  // 4 to 0, then 9 to 5.
  const int first = start < 0 ? count - 1 : start;
  int found = search(first, 0, -1);
  if (found == kNoItem && (flags & FIND_WRAP) && first < count - 1) {
    found = search(count - 1, first + 1, -1);
  }
  return found;
}

// ---- Streams.

void UiList::save(UiStream& stream) const {
  UiScrollArea::save(stream);
  uiSaveItems(stream, items_);
  // load() has to read these in the same order, after the items.
  stream.save(anchor_, current_, extent_, text_color_, sel_back_color_, sel_text_color_,
              list_width_, item_height_, visible_items_, font_, help_);
}

void UiList::load(UiStream& stream) {
  UiScrollArea::load(stream);
  items_ = uiLoadItems<UiListItem>(stream);
  stream.load(anchor_, current_, extent_, text_color_, sel_back_color_, sel_text_color_,
              list_width_, item_height_, visible_items_, font_, help_);
  for (int* mark : {&anchor_, &current_, &extent_}) {
    // The marks index the items directly elsewhere, so one that does not fit the items actually
    // read is reset to kNoItem.
    if (*mark < kNoItem || *mark >= getNumItems()) *mark = kNoItem;
  }
  if (!font_) font_ = getApp()->getNormalFont();
  // The sizes just read are measured again, since the font in use here may have other metrics.
  setFlag(FLAG_RECALC);
}

// The tree list's items, selection, layout and painting. tree_list_input.cpp holds its handling of
// the mouse and the keyboard.
#include "gui/lists/tree_list.h"

#include "gui/base/stream.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "pictures/lists.h"

namespace {

constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr int kLargeFontHeight = 16;

// Hands the item back, so the check and the use fit in one expression. Callers pass __func__ as
// the operation.
template <typename Item>
Item* require(const UiObject& list, const char* operation, Item* item, const char* role = "item") {
  return &uiRequireItem(list, operation, item, role);
}

}  // namespace

// The list handles its own notifications through the entries with id 0. expandTree() depends on
// this: with notify set it sends SEL_EXPANDED and leaves the opening of the branch to
// onExpanded().
UI_DEFINE_CLASS(UiTreeList, UiScrollArea, on<&UiTreeList::onMotion>(SEL_MOTION),
                on<&UiTreeList::onAutoScroll>(SEL_TIMEOUT, ID_AUTOSCROLL),
                on<&UiTreeList::onTipTimer>(SEL_TIMEOUT, UiTreeList::ID_TIPTIMER),
                on<&UiTreeList::onLookupTimer>(SEL_TIMEOUT, UiTreeList::ID_LOOKUPTIMER),
                on<&UiTreeList::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiTreeList::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiTreeList::onRightButtonPress>(SEL_RIGHTBUTTONPRESS),
                on<&UiTreeList::onRightButtonRelease>(SEL_RIGHTBUTTONRELEASE),
                on<&UiTreeList::onUngrabbed>(SEL_UNGRABBED),
                on<&UiTreeList::onKeyPress>(SEL_KEYPRESS),
                on<&UiTreeList::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiTreeList::onCrossing>(SEL_ENTER), on<&UiTreeList::onCrossing>(SEL_LEAVE),
                on<&UiTreeList::onFocusIn>(SEL_FOCUSIN), on<&UiTreeList::onFocusOut>(SEL_FOCUSOUT),
                on<&UiTreeList::onOwnNotification>(SEL_SELECTED, 0),
                on<&UiTreeList::onOwnNotification>(SEL_DESELECTED, 0),
                on<&UiTreeList::onOwnNotification>(SEL_OPENED, 0),
                on<&UiTreeList::onOwnNotification>(SEL_CLOSED, 0),
                on<&UiTreeList::onOwnNotification>(SEL_COLLAPSED, 0),
                on<&UiTreeList::onOwnNotification>(SEL_COMMAND, 0),
                on<&UiTreeList::onOwnNotification>(SEL_CLICKED, 0),
                on<&UiTreeList::onOwnChange>(SEL_CHANGED, 0),
                on<&UiTreeList::onExpanded>(SEL_EXPANDED, 0),
                on<&UiTreeList::onDoubleClicked>(SEL_DOUBLECLICKED, 0),
                on<&UiTreeList::onTripleClicked>(SEL_TRIPLECLICKED, 0),
                on<&UiTreeList::onQueryTip>(SEL_UPDATE, ID_QUERY_HINT),
                on<&UiTreeList::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP));

// inactive_sel_text_color_ copies text_color_, so the class has to declare text_color_ first. A
// negative visible counts as 0, for which getDefaultHeight() uses the scroll area's own answer.
UiTreeList::UiTreeList(UiComposite* parent, int visible, UiObject* target, UiMessageId message,
                       uint32_t options, const UiRectangle& bounds)
    : UiItemView(parent, options, bounds),
      font_(getApp()->getNormalFont()),
      sort_(&UiTreeList::ascending),
      text_color_(getApp()->getForeColor()),
      sel_back_color_(getApp()->getSelbackColor()),
      sel_text_color_(getApp()->getSelforeColor()),
      inactive_sel_back_color_(getApp()->getBaseColor()),
      inactive_sel_text_color_(text_color_),
      line_color_(getApp()->getShadowColor()),
      visible_(std::max(visible, 0)) {
  setFlag(FLAG_ENABLED);
  target_ = target;
  message_ = message;
}

// Names no font; load() reads one and falls back on the application's normal font.
UiTreeList::UiTreeList()
    : text_color_(uiRgb(0, 0, 0)),
      sel_back_color_(uiRgb(0, 0, 0)),
      sel_text_color_(uiRgb(0, 0, 0)),
      inactive_sel_back_color_(uiRgb(0, 0, 0)),
      inactive_sel_text_color_(uiRgb(0, 0, 0)),
      line_color_(uiRgb(0, 0, 0)) {
  setFlag(FLAG_ENABLED);
}

// Deletes each branch from the leaves up, without unlinking and without telling the target.
UiTreeList::~UiTreeList() {
  for (UiTreeItem* item = first_; item;) {
    UiTreeItem* next = item->next_;
    std::function<void(UiTreeItem*)> drop = [&](UiTreeItem* branch) {
      for (UiTreeItem* child = branch->first_; child;) {
        // Read before drop() deletes the child that holds the link.
        UiTreeItem* sibling = child->next_;
        drop(child);
        child = sibling;
      }
      deleteItem(branch);
    };
    drop(item);
    item = next;
  }
  getApp()->releaseResource(box_image_);
  getApp()->releaseResource(check_image_);
}

UiTreeItem* UiTreeList::createItem(const UiString& text, UiIcon* open_icon, UiIcon* closed_icon,
                                   void* data) {
  return new UiTreeItem(text, open_icon, closed_icon, data);
}

// Counts the root items alone, not their descendants.
int UiTreeList::getNumItems() const {
  int count = 0;
  for (const UiTreeItem* item = first_; item; item = item->next_) ++count;
  return count;
}

// Visits a parent before its children, collapsed branches included. The visitor must not delete or
// relink the item it is given, since first_ and next_ are read after the visit.
void UiTreeList::forEachItem(UiTreeItem* first,
                             const std::function<void(UiTreeItem&)>& visit) const {
  for (UiTreeItem* item = first; item; item = item->next_) {
    visit(*item);
    forEachItem(item->first_, visit);
  }
}

// ---- Life.

void UiTreeList::create() {
  // The pictures come first, because items in a list with check boxes read the check picture to
  // measure themselves. One that is already set, for instance by setCheckImage(), is kept.
  if (!box_image_) {
    box_image_ = getApp()->getImageFromData(pictures::lists::kExpandBoxes, kPictureOptions);
    box_image_->create();
  }
  if (!check_image_) {
    const bool large = font_->getFontHeight() > kLargeFontHeight;
    check_image_ = getApp()->getImageFromData(
        large ? pictures::lists::kLargeCheckBoxes : pictures::lists::kSmallCheckBoxes,
        kPictureOptions);
    check_image_->create();
  }
  UiScrollArea::create();
  forEachItem(first_, [](UiTreeItem& item) { item.create(); });
  font_->create();
}

void UiTreeList::detach() {
  UiScrollArea::detach();
  forEachItem(first_, [](UiTreeItem& item) { item.detach(); });
  font_->detach();
  if (box_image_) box_image_->detach();
  if (check_image_) check_image_->detach();
}

// An image of the application's cache is handed back, not deleted.
void UiTreeList::setCheckImage(UiImage* image) {
  // Without this test the list would release the very image it goes on using.
  if (image == check_image_) return;
  getApp()->releaseResource(check_image_);
  check_image_ = image;
  // Before the list is created this can wait, as create() sees to the image.
  if (check_image_ && isCreated()) check_image_->create();
  recalc();
}

void UiTreeList::setFont(UiFont* font) {
  font = uiRequireFont(*this, font);
  if (font == font_) return;
  // Row heights and widths both depend on the font, so the layout has to be done again.
  font_ = font;
  recalc();
  updateArea();
}

void UiTreeList::setIndent(int indent) {
  if (indent == indent_) return;
  indent_ = indent;
  recalc();
}

void UiTreeList::setListStyle(uint32_t style) {
  if (replaceOptions(TREELIST_STYLE_MASK, style)) recalc();
}

// ---- Rows and layout.

int UiTreeList::rowHeight(const UiTreeItem& item) const {
  // An item without label and icon is 0 high, except that the first root item gets 1. Layout,
  // painting and hit tests all ask here and not getHeight(), so that they agree on where rows lie.
  const int height = item.getHeight(*this);
  return height == 0 && &item == first_ ? 1 : height;
}

// The next row on screen: like UiTreeItem::getBelow(), but it enters a branch only if its children
// are shown. The item must not be null; the last row gives null.
UiTreeItem* UiTreeList::rowBelow(const UiTreeItem* item) const {
  if (showsChildren(*item)) return item->first_;
  for (; item; item = item->parent_) {
    if (item->next_) return item->next_;
  }
  return nullptr;
}

// The reverse of rowBelow(): the last shown descendant of the previous sibling, or the parent when
// there is no such sibling.
UiTreeItem* UiTreeList::rowAbove(const UiTreeItem* item) const {
  if (!item->prev_) return item->parent_;
  UiTreeItem* above = item->prev_;
  while (showsChildren(*above)) above = above->last_;
  return above;
}

UiTreeItem* UiTreeList::lastRow() const {
  UiTreeItem* item = last_;
  while (item && showsChildren(*item)) item = item->last_;
  return item;
}

// Does the layout that recalc() merely asked for, and returns at once if nothing changed. rows_
// ends up holding the shown items from top to bottom, with y_ never decreasing, which the binary
// search in rowIndexAt() relies on. Items in collapsed branches are not reached, so their x_ and
// y_ mean nothing until the branch opens.
void UiTreeList::measure() {
  if (!hasFlag(FLAG_RECALC)) return;
  tree_width_ = 0;
  rows_.clear();
  int y = 0;
  const std::function<void(UiTreeItem*, int)> place = [&](UiTreeItem* first, int x) {
    for (UiTreeItem* item = first; item; item = item->next_) {
      rows_.push_back(item);
      item->x_ = x;
      item->y_ = y;
      const int height = rowHeight(*item);
      y += height;
      tree_width_ = std::max(tree_width_, x + item->getWidth(*this));
      // With indent_ 8 and a row 18 high, the children start 8 + 9 = 17 further to the right.
      if (showsChildren(*item)) place(item->first_, x + indent_ + std::max(height, indent_) / 2);
    }
  };
  place(first_, firstColumn());
  tree_height_ = y;
  setFlag(FLAG_RECALC, false);
}

// Cheap enough to call after each change, since measure() does the work on the next request.
// cursor_ is dropped because another item may lie under the pointer once the rows move.
void UiTreeList::recalc() {
  UiScrollArea::recalc();
  setFlag(FLAG_RECALC);
  cursor_ = nullptr;
}

int UiTreeList::getContentWidth() {
  measure();
  return tree_width_;
}

int UiTreeList::getContentHeight() {
  measure();
  return tree_height_;
}

int UiTreeList::getDefaultHeight(int width) {
  // The 4 matches what UiTreeItem::getHeight() adds to a label: 5 rows of a font 14 high make 90.
  if (visible_ > 0) return visible_ * (font_->getFontHeight() + 4);
  return UiScrollArea::getDefaultHeight(width);
}

int UiTreeList::getMinimumHeight(int width) {
  // Leaves room for one row of text above the horizontal scroll bar.
  return font_->getFontHeight() + horizontal_->getDefaultHeight(width) + 4;
}

void UiTreeList::layout() {
  measure();
  UiScrollArea::layout();
  if (first_) {
    // One scroll step is the height of the first row, or a tenth of the first item's width
    // sideways. The lower bound of 1 keeps a step from being zero.
    vertical_->setLine(std::max(rowHeight(*first_), 1));
    horizontal_->setLine(std::max(first_->getWidth(*this) / 10, 1));
  }
  updateArea();
}

// Finds the last row whose top is at or above y. With tops 0, 18 and 36, a y of 20 gives row 1. Of
// several rows with the same top the last wins, so a row 0 high gives way to the one below it. A y
// above the first row gives 0, as does an empty list, so callers have to check that the row
// exists.
size_t UiTreeList::rowIndexAt(int y) const {
  const auto below =
      std::ranges::upper_bound(rows_, y, {}, [](const UiTreeItem* item) { return item->y_; });
  return below == rows_.begin() ? 0 : static_cast<size_t>(below - rows_.begin()) - 1;
}

UiTreeItem* UiTreeList::getItemAt(int /*x*/, int y) const {
  // The layout is a cache, so bringing it up to date from a const method is no visible change.
  const_cast<UiTreeList*>(this)->measure();
  // From here on y counts from the top of the tree and not of the view.
  y -= pos_y_;
  if (y < 0 || rows_.empty()) return nullptr;
  UiTreeItem* const item = rows_[rowIndexAt(y)];
  // rowIndexAt() gives the last row for any y below the tree, so the bottom edge needs its own
  // test. x plays no part: the whole width of a row belongs to its item.
  return y < item->y_ + rowHeight(*item) ? item : nullptr;
}

// Adds the answer 3, for the expand box, to the 1 and 2 of UiTreeItem::hitItem(). A point outside
// the row, or no item, gives 0.
int UiTreeList::hitItem(const UiTreeItem* item, int x, int y) const {
  if (!item) return 0;
  const_cast<UiTreeList*>(this)->measure();
  const int height = rowHeight(*item);
  const int item_x = x - pos_x_ - item->x_;
  const int item_y = y - pos_y_ - item->y_;
  if (item_y < 0 || item_y >= height) return 0;
  if (hasOption(TREELIST_SHOWS_BOXES) && hasBox(*item)) {
    const int along = x - pos_x_;
    // Matches the square of drawRowDecorations(), which is centred on x_ - indent_ + 2. For x_ 30
    // and indent_ 8 the centre is 24, and the columns 20 to 28 count as a hit.
    if (along >= item->x_ - indent_ - 2 && along <= item->x_ - indent_ + 6 &&
        std::abs(y - pos_y_ - (item->y_ + height / 2)) <= 4) {
      return 3;
    }
  }
  return item->hitItem(*this, item_x, item_y);
}

// Paints what the item itself left free in its row: first the box, then the background around it,
// then the lines. The box is taken out of the remainder, so neither background nor lines run over
// it.
void UiTreeList::drawRowDecorations(UiDC& dc, const UiTreeItem& item, int x, int y, int h,
                                    const UiRectangle& rest) {
  UiRegion remainder(rest);
  const int box_x = x - indent_ + 2;
  const int middle = y + h / 2;
  const bool with_box = hasOption(TREELIST_SHOWS_BOXES) && hasBox(item);
  if (with_box) {
    // Busy wins over open. While hoverTracks() holds, every box is drawn as open, in line with
    // isItemExpanded().
    const int frame = item.has(UiTreeItem::BUSY) ? 2 : (item.isExpanded() || hoverTracks()) ? 1 : 0;
    const UiRectangle square{box_x - 4, middle - 4, kExpandBoxSize, kExpandBoxSize};
    dc.setBackground(back_color_);
    dc.drawImage(square, box_image_, 0, frame * kExpandBoxSize);
    remainder -= square;
  }
  {
    const UiClipScope scope(dc, remainder);
    dc.setForeground(back_color_);
    dc.fillRectangle(rest);
  }
  if (!hasOption(TREELIST_SHOWS_LINES)) return;
  const UiClipScope scope(dc, remainder);
  dc.setFillStyle(FILL_OPAQUESTIPPLED);
  // The pattern moves with the scroll position, so the dots of newly drawn rows join those already
  // on screen.
  dc.setStipple(STIPPLE_GRAY, pos_x_ & 1, pos_y_ & 1);
  dc.setForeground(line_color_);
  dc.setBackground(back_color_);
  // Each ancestor with a sibling further down has a line passing through this row to reach it.
  // Root items have such a line only if the list shows root boxes.
  for (const UiTreeItem* ancestor = item.parent_; ancestor; ancestor = ancestor->parent_) {
    if (!ancestor->next_ || (!ancestor->parent_ && !hasOption(TREELIST_ROOT_BOXES))) continue;
    dc.fillRectangle(pos_x_ + ancestor->x_ - indent_ + 2, y, 1, h);
  }
  const bool above = item.prev_ || item.parent_;
  if (!with_box) {
    if (above) dc.fillRectangle(box_x, y, 1, h / 2);
    // The height runs past the row, but the clip to the remainder cuts it at the lower edge.
    if (item.next_) dc.fillRectangle(box_x, middle, 1, h);
    dc.fillRectangle(box_x, middle, x - box_x, 1);
  } else {
    // The two pieces stop short of the square, 4 above and 5 below its middle.
    if (above) dc.fillRectangle(box_x, y, 1, middle - y - 4);
    if (item.next_) dc.fillRectangle(box_x, middle + 5, 1, y + h - middle - 3);
  }
  // The same dc goes on to draw the following rows, which need solid fills.
  dc.setFillStyle(FILL_SOLID);
  dc.setStipple(STIPPLE_NONE);
}

// Paints the rows that meet the rectangle. Each item draws itself, the rest of its row gets
// decorations or plain background, and the space below the last row is filled at the end. Together
// they cover the rectangle, so nothing needs clearing first.
void UiTreeList::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  measure();
  const UiPoint origin = dc.getOrigin();
  const UiClipScope clip(dc, rectangle);
  dc.setTextFont(font_);
  // Rows above the rectangle are skipped by their laid-out tops.
  size_t row = rowIndexAt(rectangle.y - pos_y_);
  // In an empty list there is no row to start from; y is then the top of the tree, and the fill at
  // the end covers the rectangle.
  int y = pos_y_ + (row < rows_.size() ? rows_[row]->y_ : tree_height_);
  for (; row < rows_.size() && y < rectangle.bottom(); ++row) {
    UiTreeItem* const item = rows_[row];
    const int height = rowHeight(*item);
    if (y + height > rectangle.y) {
      const int x = pos_x_ + item->x_;
      const int width = item->getWidth(*this);
      // The item draws from its own corner. The origin goes back before the regions below, which
      // are in the coordinates of the view.
      dc.setOrigin(origin + UiPoint{x, y});
      item->draw(*this, dc, width, height);
      dc.setOrigin(origin);
      UiRegion rest(UiRectangle{pos_x_, y, content_width_, height});
      // Where the item drew, even where that starts left of or above the view.
      rest -= UiRectangle{x, y, width, height};
      // Keeps the remainder within the rectangle that the clip above allows.
      rest *= dc.getClipRegion();
      const bool decorated = hasOption(TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES) &&
                             (item->parent_ || hasOption(TREELIST_ROOT_BOXES));
      if (decorated) {
        const UiClipScope scope(dc, rest);
        drawRowDecorations(dc, *item, x, y, height, {pos_x_, y, content_width_, height});
      } else {
        const UiClipScope scope(dc, rest);
        // With no decorations to draw, for example for a root item without root boxes, the
        // remainder is plain background.
        dc.setForeground(back_color_);
        dc.fillRectangle(pos_x_, y, content_width_, height);
      }
    }
    y += height;
  }
  if (y < rectangle.bottom()) {
    dc.setForeground(back_color_);
    dc.fillRectangle(rectangle.x, y, rectangle.w, rectangle.bottom() - y);
  }
}

bool UiTreeList::isItemVisible(const UiTreeItem* item) const {
  require(*this, __func__, item);
  // A row whose top is the viewport's first line is on screen.
  const int top = item->y_ + pos_y_;
  return 0 <= top && top < viewport_height_;
}

// Opens the ancestors if need be, then scrolls as little as possible. The second item, if given,
// is brought into view first, so when both do not fit the main one wins.
void UiTreeList::makeItemVisible(UiTreeItem* item, UiTreeItem* other) {
  if (!item) return;
  // The positions read below are stale while a layout is pending.
  if (hasFlag(FLAG_RECALC)) {
    measure();
    if (isCreated() && width_ > 1 && height_ > 1) layout();
  }
  // While hoverTracks() holds, no branch has to be opened for the item to show. Elsewhere the
  // ancestors open quietly, with no notification.
  if (!hoverTracks()) {
    bool expanded = false;
    for (UiTreeItem* ancestor = item->parent_; ancestor; ancestor = ancestor->parent_) {
      if (ancestor->isExpanded()) continue;
      ancestor->setExpanded(true);
      expanded = true;
    }
    if (expanded) {
      // The items just uncovered get their positions here, and the scroll area learns the new size
      // before setPosition() is called.
      recalc();
      measure();
      if (isCreated()) layout();
    }
  }
  if (!isCreated()) return;
  int x = pos_x_;
  int y = pos_y_;
  for (const UiTreeItem* shown : {other, item}) {
    if (!shown) continue;
    const int width = shown->getWidth(*this);
    const int height = rowHeight(*shown);
    // The far edge is fitted before the near one, so an item larger than the view shows its start.
    // In a view 100 high at y 0, a row at 150 that is 20 high gives 100 - 150 - 20 = -70, and it
    // ends at the lower edge.
    if (x + shown->x_ + width >= viewport_width_) x = viewport_width_ - shown->x_ - width;
    if (x + shown->x_ <= 0) x = -shown->x_;
    if (y + shown->y_ + height >= viewport_height_) y = viewport_height_ - shown->y_ - height;
    if (y + shown->y_ <= 0) y = -shown->y_;
  }
  setPosition(x, y);
}

void UiTreeList::updateItem(const UiTreeItem* item, bool with_margin_left) {
  if (!item || !isCreated()) return;
  measure();
  // The expand box lies to the left of the item, so it is repainted only if the margin is asked
  // for.
  const int margin = with_margin_left && box_image_ ? box_image_->getWidth() + 8 : 0;
  updateArea(item->x_ + pos_x_ - margin, item->y_ + pos_y_, content_width_ + margin,
             rowHeight(*item));
}

// ---- Items.

void UiTreeList::link(UiTreeItem* item, UiTreeItem* parent, UiTreeItem* before) {
  // The references pick the ends of the parent's chain or of the root chain, so both cases share
  // one path. The item must not be in a chain yet, and before must be a child of parent; null for
  // before appends.
  UiTreeItem*& first = parent ? parent->first_ : first_;
  UiTreeItem*& last = parent ? parent->last_ : last_;
  item->parent_ = parent;
  item->next_ = before;
  // Without a successor the old last item comes before the new one, so it has to be read before
  // last is overwritten.
  item->prev_ = before ? before->prev_ : last;
  (item->prev_ ? item->prev_->next_ : first) = item;
  (before ? before->prev_ : last) = item;
}

// Children stay attached to the item, so the whole branch leaves with it. The references are taken
// while parent_ is still set, as that tells which chain to mend.
void UiTreeList::unlink(UiTreeItem* item) {
  UiTreeItem*& first = item->parent_ ? item->parent_->first_ : first_;
  UiTreeItem*& last = item->parent_ ? item->parent_->last_ : last_;
  (item->prev_ ? item->prev_->next_ : first) = item->next_;
  (item->next_ ? item->next_->prev_ : last) = item->prev_;
  item->prev_ = item->next_ = item->parent_ = nullptr;
}

// Common end of the four ways to add, called once the item is linked. The target hears of the
// insertion first and of a new current item afterwards.
void UiTreeList::finishInsertion(UiTreeItem* item, bool may_become_current, bool notify) {
  item->x_ = item->y_ = 0;
  // The item may arrive already selected, or with a branch that has selected items. selected_ has
  // to know them, or killSelection() would pass them by.
  if (item->isSelected()) selected_.insert(item);
  forEachItem(item->first_, [&](UiTreeItem& each) {
    if (each.isSelected()) selected_.insert(&each);
  });
  UiTreeItem* const old_current = current_;
  // Only an item that is alone at the root becomes current, and only if there is no current item.
  if (may_become_current && !current_ && first_ == item && !item->next_) current_ = item;
  if (isCreated()) item->create();
  if (notify) this->notify(SEL_INSERTED, item);
  if (notify && current_ != old_current) tellSelf(SEL_CHANGED, current_);
  // Checked anew, since a handler of the messages above may have made another item current.
  if (current_ == item && current_ != old_current) {
    if (hasFocus()) item->setFocus(true);
    if (selectMode() == TREELIST_BROWSESELECT && item->isEnabled()) selectItem(item, notify);
  }
  recalc();
}

UiTreeItem* UiTreeList::addItemFirst(UiTreeItem* parent, UiTreeItem* item, bool notify) {
  require(*this, __func__, item);
  link(item, parent, parent ? parent->first_ : first_);
  // expandBranch() opens only items that carry this bit.
  if (parent) parent->setBit(UiTreeItem::HASITEMS, true);
  finishInsertion(item, true, notify);
  return item;
}

UiTreeItem* UiTreeList::addItemLast(UiTreeItem* parent, UiTreeItem* item, bool notify) {
  require(*this, __func__, item);
  link(item, parent, nullptr);
  if (parent) parent->setBit(UiTreeItem::HASITEMS, true);
  finishInsertion(item, true, notify);
  return item;
}

UiTreeItem* UiTreeList::addItemAfter(UiTreeItem* other, UiTreeItem* item, bool notify) {
  require(*this, __func__, item);
  require(*this, __func__, other, "other item");
  link(item, other->parent_, other->next_);
  // The list already holds the other item, so the new one is not put forward as current.
  finishInsertion(item, false, notify);
  return item;
}

UiTreeItem* UiTreeList::addItemBefore(UiTreeItem* other, UiTreeItem* item, bool notify) {
  require(*this, __func__, item);
  require(*this, __func__, other, "other item");
  link(item, other->parent_, other);
  finishInsertion(item, false, notify);
  return item;
}

// Moves the item with its whole branch to the end of the new parent's children, or of the root
// items if parent is null. Nothing is reported, and selection and current item stay. The new
// parent must not lie inside the moved branch, or the links would form a ring.
void UiTreeList::reparentItem(UiTreeItem* item, UiTreeItem* parent) {
  require(*this, __func__, item);
  if (item->parent_ == parent) return;
  unlink(item);
  link(item, parent, nullptr);
  recalc();
}

void UiTreeList::removeItem(UiTreeItem* item, bool notify) {
  if (!item) return;
  // Children go first, so each gets its own SEL_DELETED and none is left without a parent.
  if (item->first_) removeItems(item->first_, item->last_, notify);
  // Sent while the item is still linked and alive, so the receiver can look at it. The neighbour
  // and the old current item are read afterwards, in case the receiver changed them.
  if (notify) this->notify(SEL_DELETED, item);
  UiTreeItem* const old_current = current_;
  UiTreeItem* const neighbour = item->next_ ? item->next_ : item->prev_;
  // These must not point to a deleted item. They move to the next sibling, else to the previous
  // one, and become null if the item was alone in its chain.
  for (UiTreeItem** mark : {&anchor_, &extent_, &current_}) {
    if (*mark == item) *mark = neighbour;
  }
  if (cursor_ == item) cursor_ = nullptr;
  unlink(item);
  // rows_ still holds the item about to be deleted. With the flag up, a handler that asks for an
  // item's position makes measure() rebuild the rows first.
  setFlag(FLAG_RECALC);
  selected_.erase(item);
  deleteItem(item);
  if (notify && current_ != old_current) tellSelf(SEL_CHANGED, current_);
  // The item is gone by now, so its pointer is compared but not followed. The neighbour takes over
  // the focus and, in browse mode, the selection.
  if (old_current == item && current_) {
    if (hasFocus()) current_->setFocus(true);
    if (selectMode() == TREELIST_BROWSESELECT && current_->isEnabled()) {
      selectItem(current_, notify);
    }
  }
  recalc();
  updateArea();
}

void UiTreeList::removeItems(UiTreeItem* first, UiTreeItem* last, bool notify) {
  for (UiTreeItem* item = first; item;) {
    // Read before removeItem() deletes the item.
    UiTreeItem* const next = item->next_;
    removeItem(item, notify);
    // Both ends are removed. last must follow first in the same chain, otherwise the loop runs to
    // the end of the chain.
    if (item == last) break;
    item = next;
  }
}

void UiTreeList::clearItems(bool notify) {
  if (first_) removeItems(first_, last_, notify);
}

void UiTreeList::setItemText(UiTreeItem* item, const UiString& text) {
  require(*this, __func__, item)->setText(text);
  // The width changes with the text, and the height too if the label was empty or becomes so.
  recalc();
  updateArea();
}

UiString UiTreeList::getItemText(const UiTreeItem* item) const {
  return require(*this, __func__, item)->getText();
}

void UiTreeList::setItemOpenIcon(UiTreeItem* item, UiIcon* icon) {
  require(*this, __func__, item)->setOpenIcon(icon);
  // The list will not run create() again for this item, so an icon that comes later is created
  // here.
  if (icon && isCreated()) icon->create();
  recalc();
}

UiIcon* UiTreeList::getItemOpenIcon(const UiTreeItem* item) const {
  return require(*this, __func__, item)->getOpenIcon();
}

void UiTreeList::setItemClosedIcon(UiTreeItem* item, UiIcon* icon) {
  require(*this, __func__, item)->setClosedIcon(icon);
  if (icon && isCreated()) icon->create();
  recalc();
}

UiIcon* UiTreeList::getItemClosedIcon(const UiTreeItem* item) const {
  return require(*this, __func__, item)->getClosedIcon();
}

void UiTreeList::setItemData(UiTreeItem* item, void* data) const {
  require(*this, __func__, item)->setData(data);
}

void* UiTreeList::getItemData(const UiTreeItem* item) const {
  return require(*this, __func__, item)->getData();
}

bool UiTreeList::isItemCurrent(const UiTreeItem* item) const {
  return require(*this, __func__, item) == current_;
}

bool UiTreeList::isItemLeaf(const UiTreeItem* item) const {
  // Goes by the real children; the HASITEMS bit does not count.
  return !require(*this, __func__, item)->first_;
}

bool UiTreeList::isItemSelected(const UiTreeItem* item) const {
  return require(*this, __func__, item)->isSelected();
}

bool UiTreeList::isItemEnabled(const UiTreeItem* item) const {
  return require(*this, __func__, item)->isEnabled();
}

bool UiTreeList::isItemOpen(const UiTreeItem* item) const {
  return require(*this, __func__, item)->has(UiTreeItem::OPENED);
}

bool UiTreeList::isItemExpanded(const UiTreeItem* item) const {
  // While hoverTracks() holds, every branch counts as expanded, whatever its own bit says.
  return require(*this, __func__, item)->isExpanded() || hoverTracks();
}

bool UiTreeList::enableItem(UiTreeItem* item) {
  // The return value tells whether anything changed.
  if (require(*this, __func__, item)->isEnabled()) return false;
  item->setEnabled(true);
  updateItem(item);
  return true;
}

bool UiTreeList::disableItem(UiTreeItem* item) {
  if (!require(*this, __func__, item)->isEnabled()) return false;
  item->setEnabled(false);
  updateItem(item);
  return true;
}

// ---- The current item and the selection.

void UiTreeList::setTakesReturn(bool takes) {
  if (hasFlag(FLAG_CONSUMES_RETURN) == takes) return;
  setFlag(FLAG_CONSUMES_RETURN, takes);
  setDefault(DEFAULT_REPAINT);
}

// Takes the focus and the open state from the old item and gives them to the new one, then sends
// SEL_CHANGED when all is in place. A null item leaves the list without a current one.
void UiTreeList::setCurrentItem(UiTreeItem* item, bool notify) {
  if (item != current_) {
    UiTreeItem* const old = current_;
    // Its selection stays: the modes deselect what they must, and tell the target.
    if (old && hasFocus()) {
      old->setFocus(false);
      updateItem(old);
    }
    if (old) closeItem(old, notify);
    current_ = item;
    if (item && hasFocus()) {
      item->setFocus(true);
      updateItem(item);
    }
    // Return is claimed only while the current item is expanded or accepts Enter itself.
    setTakesReturn(item && (item->isExpanded() || item->acceptsEnter()));
    if (item) openItem(item, notify);
    if (notify) tellSelf(SEL_CHANGED, current_);
  }
  // Stands outside the test above, so choosing the current item again still selects it if it had
  // lost its selection.
  if (selectMode() == TREELIST_BROWSESELECT && current_ && current_->isEnabled()) {
    selectItem(current_, notify);
  }
}

// Keeps the item's bit and selected_ in step, repaints the row and reports. Selection changes go
// through here, because killSelection() finds its work through the set.
void UiTreeList::changeSelection(UiTreeItem* item, bool selected, bool notify) {
  item->setSelected(selected);
  // The set follows what the item says after the call, not what was asked for.
  if (item->isSelected()) {
    selected_.insert(item);
  } else {
    selected_.erase(item);
  }
  updateItem(item);
  report(notify, selected ? SEL_SELECTED : SEL_DESELECTED, item);
}

// Returns false if the item was selected already. Single and browse mode clear the old selection
// first, so at most one item stays selected; the other two modes add to it.
bool UiTreeList::selectItem(UiTreeItem* item, bool notify) {
  if (require(*this, __func__, item)->isSelected()) return false;
  switch (selectMode()) {
    case TREELIST_SINGLESELECT:
    case TREELIST_BROWSESELECT:
      killSelection(notify);
      [[fallthrough]];
    case TREELIST_EXTENDEDSELECT:
    case TREELIST_MULTIPLESELECT:
      changeSelection(item, true, notify);
      break;
    default:
      break;
  }
  return true;
}

bool UiTreeList::deselectItem(UiTreeItem* item, bool notify) {
  if (!require(*this, __func__, item)->isSelected()) return false;
  switch (selectMode()) {
    case TREELIST_EXTENDEDSELECT:
    case TREELIST_SINGLESELECT:
    case TREELIST_MULTIPLESELECT:
      changeSelection(item, false, notify);
      break;
    // Browse mode ends up here and keeps its selection.
    default:
      break;
  }
  return true;
}

// Single mode can end with nothing selected, browse mode only ever switches to the item, and the
// other two flip this item and leave the rest alone.
bool UiTreeList::toggleItem(UiTreeItem* item, bool notify) {
  require(*this, __func__, item);
  switch (selectMode()) {
    case TREELIST_SINGLESELECT:
      if (item->isSelected()) {
        changeSelection(item, false, notify);
      } else {
        killSelection(notify);
        changeSelection(item, true, notify);
      }
      break;
    case TREELIST_BROWSESELECT:
      if (!item->isSelected()) {
        killSelection(notify);
        changeSelection(item, true, notify);
      }
      break;
    case TREELIST_EXTENDEDSELECT:
    case TREELIST_MULTIPLESELECT:
      changeSelection(item, !item->isSelected(), notify);
      break;
    default:
      break;
  }
  return true;
}

bool UiTreeList::killSelection(bool notify) {
  // Drops items whose bit was cleared without going through changeSelection().
  std::erase_if(selected_, [](const UiTreeItem* item) { return !item->isSelected(); });
  if (selected_.empty()) return false;
  // The common case of one selected item needs no walk through the tree.
  if (selected_.size() == 1) {
    changeSelection(*selected_.begin(), false, notify);
    return true;
  }
  // Depth first, as far as the last selected item.
  const std::function<bool(UiTreeItem*)> walk = [&](UiTreeItem* first) {
    // changeSelection() shrinks the set as the walk goes on. Once it is empty walk() returns
    // false, which ends the loops on all levels above. Going through the tree also reports the
    // items in their order from top to bottom.
    for (UiTreeItem* item = first; item && !selected_.empty(); item = item->next_) {
      if (item->isSelected()) changeSelection(item, false, notify);
      if (!walk(item->first_)) return false;
    }
    return !selected_.empty();
  };
  walk(first_);
  return true;
}

// Makes the range from the anchor to the item selected, and undoes what the previous extension
// selected beyond it. Items outside both ranges keep their state.
bool UiTreeList::extendSelection(UiTreeItem* item, bool notify) {
  if (!item || !anchor_ || !extent_) return false;
  // Positions in the order of all items, collapsed ones included.
  std::vector<UiTreeItem*> order;
  forEachItem(first_, [&](UiTreeItem& each) { order.push_back(&each); });
  // Gives a usable position only for items of this list; removeItem() keeps anchor_ and extent_
  // from pointing to deleted ones.
  const auto at = [&](const UiTreeItem* wanted) {
    return std::ranges::find(order, wanted) - order.begin();
  };
  const auto anchor = at(anchor_);
  const auto target = at(item);
  const auto extent = at(extent_);
  bool changed = false;
  // With the anchor at 2, the old extent at 5 and the new item at 3, the loop runs from 2 to 5: 2
  // and 3 are selected, 4 and 5 are deselected.
  for (auto i = std::min({anchor, target, extent}); i <= std::max({anchor, target, extent}); ++i) {
    const bool wanted = std::min(anchor, target) <= i && i <= std::max(anchor, target);
    const bool was_in_range = std::min(anchor, extent) <= i && i <= std::max(anchor, extent);
    if (wanted && !order[i]->isSelected()) {
      changeSelection(order[i], true, notify);
      changed = true;
    } else if (!wanted && was_in_range && order[i]->isSelected()) {
      changeSelection(order[i], false, notify);
      changed = true;
    }
  }
  // The next call needs this to know which range to take back.
  extent_ = item;
  return changed;
}

// OPENED follows the current item, through setCurrentItem(). It does not show any children; that
// is up to expandTree().
bool UiTreeList::openItem(UiTreeItem* item, bool notify) {
  if (require(*this, __func__, item)->has(UiTreeItem::OPENED)) return false;
  item->setOpened(true);
  updateItem(item);
  report(notify, SEL_OPENED, item);
  return true;
}

bool UiTreeList::closeItem(UiTreeItem* item, bool notify) {
  if (!require(*this, __func__, item)->has(UiTreeItem::OPENED)) return false;
  item->setOpened(false);
  updateItem(item);
  report(notify, SEL_CLOSED, item);
  return true;
}

bool UiTreeList::expandTree(UiTreeItem* tree, bool notify) {
  require(*this, __func__, tree, "tree");
  // canExpand() may refuse, and the branch then stays as it is.
  if (tree->isExpanded() || !canExpand(tree, notify)) return false;
  if (notify) {
    tellSelf(SEL_EXPANDED, tree);
  } else {
    // Nobody is told, but the branch opens all the same.
    tree->setExpanded(true);
    // Without children the rows stay where they are, so repainting this one is enough.
    tree->first_ ? recalc() : updateItem(tree);
  }
  return true;
}

bool UiTreeList::collapseTree(UiTreeItem* tree, bool notify) {
  require(*this, __func__, tree, "tree");
  if (!tree->isExpanded()) return false;
  tree->setExpanded(false);
  // While hoverTracks() holds, the children stay on screen, so neither layout nor repainting is
  // needed.
  if (!hoverTracks()) tree->first_ ? recalc() : updateItem(tree);
  report(notify, SEL_COLLAPSED, tree);
  return true;
}

// Opens the item and everything below it, or the whole tree if item is null.
void UiTreeList::expandBranch(UiTreeItem* item, bool notify) {
  const std::function<void(UiTreeItem*)> expand = [&](UiTreeItem* first) {
    for (UiTreeItem* child = first; child; child = child->next_) {
      if (!child->has(UiTreeItem::HASITEMS)) continue;
      // Comes before the descent, so children that a handler adds when the branch opens are opened
      // as well.
      expandTree(child, notify);
      expand(child->first_);
    }
  };
  if (item) {
    expandTree(item, notify);
    expand(item->first_);
  } else {
    expand(first_);
  }
}

// ---- Search and order.

UiTreeItem* UiTreeList::findItem(const UiString& text, UiTreeItem* start, uint32_t flags) const {
  // Searches one chain of siblings and does not enter branches: that of start, or the root items
  // if start is null. start itself is tested first.
  constexpr uint32_t kBackward = 0x1, kWrap = 0x2, kIgnoreCase = 0x4, kPrefix = 0x10;
  UiTreeItem* level_first = start ? (start->parent_ ? start->parent_->first_ : first_) : first_;
  UiTreeItem* level_last = start ? (start->parent_ ? start->parent_->last_ : last_) : last_;
  if (!level_first) return nullptr;
  // For a prefix only as many characters as the text has are compared.
  const int count = flags & kPrefix ? text.length() : UiString::kToEnd;
  const auto matches = [&](const UiTreeItem* item) {
    const UiString& label = item->getText();
    // A whole match needs equal lengths, so most labels fall out before any characters are
    // compared.
    if (!(flags & kPrefix) && label.length() != text.length()) return false;
    return (flags & kIgnoreCase ? UiString::compareCase(label, text, count)
                                : UiString::compare(label, text, count)) == 0;
  };
  const bool backward = flags & kBackward;
  UiTreeItem* from = start ? start : (backward ? level_last : level_first);
  for (UiTreeItem* item = from; item; item = backward ? item->prev_ : item->next_) {
    if (matches(item)) return item;
  }
  if (flags & kWrap) {
    // Covers what the first loop left out and stops before the item where it began. Among A, B, C
    // and D, a forward search from C tries C, D, A and B.
    for (UiTreeItem* item = backward ? level_last : level_first; item && item != from;
         item = backward ? item->prev_ : item->next_) {
      if (matches(item)) return item;
    }
  }
  return nullptr;
}

int UiTreeList::ascending(const UiTreeItem& a, const UiTreeItem& b, void*) {
  // A positive result puts a after b. Case is ignored, and texts that differ in nothing else keep
  // their order, because sortChain() is stable.
  return UiString::compareCase(a.getText(), b.getText());
}

int UiTreeList::descending(const UiTreeItem& a, const UiTreeItem& b, void*) {
  return UiString::compareCase(b.getText(), a.getText());
}

// A stable merge of the chain, which keeps runs that are in order.
void UiTreeList::sortChain(UiTreeItem*& first, UiTreeItem*& last) {
  std::vector<UiTreeItem*> items;
  for (UiTreeItem* item = first; item; item = item->next_) items.push_back(item);
  std::ranges::stable_sort(items, [&](const UiTreeItem* a, const UiTreeItem* b) {
    // a goes first if the comparison puts b after it. Equal items give false both ways round, as
    // the sort requires.
    return sort_(*b, *a, sort_data_) > 0;
  });
  UiTreeItem* previous = nullptr;
  for (UiTreeItem* item : items) {
    item->prev_ = previous;
    if (previous) previous->next_ = item;
    previous = item;
  }
  // The new last item still carries its link from the old order, which could lead back into the
  // chain.
  if (previous) previous->next_ = nullptr;
  // first and last refer to the ends held by the parent or the list, so writing them finishes the
  // relinking. An empty chain sets both to null.
  first = items.empty() ? nullptr : items.front();
  last = previous;
}

void UiTreeList::sortRootItems() {
  // Without a comparison function the items keep their order.
  if (!sort_) return;
  sortChain(first_, last_);
  recalc();
  updateArea();
}

void UiTreeList::sortChildItems(UiTreeItem* item) {
  if (!sort_ || !item) return;
  // Sorts the direct children; their own branches move with them but stay unsorted inside.
  sortChain(item->first_, item->last_);
  if (item->isExpanded()) {
    recalc();
    updateArea();
  }
}

// ---- Streams.

void UiTreeList::save(UiStream& stream) const {
  // load() has to read the same fields in the same order. The items below the named ones are
  // reached through the links that each item saves.
  UiScrollArea::save(stream);
  stream.save(first_, last_, anchor_, current_, extent_, font_, text_color_,
              inactive_sel_back_color_, inactive_sel_text_color_, line_color_, tree_width_,
              tree_height_, visible_, indent_, help_);
}

void UiTreeList::load(UiStream& stream) {
  UiScrollArea::load(stream);
  stream.load(first_, last_, anchor_, current_, extent_, font_, text_color_,
              inactive_sel_back_color_, inactive_sel_text_color_, line_color_, tree_width_,
              tree_height_, visible_, indent_, help_);
  // A stream without a font must not leave the list unable to measure its rows.
  if (!font_) font_ = getApp()->getNormalFont();
  selected_.clear();
  // selected_ is not in the stream, so it is rebuilt from the bits of the loaded items.
  forEachItem(first_, [&](UiTreeItem& item) {
    if (item.isSelected()) selected_.insert(&item);
  });
  // rows_ is not in the stream either; measure() fills it at the first request.
  setFlag(FLAG_RECALC);
}

/*
 * Draws a row or column of sections, and lets the user press a section like a button or drag its
 * edge to resize it. The geometry is written for a horizontal header; axis().turn maps points and
 * boxes to that form and back, so the same code serves both directions. Positions are not stored:
 * sections() works them out from the items at each use. A press copies its section into active_,
 * motion updates that copy, and endPress() clears the press on release, on loss of the grab and
 * before items are removed.
 */
#include "gui/lists/header.h"

#include "gui/lists/item_stream.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"

namespace {

// An edge can be taken this far to either side of it.
constexpr int kEdgeReach = 8;
constexpr int kSplitLineWidth = 2;

}  // namespace

UI_DEFINE_CLASS(UiHeader, UiFrame, on<&UiHeader::onMotion>(SEL_MOTION),
                on<&UiHeader::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiHeader::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiHeader::onUngrabbed>(SEL_UNGRABBED),
                on<&UiHeader::onTipTimer>(SEL_TIMEOUT, ID_TIPTIMER),
                on<&UiHeader::onQueryHint>(SEL_UPDATE, ID_QUERY_HINT),
                on<&UiHeader::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP));

UiHeader::UiHeader(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                   const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding),
      text_color_(getApp()->getForeColor()),
      font_(getApp()->getNormalFont()) {
  target_ = target;
  message_ = message;
}

void UiHeader::create() {
  UiFrame::create();
  font_->create();
  for (const auto& item : items_) item->create();
}

void UiHeader::detach() {
  UiFrame::detach();
  font_->detach();
  for (const auto& item : items_) item->detach();
}

std::unique_ptr<UiHeaderItem> UiHeader::createItem(const UiString& text, UiIcon* icon, int size,
                                                   void* data) {
  return std::make_unique<UiHeaderItem>(text, icon, size, data);
}

// Valid indices run from 0 to the count less one. The operation is the caller's name, passed on to
// the index check.
UiHeaderItem& UiHeader::itemAt(int index, const char* operation) const {
  uiRequireIndex(*this, operation, index, 0, getNumItems());
  return *items_[index];
}

void UiHeader::report(bool notify, UiMessageType type, int index) {
  if (notify) this->notify(type, uiToData(index));
}

int UiHeader::insertItem(int index, std::unique_ptr<UiHeaderItem> item, bool notify) {
  uiRequireItem(*this, __func__, item.get());
  // The bound is one higher than elsewhere because the index may equal the count, which appends:
  // with three items, 0 to 3 are valid.
  uiRequireIndex(*this, __func__, index, 0, getNumItems() + 1);
  // Before the header is created this is left to create(), which goes through all items.
  if (hasFlag(FLAG_CREATED)) item->create();
  items_.insert(items_.begin() + index, std::move(item));
  recalc();
  report(notify, SEL_INSERTED, index);
  return index;
}

int UiHeader::replaceItem(int index, std::unique_ptr<UiHeaderItem> item, bool notify) {
  uiRequireItem(*this, __func__, item.get());
  // The new item takes over the size of the old one, so a section that the user has resized keeps
  // its size. This call also checks the index before anything is reported.
  item->size_ = itemAt(index, __func__).size_;
  // Reported before the exchange, so the target can still read the old item.
  report(notify, SEL_REPLACED, index);
  if (hasFlag(FLAG_CREATED)) item->create();
  items_[index] = std::move(item);
  recalc();
  return index;
}

void UiHeader::removeItem(int index, bool notify) {
  uiRequireIndex(*this, __func__, index, 0, getNumItems());
  // The target hears of it while the item still exists under this index.
  report(notify, SEL_DELETED, index);
  // A press in progress must end before the erase, since active_ names its section by index and
  // the indices behind the removed one move down.
  endPress();
  items_.erase(items_.begin() + index);
  recalc();
}

void UiHeader::clearItems(bool notify) {
  // All items are still there during these reports, so each index is valid when the target gets
  // it.
  for (int index = 0; index < getNumItems(); ++index) report(notify, SEL_DELETED, index);
  endPress();
  items_.clear();
  recalc();
}

void UiHeader::swapItems(int first, int second, bool notify) {
  // Both indices are checked before anything moves.
  for (const int index : {first, second}) uiRequireIndex(*this, __func__, index, 0, getNumItems());
  std::swap(items_[first], items_[second]);
  // The sum of the sizes stays the same, so a repaint is enough.
  updateArea();
  for (const int index : {first, second}) report(notify, SEL_CHANGED, index);
}

void UiHeader::setItemText(int index, const UiString& text) {
  UiHeaderItem& item = itemAt(index, __func__);
  if (item.getText() == text) return;
  item.setText(text);
  updateArea();
}

void UiHeader::setItemIcon(int index, UiIcon* icon) {
  UiHeaderItem& item = itemAt(index, __func__);
  if (item.getIcon() == icon) return;
  item.setIcon(icon);
  // The header's own create() has run already and will not reach the new icon.
  if (hasFlag(FLAG_CREATED)) item.create();
  updateArea();
}

void UiHeader::setItemSize(int index, int size) {
  // Negative sizes become 0, which leaves the section in place without any extent.
  changeLayout(itemAt(index, __func__).size_, std::max(size, 0));
}

void UiHeader::setHeaderStyle(uint32_t style) {
  if (!replaceOptions(HEADER_STYLE_MASK, style)) return;
  recalc();
  updateArea();
}

int UiHeader::extentOf(const UiHeaderItem& item) const {
  return isVertical() ? item.getHeight(*this) : item.getWidth(*this);
}

std::vector<UiHeader::Section> UiHeader::sections() const {
  std::vector<Section> shown;
  // The box starts with no width at the left padding, so its right end is where the first section
  // begins. With padding 4 and items of 50, a hidden one and 30, the sections are item 0 from 4 to
  // 54 and item 2 from 54 to 84. Each carries its item index, which need not be its position in
  // the vector.
  UiRectangle box{isVertical() ? 0 : getPadding().left, 0, 0, axis().turn(area()).h};
  for (int index = 0; index < getNumItems(); ++index) {
    if (!isItemShown(index)) continue;
    box.x = box.right();
    box.w = extentOf(*items_[index]);
    shown.push_back({index, axis().turn(box)});
  }
  return shown;
}

int UiHeader::getItemOffset(int index) const {
  uiRequireIndex(*this, __func__, index, 0, getNumItems());
  int offset = 0;
  for (int before = 0; before < index; ++before) {
    // Hidden items take no room, so a hidden item's own offset is the place where it would appear.
    if (isItemShown(before)) offset += extentOf(*items_[before]);
  }
  return offset;
}

int UiHeader::getItemAt(int coordinate) const {
  for (const Section& section : sections()) {
    const UiRectangle box = axis().turn(section.box);
    // The start belongs to the section and the end does not, so a coordinate on a shared border
    // gives the later one. A section of size 0 is never found.
    if (box.x <= coordinate && coordinate < box.right()) return section.index;
  }
  return kNoItem;
}

UiPoint UiHeader::defaultExtents() const {
  UiPoint extents;
  for (int index = 0; index < getNumItems(); ++index) {
    const UiHeaderItem& item = *items_[index];
    const UiPoint size = axis().turn(UiPoint{item.getWidth(*this), item.getHeight(*this)});
    // Hidden items add nothing to the length but still count for the thickness, so hiding one does
    // not make the header thinner. The result is in turned form, and the callers turn it back.
    if (isItemShown(index)) extents.x += size.x;
    extents.y = std::max(extents.y, size.y);
  }
  return extents;
}

int UiHeader::getDefaultWidth() { return axis().turn(defaultExtents()).x; }

int UiHeader::getDefaultHeight(int) { return axis().turn(defaultExtents()).y; }

void UiHeader::layout() {
  updateArea();
  UiFrame::layout();
}

void UiHeader::paint(UiDC& dc, const UiRectangle& rectangle) {
  bool drawn = false;
  {
    drawn_by_theme_ = true;
    // Clears the flag when the block is left, by an exception too, and before the header draws
    // itself below.
    const struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{drawn_by_theme_};
    drawn = getApp()->getTheme()->drawHeader(dc, *this);
  }
  if (!drawn) drawBackground(dc, rectangle);
}

void UiHeader::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  dc.setBackground(back_color_);
  int end = 0;
  for (const auto& [index, box] : sections()) {
    // Updated before the section can be skipped, so the space behind the last one is right even
    // when that section lies outside the painted rectangle.
    end = axis().turn(box).right();
    if (box.empty() || !box.overlaps(rectangle)) continue;
    items_[index]->draw(*this, dc, box);
    drawSectionFrame(dc, box, index == getPressedItem());
  }
  // What the sections leave free is framed like one more raised section.
  const UiRectangle rest = axis().turn(area()).shrunk({.left = end});
  if (!rest.empty()) drawSectionFrame(dc, axis().turn(rest), /*pushed_in=*/false);
}

void UiHeader::drawSectionFrame(UiDC& dc, const UiRectangle& box, bool pushed_in) const {
  const uint32_t style = (pushed_in ? FRAME_SUNKEN : FRAME_RAISED) | (options_ & FRAME_THICK);
  const UiClipScope clip(dc, box);
  drawBorder(dc, box, style);
}

// Behind an edge, a following narrow section wins, so that it can be pulled open again.
std::optional<UiHeader::Section> UiHeader::edgeAt(int along) const {
  std::optional<Section> found;
  for (const Section& section : sections()) {
    const int edge = axis().turn(section.box).right();
    // With edges at 100 and 105, a pointer at 103 is in reach of both and takes the second. At 98
    // it is still before the first edge, so the search stops with the first.
    if (along < edge - kEdgeReach) break;
    if (along < edge + kEdgeReach) found = section;
    if (along < edge) break;
  }
  return found;
}

std::optional<UiHeader::Section> UiHeader::buttonAt(int along) const {
  if (!hasOption(HEADER_BUTTON)) return std::nullopt;
  // The stretch within kEdgeReach of an edge is left for resizing. Horizontal sections from 0 to
  // 50 and 50 to 100 act as buttons from 0 to 41 and from 58 to 91. The first has no edge before
  // it and needs no margin there; later ones of 16 or less have no button part at all.
  int margin = isVertical() ? kEdgeReach : 0;
  for (const Section& section : sections()) {
    const UiRectangle box = axis().turn(section.box);
    if (box.x + margin <= along && along < box.right() - kEdgeReach) return section;
    margin = kEdgeReach;
  }
  return std::nullopt;
}

UiCursor* UiHeader::resizeCursor() const {
  return getApp()->getDefaultCursor(isVertical() ? CURSOR_ROW_SPLITTER : CURSOR_COLUMN_SPLITTER);
}

void UiHeader::setPushedIn(bool pushed_in) {
  if (pushed_in == pushed_in_) return;
  pushed_in_ = pushed_in;
  updateArea(active_.box);
}

// The line crosses the whole parent, and goes when it is inverted again.
void UiHeader::invertSplitLine() {
  // With tracking the sections themselves follow the pointer, so there is no line to draw.
  if (hasOption(HEADER_TRACKING) || !getParent()->isCreated()) return;
  UiRectangle line = axis().turn(getParent()->area());
  // The box is relative to the header, while the line is drawn in the parent, so the header's
  // position is added.
  line.x = axis().turn(active_.box.moved({x_, y_})).right();
  line.w = kSplitLineWidth;
  UiPaintDevice dc = UiPaintDevice::forWindow(*getParent());
  // Lets the line run over the parent's child windows, the header among them.
  dc.setClipChildren(false);
  dc.setFunction(BLT_INVERT);
  dc.fillRectangle(axis().turn(line));
}

UiResult UiHeader::onLeftButtonPress(const UiMessage& message) {
  if (onButtonPress(message)) return 1;
  if (!isEnabled()) return 0;
  const int along = axis().turn(message.event().windowPoint()).x;
  if (const auto button = buttonAt(along)) {
    active_ = *button;
    setPushedIn(true);
  } else if (const auto edge = edgeAt(along)) {
    active_ = *edge;
    // The distance from the edge to the pointer, kept so that the edge does not jump. An edge at
    // 100 taken at 103 gives 3, and a pointer at 120 then puts the edge at 117.
    grip_offset_ = along - axis().turn(active_.box).right();
    setFlag(FLAG_DRAGGING);
    setDragCursor(resizeCursor());
    invertSplitLine();
  } else {
    return 1;
  }
  setFlag(FLAG_PRESSED);
  // Held off until endPress() sets it again.
  setFlag(FLAG_UPDATE, false);
  return 1;
}

void UiHeader::dragEdge(int along) {
  UiRectangle box = axis().turn(active_.box);
  const int size = std::max(along - grip_offset_ - box.x, 0);
  if (size == box.w) return;
  box.w = size;
  // The old line has to be inverted away before the box changes, because its place is derived from
  // active_.box. The second call draws it at the new place.
  invertSplitLine();
  active_.box = axis().turn(box);
  invertSplitLine();
  // With tracking the item is resized and reported at each step. Otherwise only active_ changes,
  // and the item waits for the release.
  if (hasOption(HEADER_TRACKING)) {
    setItemSize(active_.index, size);
    notify(SEL_CHANGED, uiToData(active_.index));
  }
}

UiResult UiHeader::onMotion(const UiMessage& message) {
  const bool hint_was_due = hasFlag(FLAG_HINT);
  setFlag(FLAG_HINT, false);
  const UiPoint point = message.event().windowPoint();
  const int along = axis().turn(point).x;
  if (hasFlag(FLAG_DRAGGING)) {
    dragEdge(along);
  } else if (hasFlag(FLAG_PRESSED)) {
    // The section comes up when the pointer leaves it and goes down again on return, so a release
    // outside sends no command.
    setPushedIn(active_.box.contains(point));
  } else if (isEnabled() && edgeAt(along)) {
    setDefaultCursor(resizeCursor());
  } else {
    setDefaultCursor(getApp()->getDefaultCursor(CURSOR_ARROW));
    // Each such move starts the wait again, so FLAG_HINT is set only once the pointer has rested
    // for the whole pause.
    tip_timer_.start(getApp()->getMenuPause(), ID_TIPTIMER);
    return hint_was_due;
  }
  return 1;
}

void UiHeader::endPress() {
  if (hasFlag(FLAG_DRAGGING)) {
    setDragCursor(getApp()->getDefaultCursor(CURSOR_ARROW));
    // Removes the line, so it must run while active_ still has the last box and only if a drag is
    // on. A second endPress() finds the flag cleared and inverts nothing.
    invertSplitLine();
  }
  setPushedIn(false);
  setFlag(FLAG_PRESSED | FLAG_DRAGGING | FLAG_CHANGED, false);
  setFlag(FLAG_UPDATE);
}

UiResult UiHeader::onLeftButtonRelease(const UiMessage& message) {
  // Both are read first because endPress() clears the state they come from. active_ itself is left
  // as it was and still serves below.
  const bool clicked = pushed_in_;
  const bool resized = hasFlag(FLAG_DRAGGING) && !hasOption(HEADER_TRACKING);
  endPress();
  if (onButtonRelease(message)) return 1;
  if (!isEnabled()) return 0;
  if (resized) setItemSize(active_.index, axis().turn(active_.box).w);
  // A drag with tracking reports nothing here, since dragEdge() has told the target of each change
  // already.
  report(resized || clicked, resized ? SEL_CHANGED : SEL_COMMAND, active_.index);
  return 1;
}

UiResult UiHeader::onUngrabbed(const UiMessage& message) {
  // Losing the grab drops the press: no command is sent, and without tracking the dragged size is
  // not applied.
  endPress();
  return forwardHandled(message);
}

void UiHeader::onTipTimer() {
  tip_timer_.fired();
  setFlag(FLAG_HINT);
}

bool UiHeader::onQueryHint(const UiMessage& message) {
  const std::optional<PointerState> pointer = getCursorPosition();
  // Without a pointer position there is no section to name.
  if (!pointer) return false;
  const int index = getItemAt(axis().turn(pointer->point).x);
  return index != kNoItem && uiAnswerTextQuery(*this, message, getItemText(index));
}

void UiHeader::save(UiStream& stream) const {
  UiFrame::save(stream);
  // Items, colour, font and help are written, and load() reads them in this order. The state of a
  // press is not part of the stream.
  uiSaveItems(stream, items_);
  stream.save(text_color_, font_, help_);
}

void UiHeader::load(UiStream& stream) {
  UiFrame::load(stream);
  items_ = uiLoadItems<UiHeaderItem>(stream);
  stream.load(text_color_, font_, help_);
}

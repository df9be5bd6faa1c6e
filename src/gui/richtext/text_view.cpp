/*
 * Shows one rich text in a scrolling window and turns keys, mouse and commands into scrolling,
 * link opening, selection and copying. Parsing, line breaking and painting belong to the layout
 * object; the view gives it a wrap width and viewport and maps between window and content
 * coordinates, which differ by the margins and the scroll position. Setters raise FLAG_RECALC and
 * size queries or layout() then run relayout(), which clears it, so sizes must be read through the
 * view's own getters. A link goes from a click or Return through routeLink() to the target, then
 * to onCmdOpenLink(). Scroll positions are zero or negative as the text moves up or left.
 */
#include "gui/richtext/text_view.h"

#include <algorithm>

#include "gui/base/keys.h"
#include "gui/graphics/key_codes.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "runtime/xml/tag.h"
#include "texts/rich_text.h"

UI_DEFINE_CLASS(CvTextView, UiScrollArea, on<&CvTextView::onKeyPress>(SEL_KEYPRESS),
                on<&CvTextView::onKeyRelease>(SEL_KEYRELEASE),
                on<&CvTextView::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&CvTextView::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&CvTextView::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&CvTextView::onRightButtonPress>(SEL_RIGHTBUTTONPRESS),
                on<&CvTextView::onMotion>(SEL_MOTION), on<&CvTextView::onLeave>(SEL_LEAVE),
                on<&CvTextView::onFocusIn>(SEL_FOCUSIN), on<&CvTextView::onFocusOut>(SEL_FOCUSOUT),
                on<&CvTextView::onUngrabbed>(SEL_UNGRABBED),
                on<&CvTextView::onSelectionRequest>(SEL_SELECTION_REQUEST),
                on<&CvTextView::onClipboardLost>(SEL_CLIPBOARD_LOST),
                on<&CvTextView::onClipboardRequest>(SEL_CLIPBOARD_REQUEST),
                on<&CvTextView::onQueryHint>(SEL_UPDATE, ID_QUERY_HINT),
                on<&CvTextView::onCmdOpenLink>(SEL_COMMAND, CvTextView::ID_OPEN_LINK),
                on<&CvTextView::onCmdCopy>(SEL_COMMAND, CvTextView::ID_COPY),
                on<&CvTextView::onCmdCopyAll>(SEL_COMMAND, CvTextView::ID_COPY_ALL),
                on<&CvTextView::onCmdSelectAll>(SEL_COMMAND, CvTextView::ID_SELECT_ALL),
                on<&CvTextView::onAutoScrollStep>(SEL_TIMEOUT, ID_AUTOSCROLL));

namespace {

// The one type offered for both the selection and the clipboard; the request handlers below answer
// 0 for other types.
constexpr UiDragType kTextTypes[] = {kUiStringType};

}  // namespace

// ---- The layout that repaints its view.

CvTextLayoutView::CvTextLayoutView(CvTextView* view, uint32_t options)
    : CvTextLayout(view, options), view_(view) {}

// The layout reports areas in content coordinates. Only the corner is converted, since the two
// systems differ by a shift: with margins of 4 and pos_y_ at -50, a rectangle at (10, 20) is
// repainted at (14, -26) with its size unchanged.
void CvTextLayoutView::invalidate(const UiRectangle& rectangle) {
  int x = rectangle.x;
  int y = rectangle.y;
  view_->contentToWindow(x, y);
  view_->updateArea(x, y, rectangle.w, rectangle.h);
}

// ---- Life.

CvTextView::CvTextView(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                       const UiRectangle& bounds)
    : UiScrollArea(parent, options, bounds) {
  target_ = target;
  message_ = message;
  // The view's justify bit is translated into the layout's own flag; the other view options are
  // not passed on.
  layout_ = Processor::MakeRef<CvTextLayoutView>(
      this, options & TEXTVIEW_JUSTIFIED ? TEXT_LAYOUT_JUSTIFIED : 0);
  layout_->setMargins(margin_left_, margin_right_, margin_top_, margin_bottom_);
  layout_->setBackColor(hasOption(TEXTVIEW_BASE_COLOR) ? getApp()->getBaseColor()
                                                       : getApp()->getBackColor());
  resetCaches();
  // FLAG_RECALC makes the first layout() or size query lay the text out, as nothing has been
  // measured yet.
  setFlag(FLAG_ENABLED | FLAG_RECALC);
}

CvTextView::CvTextView(Processor::AutoRef<CvTextLayout> layout, UiComposite* parent,
                       UiObject* target, UiMessageId message, uint32_t options)
    : UiScrollArea(parent, options, {}) {
  target_ = target;
  message_ = message;
  // The layout must not be null here: setLayout() returns early on null and would leave layout_
  // empty, while create() and the setters use it unchecked.
  setLayout(std::move(layout));
  resetCaches();
  setFlag(FLAG_ENABLED | FLAG_RECALC);
}

void CvTextView::setLayout(Processor::AutoRef<CvTextLayout> layout) {
  if (!layout) return;
  layout_ = std::move(layout);
  // The remembered link is a block of the previous layout, so it must not be compared with blocks
  // of the new one.
  key_focus_ = nullptr;
  layout_->setBackColor(hasOption(TEXTVIEW_BASE_COLOR) ? getApp()->getBaseColor()
                                                       : getApp()->getBackColor());
  layout_->setMargins(margin_left_, margin_right_, margin_top_, margin_bottom_);
  // Nothing is laid out here; the flag leaves that to the next layout() or size query.
  setFlag(FLAG_RECALC);
}

CvTextView::~CvTextView() {
  menu_.reset();
  layout_ = nullptr;
}

void CvTextView::create() {
  UiScrollArea::create();
  // The key is kept in hot_key_ so that destroy() removes the same one that was added, even if the
  // text has been replaced in between.
  hot_key_ = layout_->getHotKey();
  if (hot_key_) addHotKey(hot_key_);
  layout_->create();
}

void CvTextView::destroy() {
  // The layout is detached while the window still exists; the base class tears the window down
  // last.
  layout_->detach();
  if (hot_key_) removeHotKey(hot_key_);
  hot_key_ = 0;
  if (menu_) {
    if (menu_->isCreated()) menu_->destroy();
    menu_.reset();
  }
  UiScrollArea::destroy();
}

void CvTextView::resetCaches() {
  // Zero means not yet computed; getWidthForHeight() fills it in on demand.
  minimum_width_ = 0;
  heights_.fill({});
  height_position_ = 0;
}

// ---- Text.

void CvTextView::finishText() {
  // The blocks of the old text are gone.
  key_focus_ = nullptr;
  setFlag(0x100000, false);
  // setText() and setTextFromElement() have hidden the bars by now, so this is the whole width
  // less the margins: 200 wide with margins of 4 gives 192. layout() narrows it later if a
  // vertical bar turns out to be needed.
  wrap_width_ = getWrapWidth(width_);
  layout_->layout(wrap_width_, std::max(height_ - margin_top_ - margin_bottom_, 0), true);
  relayout();
  setLayoutViewport();
  if (isCreated()) layout_->create();
  // relayout() has just cleared the flag. Setting it again makes layout() lay the lines out afresh
  // even when the wrap width stays the same.
  setFlag(FLAG_RECALC);
  recalc();
  layout();
}

// The bars are hidden before parsing so that the new text is first measured without them, and the
// selection is dropped while the text it refers to still exists. finishText() runs even when the
// parser answers false, so the view matches whatever the layout now holds.
bool CvTextView::setText(const UiString& markup) {
  horizontal_->hide();
  vertical_->hide();
  layout_->clearSelection();
  resetCaches();
  const bool result = layout_->parseMarkup(markup);
  finishText();
  return result;
}

// Takes the same steps in the same order as setText(), with an element that is already parsed.
bool CvTextView::setTextFromElement(const CvXMLParser::tag& element) {
  horizontal_->hide();
  vertical_->hide();
  layout_->clearSelection();
  resetCaches();
  const bool result = layout_->loadElement(element);
  finishText();
  return result;
}

bool CvTextView::setBlockContent(const UiString& id, const CvXMLParser::tag* element) {
  const bool result = layout_->replaceBlockContent(id, element);
  // The new content has not been through create(), so a view that already exists runs it again for
  // the layout, as finishText() does.
  if (isCreated()) layout_->create();
  setFlag(FLAG_RECALC);
  recalc();
  layout();
  return result;
}

void CvTextView::setMargins(int left, int right, int top, int bottom) {
  margin_left_ = left;
  margin_right_ = right;
  margin_top_ = top;
  margin_bottom_ = bottom;
  // The layout keeps its own copy of the margins, so both must change together or coordinates
  // would drift apart.
  layout_->setMargins(left, right, top, bottom);
  setFlag(FLAG_RECALC);
  recalc();
  updateArea();
}

void CvTextView::setFont(UiFont* font) {
  layout_->setFont(font);
  setFlag(FLAG_RECALC);
  recalc();
  updateArea();
}

// Colours change no sizes, so the colour setters leave the measured layout alone.
void CvTextView::setTextColor(const UiColorRef& color) { layout_->setTextColor(color); }
void CvTextView::setLinkColor(const UiColorRef& color) { layout_->setLinkColor(color); }
void CvTextView::setBackColor(const UiColorRef& color) {
  layout_->setBackColor(color);
  updateArea();
}

bool CvTextView::showBlock(const UiString& id) {
  // A refusal by the layout leaves sizes and picture as they were. Otherwise the text height
  // changes, so the cached heights are dropped and the bars decided anew.
  if (!layout_->show(id)) return false;
  setFlag(FLAG_RECALC);
  recalc();
  layout();
  updateArea();
  return true;
}

bool CvTextView::hideBlock(const UiString& id) {
  if (!layout_->hide(id)) return false;
  setFlag(FLAG_RECALC);
  recalc();
  layout();
  updateArea();
  return true;
}

bool CvTextView::enableBlock(const UiString& id) { return layout_->enable(id); }
bool CvTextView::disableBlock(const UiString& id) { return layout_->disable(id); }

// The default takes no link, so onCmdOpenLink() goes on to verbs and anchors. A subclass that
// answers true ends the search there.
bool CvTextView::handleLink(const UiString&, bool) { return false; }

// ---- Sizes and layout.

int CvTextView::getWrapWidth(int width) const {
  // A view 300 wide with margins of 4 and a shown bar 16 wide wraps at 276. A view narrower than
  // its margins gives 0, not a negative width.
  int wrap = width - margin_left_ - margin_right_;
  if (vertical_ && vertical_->shown()) wrap -= vertical_->getDefaultWidth();
  return std::max(wrap, 0);
}

// Lays the text out at wrap_width_, which the caller must have set beforehand. The height passed
// on leaves out the margins and a shown horizontal bar. Clearing FLAG_RECALC at the end marks the
// measurements as current.
void CvTextView::relayout() {
  const int bar = horizontal_ && horizontal_->shown() ? horizontal_->getDefaultHeight(width_) : 0;
  layout_->layout(wrap_width_, std::max(height_ - margin_top_ - margin_bottom_ - bar, 0), false);
  updateArea();
  setFlag(FLAG_RECALC, false);
}

void CvTextView::setLayoutViewport() {
  layout_->setViewport({margin_left_, margin_top_, width_, height_});
}

void CvTextView::resize(int width, int height) {
  // The width is compared with the one last laid out, before the base class takes the new size. A
  // change of height alone keeps the line breaks.
  if (getWrapWidth(width) != wrap_width_) setFlag(FLAG_RECALC);
  UiScrollArea::resize(width, height);
  setLayoutViewport();
}

void CvTextView::position(int x, int y, int width, int height) {
  if (getWrapWidth(width) != wrap_width_) setFlag(FLAG_RECALC);
  UiScrollArea::position(x, y, width, height);
  setLayoutViewport();
}

void CvTextView::recalc() {
  // The view's cached sizes and the layout's measurements go together; keeping either would let an
  // old size answer for a changed text.
  resetCaches();
  layout_->invalidateLayout();
  UiScrollArea::recalc();
}

int CvTextView::getDefaultWidth() {
  // Laying out with no wrap limit gives the width of the longest unbroken line. This disturbs the
  // lines on screen, so the text is laid out a second time below.
  if (wrap_width_ != kTextUnbounded || hasFlag(FLAG_RECALC)) {
    wrap_width_ = kTextUnbounded;
    relayout();
  }
  // The sum is made in 64 bits so that the margins cannot overflow it. The cap at half of INT_MAX
  // lets two such widths be added and still fit an int.
  const int64_t natural = int64_t{margin_left_} + layout_->getContentWidth() + margin_right_;
  // The content goes back to the view's own width.
  wrap_width_ = getWrapWidth(width_);
  relayout();
  return static_cast<int>(std::min<int64_t>(natural, INT_MAX / 2));
}

int CvTextView::getDefaultHeight(int width) {
  const int height = textHeight(width);
  const UiFont* font = layout_->getFont();
  if (maximum_lines_ <= 0 || !font) return height;
  const int line = std::max(font->getFontHeight(), 1);
  // With 5 lines of 14 pixels and margins of 4 the cap is 78: a text 200 high asks for 78 and one
  // 50 high asks for 50. Without a limit or a font the full height has been returned above.
  return std::min(height, maximum_lines_ * line + margin_top_ + margin_bottom_);
}

void CvTextView::setMaximumLines(int lines) {
  if (lines == maximum_lines_) return;
  maximum_lines_ = lines;
  recalc();
}

int CvTextView::textHeight(int width) {
  // A parent may ask about several widths in turn, so the last results are kept. They hold until
  // resetCaches() runs, which recalc() does after a change of text, font or margins.
  for (const HeightEntry& entry : heights_) {
    if (entry.width == width) return entry.height;
  }
  if (hasFlag(FLAG_RECALC)) relayout();
  // The width of a vertical bar is not taken off here, which is what lets layout() ask whether the
  // text would fit without one.
  const int wrap = std::max(width - margin_left_ - margin_right_, 0);
  const int height = layout_->heightForWidth(wrap) + margin_top_ + margin_bottom_;
  // The position moves on before the store, so the first entry goes to slot 1, slot 15 is followed
  // by slot 0, and the oldest entry is overwritten.
  height_position_ = (height_position_ + 1) % static_cast<int>(heights_.size());
  heights_[height_position_] = {width, height};
  return height;
}

int CvTextView::getWidthForHeight(int) {
  // The requested height plays no part: the answer is the layout's minimum width with the margins.
  if (minimum_width_ == 0) {
    if (hasFlag(FLAG_RECALC)) relayout();
    minimum_width_ = layout_->minimumWidth() + margin_left_ + margin_right_;
  }
  return minimum_width_;
}

int CvTextView::getContentWidth() {
  if (hasFlag(FLAG_RECALC)) relayout();
  return margin_left_ + layout_->getContentWidth() + margin_right_;
}

int CvTextView::getContentHeight() {
  if (hasFlag(FLAG_RECALC)) relayout();
  return layout_->getContentHeight() + margin_top_ + margin_bottom_;
}

bool CvTextView::canFocus() const {
  // A view that neither scrolls nor has links offers the keyboard nothing to do, so it takes no
  // focus.
  return (horizontal_ && horizontal_->shown()) || (vertical_ && vertical_->shown()) ||
         (layout_ && layout_->hasLinks());
}

void CvTextView::layout() {
  // A vertical bar shown for an earlier height or text narrows the lines, which may then need it
  // only because of it: a text that fits the view at its whole width is first laid out there.
  const bool fits_without_bar = vertical_->shown() && textHeight(width_) <= height_;
  // Bars depend on the line breaks and the line breaks on the vertical bar. At 200 wide with
  // margins of 4, the first pass wraps at 192; if the base class then shows a bar 16 wide, the
  // second wraps at 176. Two passes are the limit, so bars that keep changing each other cannot
  // loop forever.
  for (int pass = 0; pass < 2; ++pass) {
    const bool horizontal_shown = horizontal_->shown();
    const bool vertical_shown = vertical_->shown() && !(pass == 0 && fits_without_bar);
    if (pass == 1 && !horizontal_shown && !vertical_shown) break;
    // getWrapWidth() would still take off a bar that is on screen but left out of this pass, so
    // the full width is worked out directly.
    const int wrap =
        vertical_shown ? getWrapWidth(width_) : std::max(width_ - margin_left_ - margin_right_, 0);
    if (wrap != wrap_width_ || hasFlag(FLAG_RECALC)) {
      wrap_width_ = wrap;
      relayout();
    }
    UiScrollArea::layout();
    if (horizontal_->shown() == horizontal_shown && vertical_->shown() == vertical_shown) break;
  }
  setLayoutViewport();
  if (UiFont* font = layout_->getFont()) {
    // These steps are also what the arrow and page keys read through getLine(), so they are kept
    // at 1 or more to make each key press move the text.
    vertical_->setLine(std::max(font->getFontHeight(), 1));
    horizontal_->setLine(std::max(font->getTextWidth(u" ", 1), 1));
  }
  // The view holds positions as zero or negative numbers, while the layout is given the distance
  // scrolled as a positive one.
  layout_->setScrollOffset(-pos_x_, -pos_y_);
  setFlag(FLAG_DIRTY, false);
  // Comes last, since the link's rectangle may have moved with the new line breaks.
  showFocusMark();
}

void CvTextView::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  const UiPoint shift{margin_left_ + pos_x_, margin_top_ + pos_y_};
  dc.translateOrigin(shift);
  // The origin moves forward and the rectangle moves back by the same shift. With margins of 4 and
  // pos_y_ at -30 the shift is (4, -26), so a repaint from (0, 0) asks the layout for content from
  // (-4, 26).
  layout_->paint(dc, rectangle.moved({-shift.x, -shift.y}), false, 0);
  dc.translateOrigin({-shift.x, -shift.y});
  // The box is kept in window coordinates, so it is drawn after the origin has been put back, and
  // after the text so that it lies on top.
  if (!focus_mark_.empty()) {
    dc.setForeground(layout_->getLinkColor().value());
    dc.drawFocusRectangle(focus_mark_);
  }
}

// The link that the keys chose wears a dotted box while the view has the focus: its lit colours
// alone would look the same as the pointer's. The box lies one pixel around the link's pieces, so
// the old place and the new are repainted here, not by the layout.
void CvTextView::showFocusMark() {
  UiRectangle mark;
  const TextBlock* focus = layout_->getFocusBlock();
  // The box needs the layout's focus to be the very link the keys chose. Once the pointer lights
  // another link or the view loses focus, key_focus_ is forgotten, so hovering over the old link
  // later does not bring the box back.
  if (key_focus_ && focus == key_focus_ && hasFocus() && layout_->focusRect(mark)) {
    contentToWindow(mark.x, mark.y);
    mark = mark.grown(1);
  } else {
    key_focus_ = nullptr;
    mark = {};
  }
  if (mark == focus_mark_) return;
  if (!focus_mark_.empty()) updateArea(focus_mark_);
  focus_mark_ = mark;
  if (!focus_mark_.empty()) updateArea(focus_mark_);
}

void CvTextView::windowToContent(int& x, int& y) const {
  // The inverse of contentToWindow(). With margins of 4 and pos_y_ at -100, window point (14, 10)
  // is content point (10, 106).
  x -= margin_left_ + pos_x_;
  y -= margin_top_ + pos_y_;
}

void CvTextView::contentToWindow(int& x, int& y) const {
  x += margin_left_ + pos_x_;
  y += margin_top_ + pos_y_;
}

void CvTextView::moveContents(int x, int y) {
  UiRegion dirty = layout_->getDirtyRegion();
  dirty.offset(margin_left_, margin_top_);
  const int dx = x - pos_x_;
  const int dy = y - pos_y_;
  pos_x_ = x;
  pos_y_ = y;
  layout_->setScrollOffset(-x, -y);
  UiRectangle water;
  // Shifting the pixels already on screen is enough only when the layout has nothing waiting to be
  // repainted and reports no water image; otherwise the whole view is drawn again.
  if (layout_->getWaterImageRect(water) || !dirty.empty()) {
    updateArea();
  } else {
    scroll(0, 0, viewport_width_, viewport_height_, dx, dy);
  }
  // Children whose user data is 1 travel with the text by the same step; the others stay where
  // they are in the window.
  for (UiWindow* child : children()) {
    if (child->getUserData() == reinterpret_cast<void*>(1))
      child->move(child->getX() + dx, child->getY() + dy);
  }
  // The scroll carried the box along with the text; it is drawn anew where the link now is.
  if (!focus_mark_.empty()) {
    // Emptied first so that showFocusMark() does not repaint the place from before the scroll and
    // sees the new box as a change.
    focus_mark_ = {};
    showFocusMark();
  }
}

void CvTextView::makeVisible(int x1, int y1, int x2, int y2, bool with_margins) {
  if (with_margins) {
    x1 += margin_left_;
    x2 += margin_left_;
    y1 += margin_top_;
    y2 += margin_top_;
  }
  // Finds the position nearest to p that brings low to high inside the view. With size 100, p 0,
  // low 150 and high 170, p becomes -70. The low edge is checked last and so wins when the span is
  // too long: 0 to 300 first gives -200, then 0, which shows its beginning.
  const auto follow = [](int p, int low, int high, int size) {
    if (high + p > size) p = size - high;
    if (high + p < 0) p = -high;
    if (low + p > size) p = size - low;
    if (low + p < 0) p = -low;
    return p;
  };
  setPosition(follow(pos_x_, x1, x2, viewport_width_), follow(pos_y_, y1, y2, viewport_height_));
}

void CvTextView::makePointVisible(int x, int y) { makeVisible(x, y, x, y, false); }

int CvTextView::visibility(const UiRectangle& content) const {
  // The product is the overlap with the viewport: 0 means out of sight, 1 partly shown and 2
  // wholly shown.
  const UiRectangle shown = content.moved({pos_x_ + margin_left_, pos_y_ + margin_top_}) *
                            UiRectangle{0, 0, viewport_width_, viewport_height_};
  if (shown.empty()) return 0;
  return shown.w == content.w && shown.h == content.h ? 2 : 1;
}

// ---- Links.

bool CvTextView::routeLink(const UiString& url) {
  if (url.empty()) return false;
  // Handlers get a pointer to this copy, so they cannot change the layout's own link, and it stays
  // valid if one of them replaces the text.
  UiString text = url;
  if (target_ && target_->handle(this, uiSelector(SEL_COMMAND, message_), &text)) return true;
  return command(this, ID_OPEN_LINK, &text) != 0;
}

// Tries handleLink(), then a verb of the text, then an anchor, where "#details" is looked up as
// "details". The answer is 1 on each path, including the one where nothing matches.
UiResult CvTextView::onCmdOpenLink(const UiMessage& message) {
  const auto* url = static_cast<const UiString*>(message.data);
  if (!url || url->empty()) return 1;
  if (handleLink(*url, true)) return 1;
  if (layout_->executeVerb(*url)) return 1;
  UiString name = *url;
  if (name.startsWith(u"#")) name.remove(0, 1);
  const TextAnchor* anchor = layout_->findAnchor(name);
  if (!anchor) return 1;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  layout_->positionToPoint(anchor->start, x2, y2, 0);
  x1 = x2;
  y1 = y2;
  // Where a link block lies at the anchor, the target area grows to take in the whole block, so
  // that it is not cut off at the edge of the view.
  if (const TextBlock* block = layout_->linkBlockAt(x2, y2 + 1)) {
    x2 = std::max(x2, block->rect.right());
    y2 = std::max(y2, block->rect.bottom());
    x1 = std::min(x1, block->rect.x);
    y1 = std::min(y1, block->rect.y);
  } else {
    // An anchor's end is one past its last position. An empty anchor, with start and end both 40,
    // would give 39, so the start is used instead.
    layout_->positionToPoint(std::max(anchor->end - 1, anchor->start), x2, y2, 3);
  }
  // The anchor goes to the top of the view where the text allows.
  makeVisible(x1, y1 + viewport_height_ - margin_top_ - margin_bottom_ - 1, x1, y1, true);
  makeVisible(x1, y1, x2, y2, true);
  return 1;
}

// ---- Keys.

UiResult CvTextView::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  if (forward(message)) return 1;
  const UiResult taken = takeKey(message);
  // Runs after takeKey(), which sets key_focus_ and may have scrolled or dropped the focused link.
  showFocusMark();
  return taken;
}

UiResult CvTextView::takeKey(const UiMessage& message) {
  const UiEvent& event = message.event();
  const bool shift = event.state & STATE_SHIFT;
  const bool control = event.state & STATE_CONTROL;
  const bool read_only = hasOption(TEXTVIEW_READ_ONLY);
  switch (event.code) {
    case GrKey::kTab:
      if (layout_->hasLinks()) {
        layout_->focusLink(shift ? 1 : 0);
        UiRectangle focus;
        if (layout_->focusRect(focus)) {
          key_focus_ = layout_->getFocusBlock();
          makeVisible(focus.x, focus.y, focus.right(), focus.bottom(), true);
          return 1;
        }
        // No link is left in this direction: the lit one is released and Tab passes to the base
        // class.
        layout_->clearHover();
      }
      return UiComposite::onKeyPress(message);
    case GrKey::kUp:
    case GrKey::kPadUp:
    case GrKey::kLeft:
    case GrKey::kPadLeft:
    case GrKey::kRight:
    case GrKey::kPadRight:
    case GrKey::kDown:
    case GrKey::kPadDown: {
      const int direction = event.code == GrKey::kUp || event.code == GrKey::kPadUp         ? 1
                            : event.code == GrKey::kLeft || event.code == GrKey::kPadLeft   ? 2
                            : event.code == GrKey::kRight || event.code == GrKey::kPadRight ? 4
                                                                                            : 8;
      if (layout_->hasLinks() && layout_->getFocusBlock()) {
        if (TextBlock* next = layout_->nearestLink(layout_->getFocusBlock(), direction, 2)) {
          UiRectangle rectangle;
          // The focus moves only to a link that is at least partly in view. For one further away
          // the key scrolls instead, so the text between two distant links is not skipped.
          if (layout_->linkRect(next, rectangle) && visibility(rectangle) > 0) {
            layout_->moveFocus(direction, 1);
            key_focus_ = layout_->getFocusBlock();
            if (layout_->focusRect(rectangle)) {
              makeVisible(rectangle.x, rectangle.y, rectangle.right(), rectangle.bottom(), true);
            }
            return 1;
          }
        }
      }
      const bool vertical = direction == 1 || direction == 8;
      UiScrollbar* bar = vertical ? vertical_ : horizontal_;
      if (bar->shown()) {
        const int line = bar->getLine();
        if (direction == 1 && pos_y_ != 0) {
          setPosition(pos_x_, pos_y_ + line);
          return 1;
        }
        // With a viewport of 100, content of 250 and a position of -150, 100 + 150 is no longer
        // below 250, so the end is reached and the key goes on to the base class.
        if (direction == 8 && viewport_height_ - pos_y_ < content_height_) {
          setPosition(pos_x_, pos_y_ - line);
          return 1;
        }
        if (direction == 2 && pos_x_ != 0) {
          setPosition(pos_x_ + line, pos_y_);
          return 1;
        }
        if (direction == 4 && viewport_width_ - pos_x_ < content_width_) {
          setPosition(pos_x_ - line, pos_y_);
          return 1;
        }
      }
      if (layout_->getFocusBlock()) layout_->clearHover();
      return UiComposite::onKeyPress(message);
    }
    case GrKey::kPageUp:
    case GrKey::kPageDown:
      if (vertical_->shown()) {
        // One line of the previous page stays in view as a guide for the reader: 300 high with
        // lines of 14 moves by 286.
        const int page = std::max(viewport_height_ - vertical_->getLine(), 1);
        setPosition(pos_x_, pos_y_ + (event.code == GrKey::kPageUp ? page : -page));
        return 1;
      }
      return UiComposite::onKeyPress(message);
    case GrKey::kReturn:
      if (const TextBlock* focus = layout_->getFocusBlock()) {
        if (const TextStyle* link = layout_->linkAt(focus->rect.x, focus->rect.y + 1)) {
          routeLink(link->link);
          return 1;
        }
      }
      return UiComposite::onKeyPress(message);
    case u'c':
    case GrKey::kInsert:
    case GrKey::kPadInsert:
      // In this view the read-only option turns off selecting and copying by key and mouse, as
      // well as the context menu.
      if (control && !read_only) return command(this, ID_COPY), 1;
      break;
    case u'a':
      if (control && !read_only) return command(this, ID_SELECT_ALL), 1;
      break;
    default:
      break;
  }
  return UiComposite::onKeyPress(message);
}

UiResult CvTextView::onKeyRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (forward(message)) return 1;
  const uint32_t code = message.event().code;
  // The release is kept here while a link has the focus, to match the press that takeKey() used.
  // The scrolling keys below are matched by whether their bar is shown, not by whether the press
  // moved anything.
  if (code == GrKey::kTab && layout_->hasLinks() && layout_->getFocusBlock()) return 1;
  const bool vertical_key = code == GrKey::kUp || code == GrKey::kDown || code == GrKey::kPadUp ||
                            code == GrKey::kPadDown || code == GrKey::kPageUp ||
                            code == GrKey::kPageDown;
  const bool horizontal_key = code == GrKey::kLeft || code == GrKey::kRight ||
                              code == GrKey::kPadLeft || code == GrKey::kPadRight;
  if (vertical_key && vertical_->shown()) return 1;
  if (horizontal_key && horizontal_->shown()) return 1;
  return UiComposite::onKeyRelease(message);
}

UiResult CvTextView::onHotKeyPress(const UiMessage& message) {
  if (UiWindow* shell = getShell())
    shell->handle(this, uiSelector(SEL_FOCUS_NEXT, 0), message.data);
  return 1;
}

// ---- The mouse.

void CvTextView::syncSelection() {
  // Brings the window's ownership of the selection in line with the layout: taken when text
  // becomes selected, given up when none is, and left alone when the two already agree.
  if (layout_->hasSelection() && !hasSelection()) {
    acquireSelection(kTextTypes);
  } else if (!layout_->hasSelection() && hasSelection()) {
    releaseSelection();
  }
}

UiResult CvTextView::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  // Recorded before the message is forwarded, so the release sees a press even when another
  // handler took it.
  button_state_ = 1;
  pressed_inside_ = true;
  if (forward(message)) return 1;
  // The grab keeps motion and the release coming while the pointer is outside the view, which
  // dragging a selection needs.
  if (!grabbed()) grab();
  if (!hasOption(TEXTVIEW_READ_ONLY)) {
    const UiEvent& event = message.event();
    int x = event.windowX;
    int y = event.windowY;
    windowToContent(x, y);
    if (event.state & STATE_SHIFT) {
      layout_->extendSelectionTo(x, y);
    } else if (event.state & STATE_CONTROL || event.clickCount >= 3) {
      layout_->selectBlockAt(x, y);
    } else if (event.clickCount == 2) {
      layout_->selectWordAt(x, y);
    } else {
      layout_->selectAt(x, y);
    }
    syncSelection();
  }
  return 1;
}

UiResult CvTextView::onLeftButtonRelease(const UiMessage& message) {
  // Read before the state is cleared and before ungrab(), since onUngrabbed() also resets
  // button_state_.
  const bool was_pressed = button_state_ == 1 && pressed_inside_;
  button_state_ = 0;
  pressed_inside_ = false;
  if (grabbed()) ungrab();
  if (!isEnabled()) return 0;
  if (forward(message)) return 1;
  if (!hasOption(TEXTVIEW_READ_ONLY)) {
    stopAutoScroll();
    syncSelection();
  }
  // A drag that selected text ends here, even over a link; a link opens on a plain click alone.
  if (!layout_->hasSelection() && was_pressed) {
    setFlag(FLAG_HINT, false);
    const UiEvent& event = message.event();
    int x = event.windowX;
    int y = event.windowY;
    windowToContent(x, y);
    if (const TextStyle* link = layout_->linkAt(x, y)) {
      const UiString url = link->link;
      if (routeLink(url)) return 1;
    }
  }
  return 1;
}

UiResult CvTextView::onRightButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  if (forward(message)) return 1;
  if (hasOption(TEXTVIEW_READ_ONLY)) return 0;
  const UiPoint at = translateToRoot(message.event().windowPoint());
  // The previous menu is kept until the next press or destroy(), so that contextMenu() can return
  // it; it is taken down before its replacement is built.
  if (menu_) {
    if (menu_->isCreated()) menu_->destroy();
    menu_.reset();
  }
  menu_ = std::make_unique<UiMenuPane>(this);
  if (layout_->hasSelection()) {
    new UiMenuCommand(menu_.get(), CatalogueText(texts::kCopy), nullptr, this, ID_COPY);
  }
  new UiMenuCommand(menu_.get(), CatalogueText(texts::kCopyAll), nullptr, this, ID_COPY_ALL);
  new UiMenuCommand(menu_.get(), CatalogueText(texts::kSelectAll), nullptr, this, ID_SELECT_ALL);
  menu_->create();
  menu_->openAt(nullptr, at.x, at.y);
  return 1;
}

UiResult CvTextView::onMotion(const UiMessage& message) {
  if (!isEnabled()) return 0;
  const UiEvent& event = message.event();
  int x = event.windowX;
  int y = event.windowY;
  windowToContent(x, y);
  if (button_state_ == 1 && !hasOption(TEXTVIEW_READ_ONLY)) {
    // When auto-scrolling starts, the timer steps extend the selection in place of this message.
    if (!startAutoScroll(event.windowX, event.windowY, false)) layout_->extendSelectionTo(x, y);
    return 1;
  }
  UiApp* app = getApp();
  const bool over_link = layout_->setHoverPoint(x, y);
  // Moving the pointer may change the layout's focus, and the box must go when it no longer marks
  // the link chosen by key.
  showFocusMark();
  if (over_link) {
    setDefaultCursor(app->getDefaultCursor(CURSOR_HAND));
    setDragCursor(app->getDefaultCursor(CURSOR_HAND));
    return 1;
  }
  setDefaultCursor(app->getDefaultCursor(CURSOR_ARROW));
  setDragCursor(app->getDefaultCursor(CURSOR_ARROW));
  return forward(message);
}

UiResult CvTextView::onAutoScrollStep(const UiMessage& message) {
  UiScrollArea::onAutoScroll(message);
  if (!hasOption(TEXTVIEW_READ_ONLY) && button_state_ == 1) {
    // The pointer is asked for afresh, because the text moves under it even while it stands still
    // and no motion message arrives.
    if (const auto pointer = getCursorPosition()) {
      int x = pointer->point.x;
      int y = pointer->point.y;
      windowToContent(x, y);
      layout_->extendSelectionTo(x, y);
    }
  }
  return 1;
}

UiResult CvTextView::onLeave(const UiMessage& message) {
  layout_->clearHover();
  layout_->setHoverPoint(-1, -1);
  showFocusMark();
  UiApp* app = getApp();
  setDefaultCursor(app->getDefaultCursor(CURSOR_ARROW));
  setDragCursor(app->getDefaultCursor(CURSOR_ARROW));
  return UiWindow::onLeave(message);
}

UiResult CvTextView::onFocusIn(const UiMessage& message) {
  if (horizontal_->shown()) horizontal_->updateArea();
  if (vertical_->shown()) vertical_->updateArea();
  return UiWindow::onFocusIn(message);
}

UiResult CvTextView::onFocusOut(const UiMessage& message) {
  layout_->clearHover();
  layout_->setHoverPoint(-1, -1);
  if (horizontal_->shown()) horizontal_->updateArea();
  if (vertical_->shown()) vertical_->updateArea();
  const UiResult result = UiWindow::onFocusOut(message);
  // The box depends on hasFocus(), so this waits until the base class has handled the loss.
  showFocusMark();
  return result;
}

UiResult CvTextView::onUngrabbed(const UiMessage& message) {
  forwardHandled(message);
  if (!hasOption(TEXTVIEW_READ_ONLY)) {
    // Without this, motion after a lost grab would still extend the selection as if the button
    // were down.
    button_state_ = 0;
    stopAutoScroll();
  }
  return 1;
}

// ---- Selection and clipboard.

UiResult CvTextView::onSelectionRequest(const UiMessage& message) {
  if (forward(message)) return 1;
  if (message.event().dragType != kUiStringType) return 0;
  // The selection is read from the layout at the moment of the request, unlike the clipboard,
  // which answers with the text saved when it was copied.
  setDNDText(ORIGIN_SELECTION, kUiStringType, layout_->selectedText());
  return 1;
}

UiResult CvTextView::onClipboardLost(const UiMessage& message) {
  forwardHandled(message);
  clipboard_.makeEmpty();
  return 1;
}

UiResult CvTextView::onClipboardRequest(const UiMessage& message) {
  if (forward(message)) return 1;
  if (message.event().dragType != kUiStringType) return 0;
  setDNDText(ORIGIN_CLIPBOARD, kUiStringType, clipboard_);
  return 1;
}

UiResult CvTextView::onCmdCopy(const UiMessage&) {
  // The text is saved only after the clipboard has been acquired, so a refusal leaves the earlier
  // copy in place. Later changes to the selection or the text do not alter it.
  if (hasSelection() && acquireClipboard(kTextTypes)) clipboard_ = layout_->selectedText();
  return 1;
}

UiResult CvTextView::onCmdCopyAll(const UiMessage&) {
  if (acquireClipboard(kTextTypes)) clipboard_ = layout_->wholeText();
  return 1;
}

UiResult CvTextView::onCmdSelectAll(const UiMessage&) {
  layout_->selectAll();
  // Selecting by command must announce the selection just as the mouse does, or copying would find
  // hasSelection() false.
  syncSelection();
  return 1;
}

// ---- Tooltips.

UiResult CvTextView::onQueryHint(const UiMessage& message) {
  // Keys and button presses clear FLAG_HINT, which silences the tooltip. With no sender there is
  // no one to give the text to.
  if (!hasFlag(FLAG_HINT) || !message.sender) return 0;
  const auto pointer = getCursorPosition();
  if (!pointer) return 0;
  int x = pointer->point.x;
  int y = pointer->point.y;
  windowToContent(x, y);
  const TextTooltip* tooltip = layout_->tooltipAt(x, y);
  if (!tooltip) return 0;
  // A rich tooltip shows the element; a plain one its text.
  UiString text = tooltip->text;
  // The sender receives a local copy of the text through its set-value command, and its answer is
  // returned as the result.
  return message.sender->handle(this, uiSelector(SEL_COMMAND, ID_SETSTRINGVALUE), &text);
}

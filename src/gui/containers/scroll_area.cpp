/*
 * Fits two scroll bars and a corner around a viewport and turns the bars' positions into the
 * content's offset. Layout measures the content, chooses the bars, gives them range and page, and
 * only then applies the old offset again. Moves by bar, timer or call end in the virtual
 * moveContents, which stores the offset. A bar counts up from zero while the offset runs down from
 * it, hence the negations.
 */
#include "gui/containers/scroll_area.h"

#include "gui/toolkit/app.h"

namespace {

constexpr int kAutoScrollMargin = 10;
// While the button is held, a step grows by this factor as the pointer nears the edge.
constexpr int kAutoScrollFactors[kAutoScrollMargin + 1] = {1, 1, 1, 2, 3, 4, 6, 7, 8, 16, 32};

// How far the pointer is into a margin: positive at the start, negative at the end.
int depthInMargin(int pointer, int viewport_size) {
  // The sign is that of the offset's change. In a viewport of 100, pointer 3 gives 7, pointer 50
  // gives 0 and pointer 95 gives -5.
  if (pointer < kAutoScrollMargin) return kAutoScrollMargin - pointer;
  return std::min(viewport_size - kAutoScrollMargin - pointer, 0);
}

// A depth of 3 becomes 3 * 2 = 6, and -5 becomes -5 * 4 = -20. The cap keeps the index inside the
// table for greater depths.
int accelerated(int step) {
  return step * kAutoScrollFactors[std::min(std::abs(step), kAutoScrollMargin)];
}

bool hasMoreBeyond(const UiScrollbar& bar, int pointer, int viewport_size) {
  return (pointer < kAutoScrollMargin && bar.getPosition() > 0) ||
         (pointer >= viewport_size - kAutoScrollMargin &&
          bar.getPosition() < bar.getRange() - bar.getPage());
}

void showAt(UiWindow& window, bool needed, const UiRectangle& place) {
  if (!needed) return window.hide();
  window.place(place);
  window.show();
  window.raise();
}

}  // namespace

UI_DEFINE_CLASS(UiScrollArea, UiComposite, on<&UiScrollArea::onMouseWheel>(SEL_MOUSEWHEEL),
                on<&UiScrollArea::onScrolled>(SEL_COMMAND, ID_HSCROLLED, ID_VSCROLLED),
                on<&UiScrollArea::onDragged>(SEL_CHANGED, ID_HSCROLLED, ID_VSCROLLED),
                on<&UiScrollArea::onAutoScroll>(SEL_TIMEOUT, ID_AUTOSCROLL));

UiScrollArea::UiScrollArea(UiComposite* parent, uint32_t options, const UiRectangle& bounds)
    : UiComposite(parent, options, bounds),
      horizontal_(new UiScrollbar(this, this, ID_HSCROLLED, SCROLLBAR_HORIZONTAL)),
      vertical_(new UiScrollbar(this, this, ID_VSCROLLED)),
      corner_(new UiScrollCorner(this)) {
  setFlag(FLAG_SHOWN);
  // The bars and the corner start hidden; layout shows those that it finds necessary.
  for (UiWindow* child : children()) child->hide();
  back_color_ = getApp()->getBackColor();
}

// The request goes to the bars and followBars reads it back, so the content moves to the clamped
// position rather than to the one passed in.
void UiScrollArea::setPosition(int x, int y) {
  horizontal_->setPosition(-x);
  vertical_->setPosition(-y);
  followBars();
}

void UiScrollArea::followBars() {
  const UiPoint offset{-horizontal_->getPosition(), -vertical_->getPosition()};
  if (offset != getPosition()) moveContents(offset.x, offset.y);
}

void UiScrollArea::moveContents(int x, int y) {
  // The distance has to be taken before the old offset is overwritten, since scroll needs the
  // difference.
  const int dx = x - pos_x_;
  const int dy = y - pos_y_;
  pos_x_ = x;
  pos_y_ = y;
  scroll(0, 0, viewport_width_, viewport_height_, dx, dy);
}

void UiScrollArea::setScrollStyle(uint32_t style) {
  if (replaceOptions(SCROLL_STYLE_MASK, style)) recalc();
}

int UiScrollArea::getDefaultWidth() {
  // NEVER overrides ALWAYS, because the disabled style sets both bits. A vertical bar that is
  // merely shown counts too, whereas the default height counts a horizontal one only when it is
  // forced.
  const bool has_bar =
      !hasOption(VSCROLLBAR_NEVER) && (hasOption(VSCROLLBAR_ALWAYS) || vertical_->shown());
  return std::max(getContentWidth() + (has_bar ? vertical_->getDefaultWidth() : 0), 2);
}

int UiScrollArea::getDefaultHeight(int width) {
  const bool has_bar = hasOption(HSCROLLBAR_ALWAYS) && !hasOption(HSCROLLBAR_NEVER);
  return std::max(getContentHeight() + (has_bar ? horizontal_->getDefaultHeight(width) : 0), 1);
}

// Either bar takes room, and so can make the other necessary.
UiPoint UiScrollArea::chooseBars() {
  UiPoint bars{hasOption(VSCROLLBAR_NEVER) ? 0 : vertical_->getDefaultWidth(),
               hasOption(HSCROLLBAR_NEVER) ? 0 : horizontal_->getDefaultHeight(width_)};
  const auto width_fits = [&](int taken) {
    return !hasOption(HSCROLLBAR_ALWAYS) && content_width_ <= viewport_width_ - taken;
  };
  const auto height_fits = [&](int taken) {
    return !hasOption(VSCROLLBAR_ALWAYS) && content_height_ <= viewport_height_ - taken;
  };
  // With a viewport of 100 by 100 and bars of 15, content of 80 by 120 gets the vertical bar
  // alone, as 80 fits into 85. Content of 90 by 120 gets both, as 90 does not.
  if (width_fits(0) && height_fits(0)) return {};
  if (width_fits(bars.x)) bars.y = 0;
  if (height_fits(bars.y)) bars.x = 0;
  if (width_fits(bars.x)) bars.y = 0;
  return bars;
}

void UiScrollArea::layout() {
  viewport_width_ = getViewportWidth();
  viewport_height_ = getViewportHeight();
  content_width_ = getContentWidth();
  content_height_ = getContentHeight();

  const UiPoint bars = chooseBars();
  viewport_width_ -= bars.x;
  viewport_height_ -= bars.y;
  // Content smaller than the viewport is stretched to it. A disabled direction counts as 0 and so
  // gets exactly the viewport's size, which leaves nothing to scroll.
  content_width_ = std::max(isHorizontalScrollable() ? content_width_ : 0, viewport_width_);
  content_height_ = std::max(isVerticalScrollable() ? content_height_ : 0, viewport_height_);

  horizontal_->setRange(content_width_);
  vertical_->setRange(content_height_);
  horizontal_->setPage(viewport_width_);
  vertical_->setPage(viewport_height_);
  // Range and page must be set by now, as they limit the position. With content 300 and viewport
  // 100, an old offset of -250 becomes -200.
  setPosition(pos_x_, pos_y_);
  pos_x_ = -horizontal_->getPosition();
  pos_y_ = -vertical_->getPosition();

  // The bars' places are cut from this rectangle. It is empty unless both bars are needed, so the
  // corner shows only between two bars.
  const UiRectangle corner{width_ - bars.x, height_ - bars.y, bars.x, bars.y};
  showAt(*horizontal_, bars.y > 0, {0, corner.y, corner.x, corner.h});
  showAt(*vertical_, bars.x > 0, {corner.x, 0, corner.w, corner.y});
  showAt(*corner_, !corner.empty(), corner);
  setFlag(FLAG_DIRTY, false);
}

UiResult UiScrollArea::onMouseWheel(const UiMessage& message) {
  UiScrollbar* bar = vertical_->shown() ? vertical_ : horizontal_;
  if (!bar->shown()) return 0;
  bar->handle(message.sender, message.selector, message.data);
  return 1;
}

void UiScrollArea::onScrolled(const UiMessage& message) {
  UiPoint offset = getPosition();
  (message.id() == ID_HSCROLLED ? offset.x : offset.y) = -message.integer();
  if (offset != getPosition()) moveContents(offset.x, offset.y);
  setFlag(FLAG_HINT, false);
}

void UiScrollArea::onDragged(const UiMessage& message) {
  if (!hasOption(SCROLLBARS_NO_TRACK)) onScrolled(message);
  setFlag(FLAG_HINT, false);
}

bool UiScrollArea::startAutoScroll(int x, int y, bool only_when_inside) {
  // The pointer's margin and the bar's remaining travel must agree on the same side: at the left
  // edge with the bar at 0, nothing starts.
  const bool wanted = (hasMoreBeyond(*horizontal_, x, viewport_width_) ||
                       hasMoreBeyond(*vertical_, y, viewport_height_)) &&
                      (!only_when_inside || viewport().contains({x, y}));
  if (!wanted) {
    stopAutoScroll();
  } else if (!scroll_timer_) {
    // A pending timer is kept, so calling this at each pointer movement does not put the next step
    // off.
    scroll_timer_ = getApp()->addTimeout(getApp()->getScrollSpeed(), this, ID_AUTOSCROLL);
  }
  return wanted;
}

void UiScrollArea::stopAutoScroll() {
  if (scroll_timer_) scroll_timer_ = getApp()->removeTimeout(scroll_timer_);
}

UiResult UiScrollArea::onAutoScroll(const UiMessage& message) {
  // This timer has fired, so its handle is dropped first; otherwise startAutoScroll would take it
  // for pending and add none.
  scroll_timer_ = {};
  const std::optional<PointerState> pointer = getCursorPosition();
  if (!pointer) return 0;
  const bool held = (pointer->buttons & STATE_LEFTBUTTON) != 0;
  if (held && !viewport().contains(pointer->point)) return 0;

  UiPoint step{depthInMargin(pointer->point.x, viewport_width_),
               depthInMargin(pointer->point.y, viewport_height_)};
  if (held) step = {accelerated(step.x), accelerated(step.y)};
  const UiPoint before = getPosition();
  setPosition(before.x + step.x, before.y + step.y);
  // The timer is renewed only after a real move, so scrolling ends by itself at the content's end
  // or once the pointer has left the margins.
  if (getPosition() != before) {
    scroll_timer_ = getApp()->addTimeout(getApp()->getScrollSpeed(), this, message.id());
  }
  setFlag(FLAG_HINT, false);
  return 0;
}

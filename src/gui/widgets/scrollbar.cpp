/*
 * Turns a range, a page and a position into a thumb in pixels, and mouse input back into
 * positions. setPosition derives the thumb, so changes of range, page or size run through it
 * again. A press grabs the mouse, and partAt picks a mode that leads either to a repeat timer or
 * to a drag; the wheel glides to a goal on the same timer. The target gets SEL_CHANGED while the
 * position moves and SEL_COMMAND when the move is finished. endPress clears the state of a press,
 * however it ends.
 */
#include "gui/widgets/scrollbar.h"

#include <algorithm>
#include <cstdlib>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/border.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/arrow_button.h"

namespace {

constexpr uint32_t kFineDragKeys = STATE_SHIFT | STATE_CONTROL | STATE_ALT;
constexpr int kWheelNotch = 120;
constexpr int kWheelTicks = 16;  // for one glide
constexpr int kWheelTickMilliseconds = 5;

}  // namespace

// The repeat handler is bound to a span of ids, so the line, page and pixel ids that stepOf knows
// must lie between the two given.
UI_DEFINE_CLASS(UiScrollbar, UiWindow, on<&UiScrollbar::onMotion>(SEL_MOTION),
                on<&UiScrollbar::onCrossing>(SEL_ENTER), on<&UiScrollbar::onCrossing>(SEL_LEAVE),
                on<&UiScrollbar::onMouseWheel>(SEL_MOUSEWHEEL),
                on<&UiScrollbar::onSteppingPress>(SEL_LEFTBUTTONPRESS),
                on<&UiScrollbar::onSteppingPress>(SEL_RIGHTBUTTONPRESS),
                on<&UiScrollbar::onMiddleButtonPress>(SEL_MIDDLEBUTTONPRESS),
                on<&UiScrollbar::onRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiScrollbar::onRelease>(SEL_MIDDLEBUTTONRELEASE),
                on<&UiScrollbar::onRelease>(SEL_RIGHTBUTTONRELEASE),
                on<&UiScrollbar::onUngrabbed>(SEL_UNGRABBED),
                on<&UiScrollbar::onWheelTick>(SEL_TIMEOUT, ID_WHEEL_TICK),
                on<&UiScrollbar::onRepeat>(SEL_TIMEOUT, ID_AUTOINC_LINE, ID_AUTODEC_PIX),
                on<&UiScrollbar::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiScrollbar::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiScrollbar::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
                on<&UiScrollbar::onCmdSetIntRange>(SEL_COMMAND, ID_SETINTRANGE),
                on<&UiScrollbar::onCmdGetIntRange>(SEL_COMMAND, ID_GETINTRANGE));

UiScrollbar::UiScrollbar(UiComposite* parent, UiObject* target, UiMessageId message,
                         uint32_t options, const UiRectangle& bounds)
    : UiWindow(parent, options, bounds),
      hilite_color_(getApp()->getHiliteColor()),
      shadow_color_(getApp()->getShadowColor()),
      border_color_(getApp()->getBorderColor()) {
  target_ = target;
  message_ = message;
  setFlag(FLAG_SHOWN);
}

void UiScrollbar::setRange(int range) {
  // The range is a divisor in setPosition, so it may not be 0.
  range = std::max(range, 1);
  if (range == range_) return;
  range_ = range;
  page_ = std::min(page_, range_);
  setPosition(position_);
}

void UiScrollbar::setPage(int page) {
  // The page is cut to the present range, so a larger range must be set first. With a range of
  // 100, setPage(200) gives 100, and setRange(500) afterwards leaves it at 100.
  page = std::clamp(page, 1, range_);
  if (page == page_) return;
  page_ = page;
  setPosition(position_);
}

// Also worth calling with the position unchanged: it works out the thumb afresh, which layout and
// endPress rely on. It sends no message.
void UiScrollbar::setPosition(int position) {
  position_ = clamped(position);
  // A thumb shorter than the bar is thick is lost beside an arrow button when a long range puts it
  // at either end; a short trough keeps room for it to move.
  const int smallest = std::max(kSmallestThumb, std::min(thickness(), troughLength() / 2));
  // A page of 100 in a range of 1000 takes 20 pixels of a trough of 200, unless the smallest size
  // is more. The product is 64 bits wide, as a large page would overflow.
  changeLook(thumb_size_, std::max<int>(int64_t{page_} * troughLength() / range_, smallest));
  // With 180 pixels of travel and 900 positions, position 450 lies 90 pixels past the arrow
  // button. When the page covers the range there is nothing to divide by, and the thumb stays at
  // the start.
  const int offset = range_ > page_ ? int64_t{position_} * thumbTravel() / (range_ - page_) : 0;
  changeLook(thumb_position_, thickness() + offset);
}

void UiScrollbar::setScrollbarStyle(uint32_t style) {
  if (!replaceOptions(SCROLLBAR_HORIZONTAL, style)) return;
  recalc();
  updateArea();
}

void UiScrollbar::onCmdGetIntRange(const UiMessage& message) {
  auto& [low, high] = message.as<int32_t[2]>();
  low = 0;
  high = range_;
}

void UiScrollbar::disable() {
  // The timer handlers do not ask whether the bar is enabled, so a repeat or a glide has to be
  // stopped here.
  endPress();
  uiSetEnabled(*this, false);
}

int UiScrollbar::defaultSize(bool lengthwise) const {
  const int button = getApp()->getTheme()->getScrollbarSize();
  // Room for both arrow buttons and the smallest thumb.
  return lengthwise ? 2 * button + kSmallestThumb : button;
}

void UiScrollbar::layout() {
  // The bar's size may have changed, and the thumb's pixels depend on it.
  setPosition(position_);
  setFlag(FLAG_DIRTY, false);
}

// ---- The mouse.

void UiScrollbar::onCrossing(const UiMessage& message) {
  message.type() == SEL_ENTER ? onEnter(message) : onLeave(message);
  // Repaints for the pointer only if the theme shows it.
  if (isEnabled() && getApp()->getTheme()->trackHover()) updateArea();
}

// The arrows are tested first, so they win where a short bar makes the parts overlap. With a
// length of 230, arrows of 15 and a thumb of 20 at 105, a press at 14 is on the first arrow, 104
// pages back, 105 to 124 drags, 125 pages on and 215 is on the last arrow.
UiScrollbar::Mode UiScrollbar::partAt(int coordinate, int arrow_length) const {
  if (coordinate < arrow_length) return MODE_DEC;
  if (coordinate >= length() - arrow_length) return MODE_INC;
  if (coordinate < thumb_position_) return MODE_PAGE_DEC;
  return coordinate >= thumb_position_ + thumb_size_ ? MODE_PAGE_INC : MODE_DRAG;
}

// Common start of a press. It ends a repeat or glide still running, then offers the message to the
// target. False means that the target took it and the bar should do nothing more; the grab stays
// until the release.
bool UiScrollbar::beginPress(const UiMessage& message) {
  grab();
  timer_.stop();
  wheel_goal_.reset();
  if (forward(message)) return false;
  setFlag(FLAG_UPDATE, false);
  updateArea();
  return true;
}

void UiScrollbar::endPress() {
  timer_.stop();
  wheel_goal_.reset();
  changeLook(mode_, MODE_NONE);
  setFlag(FLAG_PRESSED | FLAG_CHANGED, false);
  // beginPress turned this off for the length of the press.
  setFlag(FLAG_UPDATE);
  setPosition(position_);
}

void UiScrollbar::reportChange() {
  // Lets onRelease know that a final SEL_COMMAND is due.
  setFlag(FLAG_CHANGED);
  notify(SEL_CHANGED, uiToData(position_));
}

bool UiScrollbar::scrollTo(int64_t position) {
  // Takes 64 bits so that callers can add a step to a position near the limit before it is
  // clamped. At either end nothing moves and no message goes out.
  if (clamped(position) == position_) return false;
  setPosition(clamped(position));
  reportChange();
  return true;
}

// The thumb follows the pointer exactly; only the release snaps it to the position.
bool UiScrollbar::dragThumbTo(int coordinate) {
  // Travel can be negative in a very short bar, and clamp needs its upper bound to be no less than
  // the lower.
  const int travel = std::max(thumbTravel(), 0);
  const int offset = std::clamp(coordinate - drag_point_ - thickness(), 0, travel);
  changeLook(thumb_position_, thickness() + offset);
  // The reverse of the sum in setPosition, rounded to the nearest. With 100 positions over 180
  // pixels, offset 91 gives (9100 + 90) / 180 = 51, where plain division would give 50.
  const int position = travel > 0 ? (int64_t{offset} * (range_ - page_) + travel / 2) / travel : 0;
  if (position == position_) return false;
  // Set directly, because setPosition would move the thumb to the rounded place and away from the
  // pointer.
  position_ = position;
  reportChange();
  return true;
}

int UiScrollbar::stepOf(UiMessageId id) const {
  switch (id) {
    case ID_AUTOINC_LINE:
      return line_;
    case ID_AUTODEC_LINE:
      return -line_;
    case ID_AUTOINC_PAGE:
      return page_;
    case ID_AUTODEC_PAGE:
      return -page_;
    default:
      return id == ID_AUTOINC_PIX ? 1 : -1;
  }
}

void UiScrollbar::startRepeat(UiMessageId id) {
  // Started before scrolling, since the target may react to the change by disabling the bar;
  // endPress then finds the timer running and stops it. The first wait is the longer-term scroll
  // delay, later ones use the scroll speed.
  timer_.start(getApp()->getScrollDelay(), id);
  scrollTo(int64_t{position_} + stepOf(id));
}

// The right button does everything one degree finer than the left one.
bool UiScrollbar::onSteppingPress(const UiMessage& message) {
  if (!isEnabled()) return false;
  if (!beginPress(message)) return true;

  const UiEvent& event = message.event();
  const bool fine = message.type() == SEL_RIGHTBUTTONPRESS;
  const int coordinate = along(event.windowPoint());
  // A vertical bar shorter than its two arrows halves itself between them for the left button.
  const int arrow = isHorizontal() || fine ? thickness() : std::min(thickness(), length() / 2);
  mode_ = partAt(coordinate, arrow);
  switch (mode_) {
    case MODE_DEC:
      startRepeat(fine ? ID_AUTODEC_PIX : ID_AUTODEC_LINE);
      break;
    case MODE_INC:
      startRepeat(fine ? ID_AUTOINC_PIX : ID_AUTOINC_LINE);
      break;
    case MODE_PAGE_DEC:
      startRepeat(fine ? ID_AUTODEC_LINE : ID_AUTODEC_PAGE);
      break;
    case MODE_PAGE_INC:
      startRepeat(fine ? ID_AUTOINC_LINE : ID_AUTOINC_PAGE);
      break;
    default:
      // A horizontal bar pressed with one of these keys starts as a plain drag, and onMotion makes
      // it fine if the key is still down.
      if (fine || (!isHorizontal() && event.has(kFineDragKeys))) mode_ = MODE_FINE_DRAG;
      // Where in the thumb the pointer took hold, so the thumb does not jump when the drag begins.
      drag_point_ = coordinate - thumb_position_;
      setFlag(FLAG_PRESSED);
  }
  return true;
}

bool UiScrollbar::onMiddleButtonPress(const UiMessage& message) {
  if (!isEnabled()) return false;
  if (!beginPress(message)) return true;
  setFlag(FLAG_PRESSED);
  mode_ = MODE_DRAG;
  // Brings the middle of the thumb to the pointer wherever the press was. A thumb of 20 pressed at
  // 100 starts at 90, if the trough has room there.
  drag_point_ = thumb_size_ / 2;
  dragThumbTo(along(message.event().windowPoint()));
  return true;
}

bool UiScrollbar::onMotion(const UiMessage& message) {
  // The pressed flag is set for drags alone, so moving the pointer during an arrow or page repeat
  // does nothing here.
  if (!isEnabled() || !hasFlag(FLAG_PRESSED)) return false;
  const UiEvent& event = message.event();
  // Once fine, the drag stays fine until the press ends, even if the key is let go.
  if (event.has(kFineDragKeys)) changeLook(mode_, MODE_FINE_DRAG);
  const int coordinate = along(event.windowPoint());
  if (mode_ == MODE_DRAG) return dragThumbTo(coordinate);
  // A fine drag moves one position per pixel from the last pointer place: from 100 to 103 adds 3,
  // whatever the range.
  return scrollTo(int64_t{position_} + coordinate - along({event.lastX, event.lastY}));
}

bool UiScrollbar::onRelease(const UiMessage& message) {
  // Read first, because endPress clears the flag.
  const bool changed = hasFlag(FLAG_CHANGED);
  if (grabbed()) ungrab();
  endPress();
  if (!isEnabled()) return false;
  if (!forward(message) && changed) notify(SEL_COMMAND, uiToData(position_));
  return true;
}

void UiScrollbar::onUngrabbed(const UiMessage& message) {
  // The press ends without a release, so the thumb is put back in line with its position but no
  // SEL_COMMAND is sent.
  endPress();
  forward(message);
}

bool UiScrollbar::onRepeat(const UiMessage& message) {
  timer_.fired();
  const int64_t next = int64_t{position_} + stepOf(message.id());
  // Waits again only while the step ends strictly inside the limits. From 95 of 100, a step of 10
  // gives 105: the timer rests and scrollTo stops at 100.
  if (next > 0 && next < range_ - page_) timer_.start(getApp()->getScrollSpeed(), message.id());
  return scrollTo(next);
}

UiResult UiScrollbar::onMouseWheel(const UiMessage& message) {
  if (!isEnabled()) return 0;
  timer_.stop();
  const UiEvent& event = message.event();
  if (event.has(STATE_ANYBUTTON)) return 0;

  // A notch moves the set number of lines but at most a page. Control makes it a page, and Alt,
  // tested last, a single line even with Control held.
  int64_t jump = std::min<int64_t>(page_, int64_t{getApp()->getWheelLines()} * line_);
  if (event.has(STATE_CONTROL)) jump = page_;
  if (event.has(STATE_ALT)) jump = line_;
  const int64_t distance = jump * static_cast<int32_t>(event.code) / kWheelNotch;
  // Turning the wheel again during a glide adds to its goal, not to the place reached so far. With
  // notches of 30 from 200, the first aims at 170 and the second at 140. Positive codes lower the
  // position.
  const int goal = clamped(wheel_goal_.value_or(position_) - distance);
  wheel_goal_.reset();
  if (goal == position_) return 1;

  wheel_goal_ = goal;
  wheel_step_ = goal - position_;
  // Up to 16 positions go in one tick, and 320 in 16 ticks of 20. Division rounds down, so 30
  // takes 30 ticks of 1. The test keeps the step from becoming 0, which would leave the glide
  // without an end.
  if (std::abs(wheel_step_) > kWheelTicks) wheel_step_ /= kWheelTicks;
  timer_.start(kWheelTickMilliseconds, ID_WHEEL_TICK);
  return 1;
}

// The range may have shrunk, or the program moved the bar, since the glide began.
void UiScrollbar::onWheelTick() {
  timer_.fired();
  const int goal = clamped(wheel_goal_.value_or(position_));
  // The sign is dropped because the goal may by now lie on the other side; the direction is chosen
  // afresh at each tick.
  const int step = std::abs(wheel_step_);
  if (std::abs(goal - position_) <= step) {
    wheel_goal_.reset();
    setPosition(goal);
    notify(SEL_COMMAND, uiToData(position_));
  } else {
    setPosition(goal > position_ ? position_ + step : position_ - step);
    // Started before the target hears of the change, so that the target can still stop it by
    // disabling the bar.
    timer_.start(kWheelTickMilliseconds, ID_WHEEL_TICK);
    notify(SEL_CHANGED, uiToData(position_));
  }
}

// ---- Drawing.

UiRectangle UiScrollbar::section(int start, int size) const {
  return isHorizontal() ? UiRectangle{start, 0, size, height_}
                        : UiRectangle{0, start, width_, size};
}

void UiScrollbar::drawButton(UiDC& dc, const UiRectangle& box, bool pressed) const {
  dc.fillRectangle(box, back_color_);
  // Swapping light and dark between the edges makes the button look sunken.
  if (pressed) {
    uiDrawBevel(dc, box, border_color_, hilite_color_);
    uiDrawBevel(dc, box.shrunk(1), shadow_color_, back_color_);
  } else {
    uiDrawBevel(dc, box, back_color_, border_color_);
    uiDrawBevel(dc, box.shrunk(1), hilite_color_, shadow_color_);
  }
}

void UiScrollbar::drawArrowButton(UiDC& dc, const UiRectangle& box, uint32_t direction,
                                  bool pressed) const {
  constexpr int kArrowMargins = 7;
  drawButton(dc, box, pressed);
  // The lowest bit makes the base odd, so the arrow's tip is centred: a thickness of 15 gives 8 |
  // 1 = 9, and a depth of 4.
  const int base = (thickness() - kArrowMargins) | 1;
  const int w = isHorizontal() ? base / 2 : base;
  const int h = isHorizontal() ? base : base / 2;
  const UiRectangle arrow{box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h};
  dc.setForeground(border_color_);
  uiDrawArrow(dc, pressed ? arrow.moved({1, 1}) : arrow, direction);
}

void UiScrollbar::drawTrough(UiDC& dc, const UiRectangle& box, bool pressed) const {
  dc.setStipple(STIPPLE_GRAY);
  dc.setFillStyle(FILL_OPAQUESTIPPLED);
  dc.setBackground(pressed ? shadow_color_ : back_color_);
  dc.fillRectangle(box, pressed ? back_color_ : hilite_color_);
  // The arrow buttons are drawn after the troughs with the same dc and need solid fills.
  dc.setFillStyle(FILL_SOLID);
}

void UiScrollbar::drawBackground(UiDC& dc, const UiRectangle& /*rectangle*/) {
  const int button = thickness();
  const int trough_end = length() - button;
  // Thumb and troughs meet without overlapping. With buttons of 15, a length of 230 and a thumb
  // from 105 to 125, the troughs cover 15 to 105 and 125 to 215. Without travel there is no thumb,
  // just one trough.
  if (thumbTravel() > 0) {
    const int thumb_end = thumb_position_ + thumb_size_;
    drawButton(dc, section(thumb_position_, thumb_size_), /*pressed=*/false);
    drawTrough(dc, section(button, thumb_position_ - button), mode_ == MODE_PAGE_DEC);
    drawTrough(dc, section(thumb_end, trough_end - thumb_end), mode_ == MODE_PAGE_INC);
  } else {
    drawTrough(dc, section(button, troughLength()), /*pressed=*/false);
  }
  drawArrowButton(dc, section(trough_end, button), isHorizontal() ? ARROW_RIGHT : ARROW_DOWN,
                  mode_ == MODE_INC);
  drawArrowButton(dc, section(0, button), isHorizontal() ? ARROW_LEFT : ARROW_UP,
                  mode_ == MODE_DEC);
}

void UiScrollbar::paint(UiDC& dc, const UiRectangle& rectangle) {
  // The theme is given the mode and the thumb's pixels; the bar draws itself only if the theme
  // declines.
  if (!getApp()->getTheme()->drawScrollbar(dc, *this, mode_, thumb_size_, thumb_position_)) {
    drawBackground(dc, rectangle);
  }
}

void UiScrollbar::save(UiStream& stream) const {
  UiWindow::save(stream);
  stream.save(hilite_color_, shadow_color_, border_color_, range_, page_, line_, position_);
}

void UiScrollbar::load(UiStream& stream) {
  UiWindow::load(stream);
  stream.load(hilite_color_, shadow_color_, border_color_, range_, page_, line_, position_);
  // The order matters, since the page is limited by the range and the position by both. The
  // thumb's pixels are not in the stream; layout works them out.
  range_ = std::max(range_, 1);
  page_ = std::clamp(page_, 1, range_);
  setLine(line_);
  position_ = clamped(position_);
}

UI_DEFINE_CLASS(UiScrollCorner, UiWindow);

// Fills just the part asked for, in a plain colour.
void UiScrollCorner::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
}

#include "gui/widgets/arrow_button.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/themed_drawing.h"
#include "pictures/widgets.h"

namespace {

namespace art = pictures::widgets;

constexpr int kThemedWidth = 13;

constexpr UiStrip kFace{art::kArrowFace, STRIP_STATES};
constexpr UiStrip kFlatFace{art::kFlatArrowFace, STRIP_STATES};
// Up, down, left and right, each in all states.
constexpr UiStrip kToolArrows{art::kToolArrows, 4 * STRIP_STATES};

struct ThemedLook {
  UiStrip face;
  UiStrip arrow;
  int first_arrow = 0;  // the frame of the normal state
};

ThemedLook themedLook(uint32_t options) {
  if (options & ARROW_TOOLBAR) {
    if (options & ARROW_LEFT) return {kFlatFace, kToolArrows, 2 * STRIP_STATES};
    if (options & ARROW_RIGHT) return {kFlatFace, kToolArrows, 3 * STRIP_STATES};
    return {kFace, kToolArrows, options & ARROW_DOWN ? STRIP_STATES : 0};
  }
  switch (options & ARROW_DIRECTION_MASK) {
    case ARROW_UP:
      return {kFace, {art::kArrowUp, STRIP_STATES}};
    case ARROW_DOWN:
      return {kFace, {art::kArrowDown, STRIP_STATES}};
    case ARROW_LEFT:
      return {kFace, {art::kArrowLeft, STRIP_STATES}};
    default:
      return {kFace, {art::kArrowRight, STRIP_STATES}};
  }
}

// The odd length of the largest base that fits along `room` and whose triangle fits in `depth`.
int baseLength(int room, int depth) { return std::min(room | 1, 2 * depth - 1); }

}  // namespace

void uiDrawArrow(UiDC& dc, const UiRectangle& box, uint32_t direction) {
  const auto [x, y, w, h] = box;
  if (direction & ARROW_UP) {
    dc.fillPolygon({{x + w / 2, y - 1}, {x, y + h}, {x + w, y + h}});
  } else if (direction & ARROW_DOWN) {
    dc.fillPolygon({{x + 1, y}, {x + w - 1, y}, {x + w / 2, y + h}});
  } else if (direction & ARROW_LEFT) {
    dc.fillPolygon({{x + w, y}, {x + w, y + h - 1}, {x, y + h / 2}});
  } else if (direction & ARROW_RIGHT) {
    dc.fillPolygon({{x, y}, {x, y + h - 1}, {x + w, y + h / 2}});
  }
}

UI_DEFINE_CLASS(UiArrowButton, UiFrame, on<&UiArrowButton::onUpdate>(SEL_UPDATE),
                on<&UiArrowButton::onEnter>(SEL_ENTER), on<&UiArrowButton::onLeave>(SEL_LEAVE),
                on<&UiArrowButton::onFocusOut>(SEL_FOCUSOUT),
                on<&UiArrowButton::onUngrabbed>(SEL_UNGRABBED),
                on<&UiArrowButton::onRepeat>(SEL_TIMEOUT, ID_REPEAT),
                on<&UiArrowButton::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiArrowButton::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiArrowButton::onKeyPress>(SEL_KEYPRESS),
                on<&UiArrowButton::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiArrowButton::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&UiArrowButton::onHotKeyRelease>(SEL_KEYRELEASE, ID_HOTKEY));

UiArrowButton::UiArrowButton(UiComposite* parent, UiObject* target, UiMessageId message,
                             uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding), arrow_color_(getApp()->getForeColor()) {
  target_ = target;
  message_ = message;
  setFlag(FLAG_BUFFERED);
}

void UiArrowButton::setArrowStyle(uint32_t style) {
  if (replaceOptions(ARROW_STYLE_MASK, style)) updateArea();
}

void UiArrowButton::setJustify(uint32_t mode) {
  if (replaceOptions(JUSTIFY_MASK, mode)) updateArea();
}

void UiArrowButton::disable() {
  endPress();
  uiSetEnabled(*this, false);
}

int UiArrowButton::getDefaultWidth() {
  return getApp()->isThemed() ? kThemedWidth : arrow_size_ + insets().horizontal();
}

void UiArrowButton::onUpdate(const UiMessage& message) {
  uiUpdateOrWithdraw(*this, message, ARROW_AUTOHIDE, ARROW_AUTODISABLE);
}

// ---- Pressing.

void UiArrowButton::beginPress() {
  if (hasOption(ARROW_REPEAT)) timer_.start(getApp()->getScrollDelay(), ID_REPEAT);
  setState(true);
  repeated_ = false;
  setFlag(FLAG_PRESSED);
  setFlag(FLAG_UPDATE, false);
}

bool UiArrowButton::endPress() {
  if (!hasFlag(FLAG_PRESSED)) return false;
  const bool clicked = state_ && !repeated_ && isEnabled();
  timer_.stop();
  setState(false);
  setFlag(FLAG_PRESSED, false);
  setFlag(FLAG_UPDATE);
  return clicked;
}

void UiArrowButton::trackPointer(bool inside) {
  if (!isEnabled()) return;
  if (hasFlag(FLAG_PRESSED)) setState(inside);
  updateArea();
}

void UiArrowButton::onEnter(const UiMessage& message) {
  UiFrame::onEnter(message);
  trackPointer(/*inside=*/true);
}

void UiArrowButton::onLeave(const UiMessage& message) {
  UiFrame::onLeave(message);
  trackPointer(/*inside=*/false);
}

// The release of a key that holds the button will go elsewhere.
void UiArrowButton::onFocusOut(const UiMessage& message) {
  if (!grabbed()) endPress();
  UiFrame::onFocusOut(message);
}

void UiArrowButton::onUngrabbed(const UiMessage& message) {
  endPress();
  forward(message);
}

void UiArrowButton::onRepeat() {
  timer_.fired();
  if (!isEnabled()) return;
  timer_.start(getApp()->getScrollSpeed(), ID_REPEAT);
  repeated_ = true;
  if (state_) click();
}

bool UiArrowButton::onLeftButtonPress(const UiMessage& message) {
  send(this, SEL_FOCUS_SELF, 0, message.data);
  setFlag(FLAG_HINT, false);
  if (!isEnabled() || hasFlag(FLAG_PRESSED)) return false;
  grab();
  if (!forward(message)) beginPress();
  return true;
}

bool UiArrowButton::onLeftButtonRelease(const UiMessage& message) {
  if (grabbed()) ungrab();
  if (!hasFlag(FLAG_PRESSED)) return false;
  const bool clicked = endPress();
  if (!forwardIfEnabled(message) && clicked) click();
  return true;
}

bool UiArrowButton::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled() || hasFlag(FLAG_PRESSED)) return false;
  if (forward(message)) return true;
  if (message.event().mainKey() != KC_SPACE) return false;
  beginPress();
  return true;
}

bool UiArrowButton::onKeyRelease(const UiMessage& message) {
  timer_.stop();
  if (!hasFlag(FLAG_PRESSED)) return false;
  if (message.event().mainKey() != KC_SPACE) return forwardIfEnabled(message);
  const bool clicked = endPress();
  if (!forwardIfEnabled(message) && clicked) click();
  return true;
}

void UiArrowButton::onHotKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (isEnabled() && !hasFlag(FLAG_PRESSED)) beginPress();
}

void UiArrowButton::onHotKeyRelease() {
  if (endPress()) click();
}

// ---- Drawing.

void UiArrowButton::drawPlainFace(UiDC& dc) {
  const bool in = isEnabled() && state_;
  const UiColor face = in ? colors_.hilite : back_color_;
  const bool at_rest = !in && !(isEnabled() && isUnderCursor());
  if (!hasOption(FRAME_SUNKEN | FRAME_RAISED) || (hasOption(ARROW_TOOLBAR) && at_rest)) {
    dc.fillRectangle(area(), face);
  } else {
    drawRelief(dc, area(), in ? FRAME_SUNKEN : FRAME_RAISED, face);
  }
}

UiRectangle UiArrowButton::arrowBox() const {
  const UiRectangle room = contentArea();
  UiRectangle box;
  if (hasOption(ARROW_UP | ARROW_DOWN)) {
    box.w = baseLength(room.w, room.h);
    box.h = box.w / 2;
  } else {
    box.h = baseLength(room.h, room.w);
    box.w = box.h / 2;
  }
  box.x = (width_ - box.w) / 2;
  if (hasOption(JUSTIFY_RIGHT)) box.x = room.right() - box.w;
  if (hasOption(JUSTIFY_LEFT)) box.x = room.x;
  box.y = (height_ - box.h) / 2;
  if (hasOption(JUSTIFY_BOTTOM)) box.y = room.bottom() - box.h;
  if (hasOption(JUSTIFY_TOP)) box.y = room.y;
  return state_ ? box.moved({1, 1}) : box;
}

void UiArrowButton::drawBackground(UiDC& dc, const UiRectangle& /*rectangle*/) {
  drawPlainFace(dc);
  dc.setForeground(isEnabled() ? arrow_color_ : colors_.shadow);
  uiDrawArrow(dc, arrowBox(), options_);
}

void UiArrowButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!hasOption(FRAME_SUNKEN | FRAME_RAISED)) return drawBackground(dc, rectangle);
  UiStripState state = isUnderCursor() ? STRIP_HOT : STRIP_NORMAL;
  if (!isEnabled()) state = STRIP_DISABLED;
  if (state_) state = STRIP_PRESSED;

  const ThemedLook look = themedLook(options_);
  dc.setBackground(back_color_);
  strips_.stretch(dc, area(), look.face, state, THEMED_ALL);
  strips_.center(dc, area(), look.arrow, look.first_arrow + state);
}

void UiArrowButton::save(UiStream& stream) const {
  UiFrame::save(stream);
  stream.save(arrow_color_, arrow_size_);
}

void UiArrowButton::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(arrow_color_, arrow_size_);
}

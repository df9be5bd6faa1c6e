// The slider's value, geometry and input. slider_look.cpp draws it.
#include "gui/widgets/slider.h"

#include <cmath>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/toolkit/app.h"

namespace {

int usualHeadSize(uint32_t options) {
  constexpr int kOnSlot = 11;
  constexpr int kInBar = 20;
  return options & SLIDER_INSIDE_BAR ? kInBar : kOnSlot;
}

int32_t truncated(double value) {
  return std::isnan(value) ? 0 : std::clamp<double>(value, INT32_MIN, INT32_MAX);
}

}  // namespace

UI_DEFINE_CLASS(UiSlider, UiFrame, on<&UiSlider::onMotion>(SEL_MOTION),
                on<&UiSlider::onHeadLookChange>(SEL_ENTER),
                on<&UiSlider::onHeadLookChange>(SEL_LEAVE),
                on<&UiSlider::onHeadLookChange>(SEL_FOCUSIN),
                on<&UiSlider::onHeadLookChange>(SEL_FOCUSOUT),
                on<&UiSlider::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiSlider::onMiddleButtonPress>(SEL_MIDDLEBUTTONPRESS),
                on<&UiSlider::onRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiSlider::onRelease>(SEL_MIDDLEBUTTONRELEASE),
                on<&UiSlider::onUngrabbed>(SEL_UNGRABBED), on<&UiSlider::onKeyPress>(SEL_KEYPRESS),
                on<&UiSlider::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiSlider::onQueryText>(SEL_UPDATE, ID_QUERY_HINT, ID_QUERY_HELP),
                on<&UiSlider::onRepeat>(SEL_TIMEOUT, ID_STEP_UP, ID_STEP_DOWN),
                on<&UiSlider::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE, ID_SETREALVALUE),
                on<&UiSlider::onCmdSetRange>(SEL_COMMAND, ID_SETINTRANGE, ID_SETREALRANGE),
                on<&UiSlider::onCmdGet>(SEL_COMMAND, ID_GETINTVALUE, ID_GETREALVALUE),
                on<&UiSlider::onCmdGet>(SEL_COMMAND, ID_GETINTRANGE, ID_GETREALRANGE));

UiSlider::UiSlider(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                   const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding),
      head_size_(usualHeadSize(options)),
      slot_color_(getApp()->getBackColor()) {
  target_ = target;
  message_ = message;
  setFlag(FLAG_BUFFERED);
}

void UiSlider::setValue(int32_t value) {
  value_ = clamped(value);
  moveHead(headPosFromValue(value_));
}

void UiSlider::setRange(int32_t low, int32_t high) {
  if (low > high) uifatal("%s::setRange: trying to set negative range.\n", getClassName());
  if (low == low_ && high == high_) return;
  low_ = low;
  high_ = high;
  setValue(value_);
  updateArea();  // for the tick marks
}

void UiSlider::setSliderStyle(uint32_t style) {
  if (!replaceOptions(SLIDER_STYLE_MASK, style)) return;
  head_size_ = usualHeadSize(options_);
  recalc();
  updateArea();
}

void UiSlider::disable() {
  endPress();
  uiSetEnabled(*this, false);
}

// ---- Geometry.

int UiSlider::defaultThickness() const {
  constexpr int kHeadOverhang = 3;  // on either side of the slot
  int thickness = slot_size_ + 2 * kHeadOverhang;
  if (hasOption(SLIDER_INSIDE_BAR)) {
    thickness = head_size_ / 2 + 2 * kSlotBorder;
  } else if (hasOption(SLIDER_ARROW_UP | SLIDER_ARROW_DOWN)) {
    thickness += isVertical() ? head_size_ / 2 : head_size_;
  }
  if (hasOption(SLIDER_TICKS_TOP)) thickness += kTickLength;
  if (hasOption(SLIDER_TICKS_BOTTOM)) thickness += kTickLength;
  return thickness;
}

int UiSlider::getDefaultWidth() {
  return (isVertical() ? defaultThickness() : head_size_ + 2 * kSlotBorder) + insets().horizontal();
}

int UiSlider::getDefaultHeight(int /*width*/) {
  return (isVertical() ? head_size_ + 2 * kSlotBorder : defaultThickness()) + insets().vertical();
}

void UiSlider::layout() {
  setValue(value_);
  setFlag(FLAG_DIRTY, false);
}

UiRectangle UiSlider::trackBox() const {
  const UiPadding ticks{.top = hasOption(SLIDER_TICKS_TOP) ? kTickLength : 0,
                        .bottom = hasOption(SLIDER_TICKS_BOTTOM) ? kTickLength : 0};
  return oriented(oriented(contentArea()).shrunk(ticks));
}

UiRectangle UiSlider::headBox() const {
  const UiRectangle track =
      oriented(trackBox()).shrunk(hasOption(SLIDER_INSIDE_BAR) ? kSlotBorder : 0);
  return oriented({head_position_, track.y, head_size_, track.h});
}

int UiSlider::headPosFromValue(int64_t value) const {
  if (low_ == high_) return travelStart();
  value = clamped(value);
  const int64_t distance = isVertical() ? high_ - value : value - low_;
  return travelStart() + travel() * distance / (int64_t{high_} - low_);
}

int32_t UiSlider::valueAtHead() const {
  if (travel() < 1) return low_;
  const int offset = head_position_ - travelStart();
  const int distance = isVertical() ? travel() - offset : offset;
  return clamped(low_ + ((int64_t{high_} - low_) * distance + travel() / 2) / travel());
}

void UiSlider::repaintHead() {
  const UiRectangle inside = oriented(interior());
  updateArea(oriented({head_position_ - 1, inside.y, head_size_ + 2, inside.h}));
}

void UiSlider::moveHead(int position) {
  if (position == head_position_) return;
  repaintHead();
  head_position_ = position;
  repaintHead();
}

void UiSlider::dragHeadTo(int coordinate) {
  const int start = travelStart();
  moveHead(std::clamp(coordinate - drag_point_, start, start + std::max(travel(), 0)));
}

// ---- Input.

void UiSlider::reportChange() {
  setFlag(FLAG_CHANGED);
  notify(SEL_CHANGED, uiToData(value_));
}

bool UiSlider::changeValue(int64_t value) {
  if (clamped(value) == value_) return false;
  setValue(clamped(value));
  reportChange();
  return true;
}

bool UiSlider::step(UiMessageId direction) {
  const int64_t increment = increment_;
  return changeValue(direction == ID_STEP_UP ? value_ + increment : value_ - increment);
}

void UiSlider::endPress() {
  timer_.stop();
  setValue(value_);
  setFlag(FLAG_PRESSED | FLAG_CHANGED, false);
  setFlag(FLAG_UPDATE);
}

UiResult UiSlider::onHeadLookChange(const UiMessage& message) {
  repaintHead();
  switch (message.type()) {
    case SEL_ENTER:
      return onEnter(message);
    case SEL_LEAVE:
      return onLeave(message);
    case SEL_FOCUSIN:
      return onFocusIn(message);
    default:
      return onFocusOut(message);
  }
}

bool UiSlider::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF);
  if (!isEnabled()) return false;
  grab();
  timer_.stop();
  if (forward(message)) return true;

  setFlag(FLAG_UPDATE, false);
  const int offset = along(message.event()) - head_position_;
  if (offset >= 0 && offset <= head_size_) {
    setFlag(FLAG_PRESSED);
    drag_point_ = offset;
  } else {
    const UiMessageId direction = (offset < 0) == isVertical() ? ID_STEP_UP : ID_STEP_DOWN;
    timer_.start(getApp()->getScrollDelay(), direction);
    step(direction);
  }
  return true;
}

bool UiSlider::onMiddleButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return false;
  grab();
  if (forward(message)) return true;

  setFlag(FLAG_UPDATE, false);
  setFlag(FLAG_PRESSED);
  drag_point_ = head_size_ / 2;
  dragHeadTo(along(message.event()));
  changeValue(valueAtHead());
  return true;
}

// The head follows the pointer exactly; only the release snaps it to the value.
bool UiSlider::onMotion(const UiMessage& message) {
  if (!isEnabled() || !hasFlag(FLAG_PRESSED)) return false;
  dragHeadTo(along(message.event()));
  if (const int32_t value = valueAtHead(); value != value_) {
    value_ = value;
    reportChange();
  }
  return true;
}

bool UiSlider::onRelease(const UiMessage& message) {
  const bool changed = hasFlag(FLAG_CHANGED);
  if (grabbed()) ungrab();
  endPress();
  if (!isEnabled()) return false;
  if (!forward(message) && changed) notify(SEL_COMMAND, uiToData(value_));
  return true;
}

void UiSlider::onUngrabbed(const UiMessage& message) {
  endPress();
  forward(message);
}

bool UiSlider::onRepeat(const UiMessage& message) {
  timer_.fired();
  const int64_t value = value_;
  const bool goes_on =
      message.id() == ID_STEP_UP ? value + increment_ < high_ : value - increment_ > low_;
  if (goes_on) timer_.start(getApp()->getScrollSpeed(), message.id());
  return step(message.id());
}

UiMessageId UiSlider::stepForKey(const UiEvent& event) const {
  if (event.mainKey() == (isVertical() ? KC_UP : KC_RIGHT)) return ID_STEP_UP;
  if (event.mainKey() == (isVertical() ? KC_DOWN : KC_LEFT)) return ID_STEP_DOWN;
  return ID_NONE;
}

// A key that changes nothing travels on, and may move the focus.
bool UiSlider::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return false;
  if (forward(message)) return true;
  const UiMessageId direction = stepForKey(message.event());
  return direction != ID_NONE && step(direction);
}

bool UiSlider::onKeyRelease(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  return isEnabled() && (forward(message) || stepForKey(message.event()) != ID_NONE);
}

// ---- Messages from the program.

bool UiSlider::onQueryText(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, message.id() == ID_QUERY_HINT ? tip_ : help_);
}

// The same value leaves a dragged head under the pointer.
void UiSlider::onCmdSetValue(const UiMessage& message) {
  int32_t value = message.integer();
  if (message.id() == ID_SETINTVALUE) value = message.as<int32_t>();
  if (message.id() == ID_SETREALVALUE) value = truncated(message.as<double>());
  if (value != value_) setValue(value);
}

void UiSlider::onCmdSetRange(const UiMessage& message) {
  if (message.id() == ID_SETINTRANGE) {
    const auto& [low, high] = message.as<int32_t[2]>();
    setRange(low, high);
  } else {
    const auto& [low, high] = message.as<double[2]>();
    setRange(truncated(low), truncated(high));
  }
}

void UiSlider::onCmdGet(const UiMessage& message) {
  const auto store_range = [&](auto& range) {
    range[0] = low_;
    range[1] = high_;
  };
  if (message.id() == ID_GETINTVALUE) message.as<int32_t>() = value_;
  if (message.id() == ID_GETREALVALUE) message.as<double>() = value_;
  if (message.id() == ID_GETINTRANGE) store_range(message.as<int32_t[2]>());
  if (message.id() == ID_GETREALRANGE) store_range(message.as<double[2]>());
}

void UiSlider::save(UiStream& stream) const {
  UiFrame::save(stream);
  stream.save(low_, high_, value_, increment_, tick_delta_, slot_color_, head_size_, slot_size_,
              help_, tip_);
}

void UiSlider::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(low_, high_, value_, increment_, tick_delta_, slot_color_, head_size_, slot_size_,
              help_, tip_);
  high_ = std::max(high_, low_);
  value_ = clamped(value_);
}

/*
 * Runs the part of pointer and key handling that comes before a widget turns to its items. The
 * begin, end and motion helpers return an optional: a value is the finished result of the message,
 * and nullopt tells the widget to go on. Between messages the state lives in flags: FLAG_TRYDRAG
 * turns into FLAG_DRAGGING once the pointer has moved far enough, and a release or a lost grab
 * clears both. A drag is reported to the widget itself, as SEL_BEGINDRAG, SEL_DRAGGED and
 * SEL_ENDDRAG.
 */
#include "gui/lists/item_view.h"

#include <algorithm>

#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"

namespace {

bool isModifierKey(uint32_t code) {
  constexpr uint32_t kModifierKeys[] = {KC_SHIFT_L,   KC_SHIFT_R, KC_CONTROL_L,
                                        KC_CONTROL_R, KC_ALT_L,   KC_ALT_R};
  return std::ranges::count(kModifierKeys, code) != 0;
}

}  // namespace

void UiItemView::onTipTimer() {
  tip_timer_.fired();
  setFlag(FLAG_HINT);
}

void UiItemView::onLookupTimer() {
  lookup_timer_.fired();
  lookup_ = {};
}

UiResult UiItemView::onUngrabbed(const UiMessage& message) {
  forward(message);
  // With the grab gone the release may never arrive here, so every state of a press is dropped;
  // otherwise the next motion would go on scrolling or dragging.
  setFlag(FLAG_PRESSED | FLAG_CHANGED | FLAG_TRYDRAG | FLAG_DRAGGING | FLAG_SCROLLING, false);
  setFlag(FLAG_UPDATE);
  stopAutoScroll();
  return 1;
}

UiResult UiItemView::onRightButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  setFlag(FLAG_SCROLLING, false);
  setFlag(FLAG_UPDATE);
  notify(SEL_RIGHTBUTTONRELEASE, message.data);
  return 1;
}

bool UiItemView::onQueryHelp(const UiMessage& message) {
  return !help_.empty() && uiAnswerTextQuery(*this, message, help_);
}

UiResult UiItemView::onOwnNotification(const UiMessage& message) {
  return target_ ? send(target_, message.type(), message_, message.data) : 0;
}

UiResult UiItemView::onOwnChange(const UiMessage& message) {
  onOwnNotification(message);
  return 1;
}

void UiItemView::crossed(const UiMessage& message) {
  if (message.type() == SEL_ENTER) {
    UiScrollArea::onEnter(message);
    tip_timer_.startIfIdle(getApp()->getMenuPause(), ID_TIPTIMER);
  } else {
    UiScrollArea::onLeave(message);
    tip_timer_.stop();
  }
}

void UiItemView::restartTipTimer() { tip_timer_.start(getApp()->getMenuPause(), ID_TIPTIMER); }

std::optional<UiResult> UiItemView::beginPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  if (!grabbed()) grab();
  setFlag(FLAG_UPDATE, false);
  // The target is asked after the grab, so a press it takes still holds the pointer until the
  // release handler lets go.
  if (forward(message)) return 1;
  return std::nullopt;
}

void UiItemView::startGrabScroll(const UiEvent& event) {
  setFlag(FLAG_SCROLLING);
  // This difference stays fixed during the scroll. Pressed at y 50 with the content at -100 it is
  // 150; at y 70, dragMotion() then moves the content to -80.
  grab_ = {event.windowX - pos_x_, event.windowY - pos_y_};
}

std::optional<UiResult> UiItemView::endLeftPress(const UiMessage& message, bool follows) {
  // Both states are read before they are cleared below, as they decide how the release ends.
  const bool was_pressed = hasFlag(FLAG_PRESSED);
  const bool was_dragging = hasFlag(FLAG_DRAGGING);
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  stopAutoScroll();
  setFlag(FLAG_PRESSED | FLAG_TRYDRAG | FLAG_DRAGGING, false);
  setFlag(FLAG_UPDATE);
  if (forward(message)) return 1;
  if (!was_pressed && !follows) return 1;
  if (was_dragging) {
    handle(this, uiSelector(SEL_ENDDRAG), message.data);
    return 1;
  }
  return std::nullopt;
}

std::optional<UiResult> UiItemView::dragMotion(const UiMessage& message, bool& hint_was_due) {
  const UiEvent& event = message.event();
  hint_was_due = hasFlag(FLAG_HINT);
  setFlag(FLAG_HINT, false);
  tip_timer_.stop();
  if (hasFlag(FLAG_SCROLLING)) {
    setPosition(event.windowX - grab_.x, event.windowY - grab_.y);
    return 1;
  }
  if (hasFlag(FLAG_DRAGGING)) {
    // Once automatic scrolling has started, autoScroll() sends SEL_DRAGGED with its steps instead.
    if (!startAutoScroll(event.windowX, event.windowY, true)) {
      handle(this, uiSelector(SEL_DRAGGED), message.data);
    }
    return 1;
  }
  if (hasFlag(FLAG_TRYDRAG) && event.movedFar) {
    // Cleared before asking, so a refused drag is not offered again during this press.
    setFlag(FLAG_TRYDRAG, false);
    if (handle(this, uiSelector(SEL_BEGINDRAG), message.data)) setFlag(FLAG_DRAGGING);
    return 1;
  }
  return std::nullopt;
}

UiResult UiItemView::autoScroll(const UiMessage& message, bool follows,
                                const std::function<void(UiPoint)>& follow) {
  UiScrollArea::onAutoScroll(message);
  if (hasFlag(FLAG_DRAGGING)) {
    handle(this, uiSelector(SEL_DRAGGED), message.data);
    return 1;
  }
  if (!hasFlag(FLAG_PRESSED) && !follows) return 0;
  const std::optional<PointerState> pointer = getCursorPosition();
  if (!pointer) return 1;
  // The pointer may be outside: in a viewport 200 high, y 230 becomes 199. The inner max keeps the
  // upper bound from falling below 0 when the viewport is empty.
  follow({std::clamp(pointer->point.x, 0, std::max(viewport_width_ - 1, 0)),
          std::clamp(pointer->point.y, 0, std::max(viewport_height_ - 1, 0))});
  return 1;
}

std::optional<UiResult> UiItemView::beginKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYPRESS, message.data)) return 1;
  const uint32_t code = message.event().code;
  if (code == KC_PAGEUP || code == KC_KP_PAGEUP || code == KC_PAGEDOWN || code == KC_KP_PAGEDOWN) {
    lookup_ = {};
    const int page = vertical_->getPage();
    // Positions get smaller as the content moves up, so Page Up adds: with a page of 200, -500
    // becomes -300.
    setPosition(pos_x_, pos_y_ + (code == KC_PAGEUP || code == KC_KP_PAGEUP ? page : -page));
    return 1;
  }
  if (isModifierKey(code)) return modifierKeyChange(message);
  return std::nullopt;
}

std::optional<UiResult> UiItemView::beginKeyRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYRELEASE, message.data)) return 1;
  return std::nullopt;
}

UiResult UiItemView::modifierKeyChange(const UiMessage& message) {
  if (!isModifierKey(message.event().code)) return 0;
  // The pointer has not moved, but the drag is reported again so that its handler can look at the
  // keys now held.
  if (hasFlag(FLAG_DRAGGING)) handle(this, uiSelector(SEL_DRAGGED), message.data);
  return 1;
}

bool UiItemView::typeAhead(const UiEvent& event) {
  if (!uiIsTypingKey(event) || event.text.empty()) return false;
  lookup_ += event.text;
  // Each key starts the wait anew, so "a" and "b" typed in quick succession seek "ab".
  lookup_timer_.start(getApp()->getTypingSpeed(), ID_LOOKUPTIMER);
  return true;
}

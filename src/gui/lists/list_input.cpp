// How the list answers the mouse, the keyboard and its timers.
#include "gui/lists/list.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"

namespace {

constexpr uint32_t kModifierKeys[] = {KC_SHIFT_L,   KC_SHIFT_R, KC_CONTROL_L,
                                      KC_CONTROL_R, KC_ALT_L,   KC_ALT_R};

bool isModifierKey(uint32_t code) { return std::ranges::count(kModifierKeys, code) != 0; }

}  // namespace

UiResult UiList::onEnter(const UiMessage& message) {
  UiScrollArea::onEnter(message);
  tip_timer_.startIfIdle(getApp()->getMenuPause(), ID_TIPTIMER);
  cursor_item_ = kNoItem;
  return 1;
}

UiResult UiList::onLeave(const UiMessage& message) {
  UiScrollArea::onLeave(message);
  tip_timer_.stop();
  cursor_item_ = kNoItem;
  return 1;
}

void UiList::onTipTimer() {
  tip_timer_.fired();
  setFlag(FLAG_HINT);
}

void UiList::onLookupTimer() {
  lookup_timer_.fired();
  lookup_ = {};
}

UiResult UiList::onUngrabbed(const UiMessage& message) {
  forward(message);
  setFlag(FLAG_PRESSED | FLAG_CHANGED | FLAG_TRYDRAG | FLAG_DRAGGING | FLAG_SCROLLING, false);
  setFlag(FLAG_UPDATE);
  stopAutoScroll();
  return 1;
}

UiResult UiList::onFocusIn(const UiMessage& message) {
  UiScrollArea::onFocusIn(message);
  if (current_ >= 0) {
    items_[current_]->setFocus(true);
    updateItem(current_);
  }
  return 1;
}

UiResult UiList::onFocusOut(const UiMessage& message) {
  UiScrollArea::onFocusOut(message);
  if (current_ >= 0) {
    items_[current_]->setFocus(false);
    updateItem(current_);
    anchor_ = kNoItem;
  }
  return 1;
}

UiResult UiList::onOwnNotification(const UiMessage& message) {
  return target_ ? send(target_, message.type(), message_, message.data) : 0;
}

UiResult UiList::onOwnChange(const UiMessage& message) {
  if (target_) send(target_, SEL_CHANGED, message_, message.data);
  return 1;
}

bool UiList::onQueryHint(const UiMessage& message) {
  if (!hasFlag(FLAG_HINT) || hasOption(LIST_AUTO_SELECT) || cursor_item_ < 0 ||
      cursor_item_ >= getNumItems()) {
    return false;
  }
  UiString label = items_[cursor_item_]->getText();
  send(message.sender, SEL_COMMAND, ID_SETSTRINGVALUE, &label);
  return true;
}

bool UiList::onQueryHelp(const UiMessage& message) {
  return !help_.empty() && uiAnswerTextQuery(*this, message, help_);
}

// ---- The mouse.

UiResult UiList::onLeftButtonPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  if (!grabbed()) grab();
  setFlag(FLAG_UPDATE, false);
  if (notify(SEL_LEFTBUTTONPRESS, message.data)) return 1;
  if (hasOption(LIST_AUTO_SELECT)) return 1;

  const int index = getItemAt(event.windowX, event.windowY);
  if (index < 0) return 1;
  const int part = hitItem(index, event.windowX, event.windowY);
  setCurrentItem(index, true);
  UiListItem& item = *items_[index];
  pressed_was_selected_ = item.isSelected();
  const bool fresh = item.isEnabled() && !pressed_was_selected_;
  switch (selectMode()) {
    case LIST_SINGLE_SELECT:
    case LIST_MULTIPLE_SELECT:
      if (fresh) selectItem(index, true);
      break;
    case LIST_EXTENDED_SELECT:
      if (event.has(STATE_SHIFT)) {
        if (anchor_ >= 0) {
          if (items_[anchor_]->isEnabled()) selectItem(anchor_, true);
          extendSelection(index, true);
        } else {
          if (fresh) selectItem(index, true);
          setAnchorItem(index);
        }
      } else if (event.has(STATE_CONTROL)) {
        if (fresh) selectItem(index, true);
        setAnchorItem(index);
      } else {
        if (fresh) {
          killSelection(true);
          selectItem(index, true);
        }
        setAnchorItem(index);
      }
      break;
    default:
      break;
  }
  if (part != 0 && item.isSelected() && item.isDraggable()) setFlag(FLAG_TRYDRAG);
  setFlag(FLAG_PRESSED);
  return 1;
}

UiResult UiList::onLeftButtonRelease(const UiMessage& message) {
  const UiEvent& event = message.event();
  const bool was_pressed = hasFlag(FLAG_PRESSED);
  const bool was_dragging = hasFlag(FLAG_DRAGGING);
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  stopAutoScroll();
  setFlag(FLAG_PRESSED | FLAG_TRYDRAG | FLAG_DRAGGING, false);
  setFlag(FLAG_UPDATE);
  if (notify(SEL_LEFTBUTTONRELEASE, message.data)) return 1;
  if (!was_pressed && !hasOption(LIST_AUTO_SELECT)) return 1;
  if (was_dragging) {
    handle(this, uiSelector(SEL_ENDDRAG), message.data);
    return 1;
  }
  if (isCurrentUsable()) {
    switch (selectMode()) {
      case LIST_SINGLE_SELECT:
      case LIST_MULTIPLE_SELECT:
        if (pressed_was_selected_) deselectItem(current_, true);
        break;
      case LIST_EXTENDED_SELECT:
        if (event.has(STATE_CONTROL)) {
          if (pressed_was_selected_) deselectItem(current_, true);
        } else if (!event.has(STATE_SHIFT) && pressed_was_selected_) {
          killSelection(true);
          selectItem(current_, true);
        }
        break;
      default:
        break;
    }
  }
  makeItemVisible(current_);
  setAnchorItem(current_);
  switch (event.clickCount) {
    case 1:
      tellSelf(SEL_CLICKED, current_);
      break;
    case 2:
      tellSelf(SEL_DOUBLECLICKED, current_);
      break;
    case 3:
      tellSelf(SEL_TRIPLECLICKED, current_);
      break;
    default:
      break;
  }
  commandIfUsable();
  return 1;
}

UiResult UiList::onRightButtonPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  if (!grabbed()) grab();
  setFlag(FLAG_UPDATE, false);
  if (notify(SEL_RIGHTBUTTONPRESS, message.data)) return 1;
  const int index = getItemAt(event.windowX, event.windowY);
  if (index < 0) {
    killSelection(false);
  } else if (!items_[index]->isSelected()) {
    setCurrentItem(index, true);
  }
  if (handle(this, uiSelector(SEL_COMMAND, ID_CONTEXT_MENU), uiToData(index))) return 0;
  setFlag(FLAG_SCROLLING);
  grab_ = {event.windowX - pos_x_, event.windowY - pos_y_};
  return 1;
}

UiResult UiList::onRightButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  setFlag(FLAG_SCROLLING, false);
  setFlag(FLAG_UPDATE);
  notify(SEL_RIGHTBUTTONRELEASE, message.data);
  return 1;
}

void UiList::followPointer(int index) {
  if (index < 0 || index == current_) return;
  setCurrentItem(index, true);
  if (selectMode() == LIST_EXTENDED_SELECT) {
    pressed_was_selected_ = false;
    extendSelection(index, true);
  }
}

UiResult UiList::onMotion(const UiMessage& message) {
  const UiEvent& event = message.event();
  const int old = cursor_item_;
  const bool hint_was_due = hasFlag(FLAG_HINT);
  setFlag(FLAG_HINT, false);
  tip_timer_.stop();
  if (hasFlag(FLAG_SCROLLING)) {
    setPosition(event.windowX - grab_.x, event.windowY - grab_.y);
    return 1;
  }
  if (hasFlag(FLAG_DRAGGING)) {
    if (!startAutoScroll(event.windowX, event.windowY, true)) {
      handle(this, uiSelector(SEL_DRAGGED), message.data);
    }
    return 1;
  }
  if (hasFlag(FLAG_TRYDRAG) && event.movedFar) {
    setFlag(FLAG_TRYDRAG, false);
    if (handle(this, uiSelector(SEL_BEGINDRAG), message.data)) setFlag(FLAG_DRAGGING);
    return 1;
  }
  const bool following = hasFlag(FLAG_PRESSED) || hasOption(LIST_AUTO_SELECT);
  if (following && startAutoScroll(event.windowX, event.windowY, false)) return 1;
  if (following) {
    const int index = getItemAt(event.windowX, event.windowY);
    if (index >= 0 && index != current_) {
      followPointer(index);
      return 1;
    }
  }
  tip_timer_.start(getApp()->getMenuPause(), ID_TIPTIMER);
  cursor_item_ = getItemAt(event.windowX, event.windowY);
  return cursor_item_ != old || hint_was_due;
}

UiResult UiList::onAutoScroll(const UiMessage& message) {
  UiScrollArea::onAutoScroll(message);
  if (hasFlag(FLAG_DRAGGING)) {
    handle(this, uiSelector(SEL_DRAGGED), message.data);
    return 1;
  }
  if (!hasFlag(FLAG_PRESSED) && !hasOption(LIST_AUTO_SELECT)) return 0;
  const std::optional<PointerState> pointer = getCursorPosition();
  if (!pointer) return 1;
  const int x = std::clamp(pointer->point.x, 0, std::max(viewport_width_ - 1, 0));
  const int y = std::clamp(pointer->point.y, 0, std::max(viewport_height_ - 1, 0));
  followPointer(getItemAt(x, y));
  return 1;
}

// ---- The keyboard.

void UiList::moveCurrentTo(int index, const UiEvent& event) {
  lookup_ = {};
  if (index >= 0 && index < getNumItems()) {
    setCurrentItem(index, true);
    makeItemVisible(index);
    if (selectMode() == LIST_EXTENDED_SELECT && items_[index]->isEnabled()) {
      if (event.has(STATE_SHIFT)) {
        if (anchor_ >= 0) {
          selectItem(anchor_, true);
          extendSelection(index, true);
        } else {
          selectItem(index, true);
          setAnchorItem(index);
        }
      } else if (!event.has(STATE_CONTROL)) {
        killSelection(true);
        selectItem(index, true);
        setAnchorItem(index);
      }
    }
  }
  commandIfUsable();
}

UiResult UiList::onKeyPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYPRESS, message.data)) return 1;
  switch (event.code) {
    case KC_HOME:
    case KC_KP_HOME:
      moveCurrentTo(0, event);
      return 1;
    case KC_END:
    case KC_KP_END:
      moveCurrentTo(getNumItems() - 1, event);
      return 1;
    case KC_UP:
    case KC_KP_UP:
      moveCurrentTo(current_ - 1, event);
      return 1;
    case KC_DOWN:
    case KC_KP_DOWN:
      moveCurrentTo(current_ + 1, event);
      return 1;
    case KC_PAGEUP:
    case KC_KP_PAGEUP:
      lookup_ = {};
      setPosition(pos_x_, pos_y_ + vertical_->getPage());
      return 1;
    case KC_PAGEDOWN:
    case KC_KP_PAGEDOWN:
      lookup_ = {};
      setPosition(pos_x_, pos_y_ - vertical_->getPage());
      return 1;
    case KC_SPACE:
    case KC_KP_SPACE:
      lookup_ = {};
      if (isCurrentUsable()) {
        switch (selectMode()) {
          case LIST_SINGLE_SELECT:
          case LIST_MULTIPLE_SELECT:
            toggleItem(current_, true);
            break;
          case LIST_EXTENDED_SELECT:
            if (event.has(STATE_SHIFT)) {
              if (anchor_ >= 0) {
                selectItem(anchor_, true);
                extendSelection(current_, true);
              } else {
                selectItem(current_, true);
              }
            } else if (event.has(STATE_CONTROL)) {
              toggleItem(current_, true);
            } else {
              killSelection(true);
              selectItem(current_, true);
            }
            break;
          default:
            break;
        }
        setAnchorItem(current_);
      }
      tellSelf(SEL_CLICKED, current_);
      commandIfUsable();
      return 1;
    case KC_RETURN:
    case KC_KP_ENTER:
      lookup_ = {};
      tellSelf(SEL_CLICKED, current_);
      commandIfUsable();
      return 1;
    case KC_MENU:
      return handle(this, uiSelector(SEL_COMMAND, ID_CONTEXT_MENU), uiToData(current_));
    default:
      break;
  }
  if (isModifierKey(event.code)) {
    if (hasFlag(FLAG_DRAGGING)) handle(this, uiSelector(SEL_DRAGGED), message.data);
    return 1;
  }
  if (!uiIsTypingKey(event) || event.text.empty()) return 0;
  lookup_ += event.text;
  lookup_timer_.start(getApp()->getTypingSpeed(), ID_LOOKUPTIMER);
  const int found = findItem(lookup_, current_, FIND_WRAP | FIND_PREFIX);
  if (found >= 0) {
    setCurrentItem(found, true);
    makeItemVisible(found);
    if (selectMode() == LIST_EXTENDED_SELECT && items_[found]->isEnabled()) {
      killSelection(true);
      selectItem(found, true);
    }
    setAnchorItem(found);
  }
  commandIfUsable();
  // The parents may want the key too.
  return 0;
}

UiResult UiList::onKeyRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYRELEASE, message.data)) return 1;
  if (!isModifierKey(message.event().code)) return 0;
  if (hasFlag(FLAG_DRAGGING)) handle(this, uiSelector(SEL_DRAGGED), message.data);
  return 1;
}

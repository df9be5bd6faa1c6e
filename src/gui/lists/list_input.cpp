// How the list answers the mouse, the keyboard and its timers.
#include "gui/lists/list.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"

UiResult UiList::onCrossing(const UiMessage& message) {
  crossed(message);
  cursor_item_ = kNoItem;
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

bool UiList::onQueryHint(const UiMessage& message) {
  if (!hasFlag(FLAG_HINT) || hasOption(LIST_AUTO_SELECT) || cursor_item_ < 0 ||
      cursor_item_ >= getNumItems()) {
    return false;
  }
  UiString label = items_[cursor_item_]->getText();
  send(message.sender, SEL_COMMAND, ID_SETSTRINGVALUE, &label);
  return true;
}

// ---- The mouse.

UiResult UiList::onLeftButtonPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (const std::optional<UiResult> answer = beginPress(message)) return *answer;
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
  if (const std::optional<UiResult> answer = endLeftPress(message, hasOption(LIST_AUTO_SELECT))) {
    return *answer;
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
  if (const std::optional<UiResult> answer = beginPress(message)) return *answer;
  const int index = getItemAt(event.windowX, event.windowY);
  if (index < 0) {
    killSelection(false);
  } else if (!items_[index]->isSelected()) {
    setCurrentItem(index, true);
  }
  if (handle(this, uiSelector(SEL_COMMAND, ID_CONTEXT_MENU), uiToData(index))) return 0;
  startGrabScroll(event);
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
  bool hint_was_due = false;
  if (const std::optional<UiResult> answer = dragMotion(message, hint_was_due)) return *answer;
  const bool following = hasFlag(FLAG_PRESSED) || hasOption(LIST_AUTO_SELECT);
  if (following && startAutoScroll(event.windowX, event.windowY, false)) return 1;
  if (following) {
    const int index = getItemAt(event.windowX, event.windowY);
    if (index >= 0 && index != current_) {
      followPointer(index);
      return 1;
    }
  }
  restartTipTimer();
  cursor_item_ = getItemAt(event.windowX, event.windowY);
  return cursor_item_ != old || hint_was_due;
}

UiResult UiList::onAutoScroll(const UiMessage& message) {
  return autoScroll(message, hasOption(LIST_AUTO_SELECT),
                    [&](UiPoint point) { followPointer(getItemAt(point.x, point.y)); });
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
  if (const std::optional<UiResult> answer = beginKeyPress(message)) return *answer;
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
  if (!typeAhead(event)) return 0;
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
  if (const std::optional<UiResult> answer = beginKeyRelease(message)) return *answer;
  return modifierKeyChange(message);
}

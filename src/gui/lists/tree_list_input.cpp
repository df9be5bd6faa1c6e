// How the tree list answers the mouse, the keyboard, its timers and its own notifications.
#include "gui/lists/tree_list.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"

// ---- Notifications to itself, passed on.

UiResult UiTreeList::onExpanded(const UiMessage& message) {
  auto* item = static_cast<UiTreeItem*>(message.data);
  if (item) {
    item->setExpanded(true);
    if (!hoverTracks()) item->first_ ? recalc() : updateItem(item);
  }
  return onOwnNotification(message);
}

UiResult UiTreeList::onDoubleClicked(const UiMessage& message) {
  if (onOwnNotification(message)) return 1;
  auto* item = static_cast<UiTreeItem*>(message.data);
  if (!item) return 0;
  item->isExpanded() ? collapseTree(item, true) : expandTree(item, true);
  return 1;
}

UiResult UiTreeList::onTripleClicked(const UiMessage& message) {
  if (onOwnNotification(message)) return 1;
  auto* item = static_cast<UiTreeItem*>(message.data);
  if (!item) return 0;
  expandBranch(item, true);
  return 1;
}

bool UiTreeList::onQueryTip(const UiMessage& message) {
  if (!hasFlag(FLAG_HINT) || hoverTracks() || !cursor_) return false;
  UiString text = cursor_->getText();
  send(message.sender, SEL_COMMAND, ID_SETSTRINGVALUE, &text);
  return true;
}

// ---- Crossings and the focus.

UiResult UiTreeList::onCrossing(const UiMessage& message) {
  crossed(message);
  cursor_ = nullptr;
  return 1;
}

UiResult UiTreeList::onFocusIn(const UiMessage& message) {
  UiScrollArea::onFocusIn(message);
  if (current_) {
    current_->setFocus(true);
    updateItem(current_);
  }
  return 1;
}

UiResult UiTreeList::onFocusOut(const UiMessage& message) {
  UiScrollArea::onFocusOut(message);
  if (current_) {
    current_->setFocus(false);
    updateItem(current_);
  }
  anchor_ = nullptr;
  if (isEnabled()) {
    const bool ends_drag = (hasFlag(FLAG_PRESSED) || hoverTracks()) && hasFlag(FLAG_DRAGGING);
    if (grabbed()) ungrab();
    stopAutoScroll();
    setFlag(FLAG_PRESSED | FLAG_TRYDRAG | FLAG_DRAGGING, false);
    if (ends_drag) handle(this, uiSelector(SEL_ENDDRAG), message.data);
  }
  return 1;
}

// ---- The mouse.

UiResult UiTreeList::onLeftButtonPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (const std::optional<UiResult> answer = beginPress(message)) return *answer;
  if (hoverTracks()) return 1;
  UiTreeItem* item = getItemAt(event.windowX, event.windowY);
  if (!item) return 1;
  const int part = hitItem(item, event.windowX, event.windowY);
  if (part == 3) {
    item->isExpanded() ? collapseTree(item, true) : expandTree(item, true);
    return 1;
  }
  setFlag(FLAG_PRESSED);
  setCurrentItem(item, true);
  pressed_selected_ = item->isSelected();
  const bool fresh = item->isEnabled() && !item->isSelected();
  switch (selectMode()) {
    case TREELIST_SINGLESELECT:
    case TREELIST_MULTIPLESELECT:
      if (fresh) selectItem(item, true);
      break;
    case TREELIST_EXTENDEDSELECT:
      if (event.has(STATE_SHIFT) && anchor_) {
        if (anchor_->isEnabled()) selectItem(anchor_, true);
        extendSelection(item, true);
        break;
      }
      if (event.has(STATE_SHIFT)) {
        if (item->isEnabled()) selectItem(item, true);
      } else if (event.has(STATE_CONTROL)) {
        if (fresh) selectItem(item, true);
      } else if (fresh) {
        killSelection(true);
        selectItem(item, true);
      }
      setAnchorItem(item);
      break;
    default:
      break;
  }
  if ((part == 1 || part == 2) && item->isSelected() && item->has(UiTreeItem::DRAGGABLE)) {
    setFlag(FLAG_TRYDRAG);
  }
  return 1;
}

UiResult UiTreeList::onLeftButtonRelease(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (const std::optional<UiResult> answer = endLeftPress(message, hoverTracks())) return *answer;
  const bool usable = current_ && current_->isEnabled();
  switch (selectMode()) {
    case TREELIST_SINGLESELECT:
    case TREELIST_MULTIPLESELECT:
      if (usable && pressed_selected_) deselectItem(current_, true);
      break;
    case TREELIST_EXTENDEDSELECT:
      if (!usable || !pressed_selected_) break;
      if (event.has(STATE_CONTROL)) {
        deselectItem(current_, true);
      } else if (!event.has(STATE_SHIFT)) {
        killSelection(true);
        selectItem(current_, true);
        if (!isItemVisible(current_)) makeItemVisible(current_);
      }
      break;
    default:
      break;
  }
  setAnchorItem(current_);
  if (event.clickCount == 1) tellSelf(SEL_CLICKED, current_);
  if (event.clickCount == 2) tellSelf(SEL_DOUBLECLICKED, current_);
  if (current_ && current_->isEnabled()) tellSelf(SEL_COMMAND, current_);
  return 1;
}

UiResult UiTreeList::onRightButtonPress(const UiMessage& message) {
  if (const std::optional<UiResult> answer = beginPress(message)) return *answer;
  startGrabScroll(message.event());
  return 1;
}

void UiTreeList::followPointer(UiTreeItem* item) {
  if (!item || item == current_) return;
  setCurrentItem(item, true);
  if (selectMode() == TREELIST_EXTENDEDSELECT) {
    pressed_selected_ = false;
    extendSelection(item, true);
  }
}

UiResult UiTreeList::onMotion(const UiMessage& message) {
  const UiEvent& event = message.event();
  UiTreeItem* const old = cursor_;
  bool hint_was_due = false;
  if (const std::optional<UiResult> answer = dragMotion(message, hint_was_due)) return *answer;
  if (!hasFlag(FLAG_PRESSED) && !hoverTracks()) {
    restartTipTimer();
    cursor_ = getItemAt(event.windowX, event.windowY);
    return cursor_ != old || hint_was_due;
  }
  if (!startAutoScroll(event.windowX, event.windowY, false)) {
    followPointer(getItemAt(event.windowX, event.windowY));
  }
  return 1;
}

UiResult UiTreeList::onAutoScroll(const UiMessage& message) {
  return autoScroll(message, hoverTracks(),
                    [&](UiPoint point) { followPointer(getItemAt(point.x, point.y)); });
}

// ---- The keyboard.

void UiTreeList::moveTo(UiTreeItem* item, const UiEvent& event) {
  lookup_ = {};
  if (item) {
    setCurrentItem(item, true);
    makeItemVisible(item);
    if (selectMode() == TREELIST_EXTENDEDSELECT && item->isEnabled()) {
      if (event.has(STATE_SHIFT)) {
        if (anchor_) {
          selectItem(anchor_, true);
          extendSelection(item, true);
        } else {
          selectItem(item, true);
          setAnchorItem(item);
        }
      } else if (!event.has(STATE_CONTROL)) {
        killSelection(true);
        selectItem(item, true);
        setAnchorItem(item);
      }
    }
  }
  tellSelf(SEL_CLICKED, current_);
  if (current_ && current_->isEnabled()) tellSelf(SEL_COMMAND, current_);
}

UiResult UiTreeList::onKeyPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (const std::optional<UiResult> answer = beginKeyPress(message)) return *answer;
  UiTreeItem* const item = current_ ? current_ : first_;
  switch (event.code) {
    case KC_HOME:
    case KC_KP_HOME:
      moveTo(first_, event);
      return 1;
    case KC_END:
    case KC_KP_END:
      moveTo(lastRow(), event);
      return 1;
    case KC_UP:
    case KC_KP_UP:
      moveTo(item ? (rowAbove(item) ? rowAbove(item) : item) : nullptr, event);
      return 1;
    case KC_DOWN:
    case KC_KP_DOWN:
      moveTo(item ? rowBelow(item) : nullptr, event);
      return 1;
    case KC_RIGHT:
    case KC_KP_RIGHT:
      if (item && !item->isExpanded() && hasBox(*item) && !hoverTracks()) {
        expandTree(item, true);
        moveTo(item, event);
      } else {
        moveTo(item ? (item->first_ ? item->first_ : rowBelow(item)) : nullptr, event);
      }
      return 1;
    case KC_LEFT:
    case KC_KP_LEFT:
      if (item && item->isExpanded() && hasBox(*item) && !hoverTracks()) {
        collapseTree(item, true);
        moveTo(item, event);
      } else if (item) {
        moveTo(item->parent_ ? item->parent_ : (item->prev_ ? item->prev_ : item), event);
      }
      return 1;
    case KC_KP_ADD:
      if (current_ && !current_->isExpanded()) tellSelf(SEL_DOUBLECLICKED, current_);
      return 1;
    case KC_KP_SUBTRACT:
      if (current_ && current_->isExpanded()) tellSelf(SEL_DOUBLECLICKED, current_);
      return 1;
    case KC_KP_MULTIPLY:
      if (current_) tellSelf(SEL_TRIPLECLICKED, current_);
      return 1;
    case KC_SPACE:
    case KC_KP_SPACE:
      lookup_ = {};
      if (item && item->isEnabled()) {
        switch (selectMode()) {
          case TREELIST_SINGLESELECT:
          case TREELIST_MULTIPLESELECT:
            toggleItem(item, true);
            break;
          case TREELIST_EXTENDEDSELECT:
            if (event.has(STATE_SHIFT) && anchor_) {
              selectItem(anchor_, true);
              extendSelection(item, true);
            } else if (event.has(STATE_SHIFT)) {
              selectItem(item, true);
            } else if (event.has(STATE_CONTROL)) {
              toggleItem(item, true);
            } else {
              killSelection(true);
              selectItem(item, true);
            }
            break;
          default:
            break;
        }
        setAnchorItem(item);
      }
      tellSelf(SEL_CLICKED, current_);
      if (current_ && current_->isEnabled()) tellSelf(SEL_COMMAND, current_);
      return 1;
    case KC_RETURN:
    case KC_KP_ENTER:
      lookup_ = {};
      if (!current_) return 0;
      tellSelf(SEL_DOUBLECLICKED, current_);
      if (current_ && current_->isEnabled() &&
          (current_->isExpanded() || current_->acceptsEnter())) {
        tellSelf(SEL_COMMAND, current_);
        return 1;
      }
      return 0;
    default:
      break;
  }
  if (!typeAhead(event)) return 0;
  if (UiTreeItem* found = findItem(lookup_, current_, 0x2 | 0x10)) {
    setCurrentItem(found, true);
    makeItemVisible(found);
    if (selectMode() == TREELIST_EXTENDEDSELECT && found->isEnabled()) {
      killSelection(true);
      selectItem(found, true);
    }
    setAnchorItem(found);
  }
  tellSelf(SEL_CLICKED, current_);
  if (current_ && current_->isEnabled()) tellSelf(SEL_COMMAND, current_);
  return 1;
}

UiResult UiTreeList::onKeyRelease(const UiMessage& message) {
  if (const std::optional<UiResult> answer = beginKeyRelease(message)) return *answer;
  const uint32_t code = message.event().code;
  if (code == KC_RETURN || code == KC_KP_ENTER) return current_ && current_->isExpanded();
  return modifierKeyChange(message);
}

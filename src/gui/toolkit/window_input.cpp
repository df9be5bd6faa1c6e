// A window's part in the focus chain, the grabs, hot keys and the pointer.
#include "gui/base/report.h"
#include "gui/graphics/event_queue.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/window.h"

void UiWindow::setFocus() {
  if (parent_ && parent_->focus_ != this) {
    if (parent_->focus_) {
      parent_->focus_->killFocus();
    } else {
      parent_->setFocus();
    }
    parent_->focus_ = this;
    if (parent_->hasFocus()) send(this, SEL_FOCUSIN);
  }
  setFlag(FLAG_HELP);
}

void UiWindow::killFocus() {
  if (parent_ && parent_->focus_ == this) {
    if (focus_) focus_->killFocus();
    if (hasFocus()) send(this, SEL_FOCUSOUT);
    parent_->focus_ = nullptr;
  }
  setFlag(FLAG_HELP, false);
}

bool UiWindow::isFocusWindow() const { return core().focus_window == this; }

// Down the chain. At its end the default button is told, since its look depends on who has the
// focus.
void UiWindow::passFocusChange(UiMessageType type) {
  if (focus_) {
    focus_->send(focus_, type);
  } else if (UiWindow* shell = getShell(); shell && shell->containsChild(this)) {
    UiWindow* button = shell->findDefault();
    if (button && !button->containsChild(this)) button->handle(nullptr, uiSelector(SEL_FOCUSOUT));
  }
}

UiResult UiWindow::onFocusIn(const UiMessage& message) {
  setFlag(FLAG_FOCUSED);
  passFocusChange(SEL_FOCUSIN);
  return forwardHandled(message);
}

UiResult UiWindow::onFocusOut(const UiMessage& message) {
  setFlag(FLAG_FOCUSED, false);
  passFocusChange(SEL_FOCUSOUT);
  return forwardHandled(message);
}

UiResult UiWindow::onFocusSelf(const UiMessage&) {
  if (isEnabled() && canFocus()) setFocus();
  return 1;
}

UiWindow* UiWindow::findDefault() {
  if (isDefault()) return this;
  for (UiWindow* child : children()) {
    if (UiWindow* found = child->findDefault()) return found;
  }
  return nullptr;
}

// A marked window, or else the first that can take the focus.
UiWindow* UiWindow::findInitialFocus() {
  if (isInitial()) return this;
  UiWindow* candidate = this;
  for (UiWindow* child = last_; child; child = child->prev_) {
    UiWindow* found = child->findInitialFocus();
    if (found && found->isInitial()) return found;
    if (found) candidate = found;
  }
  return candidate->canFocus() ? candidate : nullptr;
}

void UiWindow::setDefault(UiDefaultMode mode) {
  if (UiWindow* current = getShell()->findDefault()) {
    if (mode == DEFAULT_ON) current->setFlag(FLAG_DEFAULT, false);
    current->updateArea();
  }
  if (mode != DEFAULT_REPAINT) setFlag(FLAG_DEFAULT, mode == DEFAULT_ON);
  updateArea();
}

void UiWindow::setInitial(bool initial) {
  if (initial == isInitial()) return;
  while (UiWindow* other = initial ? getShell()->findInitialFocus() : nullptr) {
    if (!other->isInitial()) break;
    other->setInitial(false);
  }
  setFlag(FLAG_INITIAL, initial);
}

UiAccelTable* UiWindow::nearestAccelTable() const {
  return accel_table_ || !parent_ ? accel_table_.get() : parent_->nearestAccelTable();
}

void UiWindow::addHotKey(UiHotKey key) {
  if (UiAccelTable* table = nearestAccelTable()) {
    table->addAccelerator(key, this, uiSelector(SEL_KEYPRESS, ID_HOTKEY),
                          uiSelector(SEL_KEYRELEASE, ID_HOTKEY));
  }
}

void UiWindow::removeHotKey(UiHotKey key) {
  if (UiAccelTable* table = nearestAccelTable()) table->removeAccelerator(key);
}

void UiWindow::grabKeyboard() {
  if (!shown()) uiwarn("%s::grabKeyboard: Window is not visible.\n", getClassName());
  core().keyboard_grab = this;
}

void UiWindow::ungrabKeyboard() { core().keyboard_grab = nullptr; }

bool UiWindow::grabbedKeyboard() const { return core().keyboard_grab == this; }

void UiWindow::grab() {
  if (!isCreated() && !isWindowless()) return;
  if (!shown()) uiwarn("%s::grab: Window is not visible.\n", getClassName());
  if (!grabbed()) send(core().pointer_grab, SEL_UNGRABBED, 0, &getApp()->getEventRecord());
  getApp()->showCursor(drag_cursor_);
  core().pointer_grab = this;
}

void UiWindow::ungrab() {
  if (!isCreated() && !grabbed()) return;
  core().pointer_grab = nullptr;
  getApp()->showCursor(default_cursor_);
}

bool UiWindow::grabbed() const { return core().pointer_grab == this; }

bool UiWindow::isUnderCursor() const { return core().cursor_window == this; }

void UiWindow::setDefaultCursor(UiCursor* cursor) {
  if (cursor == default_cursor_) return;
  if (!cursor) uifatal("%s::setDefaultCursor: NULL cursor argument.\n", getClassName());
  default_cursor_ = cursor;
  if (isCreated() && !grabbed()) getApp()->showCursor(cursor);
}

void UiWindow::setDragCursor(UiCursor* cursor) {
  if (cursor == drag_cursor_) return;
  if (!cursor) uifatal("%s::setDragCursor: NULL cursor argument.\n", getClassName());
  drag_cursor_ = cursor;
  if (grabbed()) getApp()->showCursor(cursor);
}

std::optional<UiWindow::PointerState> UiWindow::getCursorPosition() const {
  const UiWindow* host = this;
  while (host && !host->node_ && host->isWindowless()) host = host->parent_;
  if (!host || !host->node_) return std::nullopt;

  const GrPointerState pointer = grQueryPointer();
  uint32_t buttons = 0;
  if (pointer.buttons & GrButton::kLeft) buttons |= STATE_LEFTBUTTON;
  if (pointer.buttons & GrButton::kMiddle) buttons |= STATE_MIDDLEBUTTON;
  if (pointer.buttons & GrButton::kRight) buttons |= STATE_RIGHTBUTTON;
  return PointerState{translateFromRoot(pointer.position), buttons};
}

UiResult UiWindow::onButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  if (!grabbed()) grab();
  return forward(message);
}

// The grab goes even when the window was disabled or hidden while the button was down.
UiResult UiWindow::onButtonRelease(const UiMessage& message) {
  if (grabbed()) ungrab();
  return forwardIfEnabled(message);
}

UiResult UiWindow::onEnter(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (event.code != CROSSING_GRAB) {
    core().cursor_window = this;
    setFlag(FLAG_HELP);
    if (!event.has(STATE_SHIFT | STATE_CONTROL | STATE_ANYBUTTON)) setFlag(FLAG_HINT);
  }
  forwardIfEnabled(message);
  return 1;
}

UiResult UiWindow::onLeave(const UiMessage& message) {
  if (message.event().code != CROSSING_UNGRAB) {
    core().cursor_window = parent_;
    setFlag(FLAG_HINT | FLAG_HELP, false);
  }
  forwardIfEnabled(message);
  return 1;
}

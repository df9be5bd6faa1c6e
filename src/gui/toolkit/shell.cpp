/*
 * Gives a window directly under the root its starting size, and manages its keyboard focus, its
 * owner and the shells it owns. The core's focus_window names the one shell that has the focus;
 * setFocus() first empties that slot through killFocus(), which may pass the focus to an owner.
 * Keys and focus steps go to the composite first, and the shell acts only on what that leaves
 * over. Orders for owned shells arrive as ID_OWNED_WINDOWS and are applied to the matches among
 * the parent's children.
 */
#include "gui/toolkit/shell.h"

#include <algorithm>

#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(UiShell, UiComposite, on<&UiShell::onConfigure>(SEL_CONFIGURE),
                on<&UiShell::onKeyPress>(SEL_KEYPRESS), on<&UiShell::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiShell::onFocusNext>(SEL_FOCUS_NEXT),
                on<&UiShell::onFocusPrev>(SEL_FOCUS_PREV),
                on<&UiShell::onCmdOwnedWindows>(SEL_COMMAND, ID_OWNED_WINDOWS),
                on<&UiShell::onShellActivate>(SEL_SHELL_ACTIVATE),
                on<&UiShell::onChanged>(SEL_CHANGED, ID_PENDING_CHANGES),
                on<&UiShell::onCmdShellHelp>(SEL_COMMAND, ID_SHELL_HELP),
                on<&UiShell::onNotHandled>(SEL_COMMAND, ID_CONTEXT_HELP),
                on<&UiShell::getHelpTopic>(SEL_COMMAND, ID_HELP_TOPIC));

void UiShell::create() {
  UiComposite::create();
  updateDecorations();
  if (isCreated()) grSetWindowShadow(*node(), true);
  // A size below 2 counts as not given. The width is settled first because the default height
  // depends on it.
  const int width = width_ < 2 ? getDefaultWidth() : width_;
  resize(width, height_ < 2 ? getDefaultHeight(width) : height_);
  focusFirstControl();
}

void UiShell::focusFirstControl() {
  if (!getFocus()) send(findInitialFocus(), SEL_FOCUS_SELF);
}

void UiShell::recalc() {
  getApp()->refresh(this);
  setFlag(FLAG_DIRTY);
}

void UiShell::setFocus() {
  setFlag(FLAG_HELP);
  if (!shown()) return;
  UiAppCore& core = getApp()->core();
  // The shell that had the focus may hand it on to its owner, which then gives it up in turn.
  for (int steps = 0; core.focus_window && core.focus_window != this && steps < 16; ++steps) {
    // When a third shell takes the focus from a dialog, the first pass moves it to the dialog's
    // owner, if that is shown, and the second pass clears it. The limit of 16 steps ends the loop
    // even if shells keep handing the focus on.
    core.focus_window->killFocus();
  }
  core.focus_window = this;
  // The focus-in goes down the chain, so that the control that holds the focus shows it.
  if (!hasFocus()) send(this, SEL_FOCUSIN);
}

void UiShell::killFocus() {
  if (getFocus()) getFocus()->killFocus();
  if (hasFocus()) send(this, SEL_FOCUSOUT);
  if (isFocusWindow()) {
    // Cleared before the owner is asked: otherwise the owner's setFocus() would find this shell
    // here and call killFocus() again.
    getApp()->core().focus_window = nullptr;
    if (UiWindow* shell = getOwnerShell()) shell->setFocus();
  }
  setFlag(FLAG_HELP, false);
  setFlag(FLAG_UPDATE);
}

UiWindow* UiShell::getKeyFocusWindow() {
  UiWindow* window = this;
  while (window->getFocus()) window = window->getFocus();
  return window->hasFocus() ? window : nullptr;
}

void UiShell::raise() {
  if (UiWindow* shell = getOwnerShell()) shell->raise();
  UiComposite::raise();
}

UiRectangle UiShell::keepOnScreen(UiRectangle rectangle) const {
  const UiRectangle screen = getApp()->getRootWindow()->bounds();
  // Shrinking comes first, since the limits for the position use the new size. On a screen 800
  // wide that starts at 0, a rectangle at x 750 with width 100 moves to 700, and one with width
  // 1000 becomes 800 wide at 0.
  rectangle.w = std::min(rectangle.w, screen.w);
  rectangle.h = std::min(rectangle.h, screen.h);
  rectangle.x = std::min(std::max(rectangle.x, screen.x), screen.w - rectangle.w);
  rectangle.y = std::min(std::max(rectangle.y, screen.y), screen.h - rectangle.h);
  return rectangle;
}

UiWindow* UiShell::registerButton(int role, UiWindow* button, UiHelpTopic topic) {
  buttons_[role] = {button, topic};
  return button;
}

void UiShell::setButtonHelpTopic(int role, UiHelpTopic topic) {
  if (const auto found = buttons_.find(role); found != buttons_.end()) found->second.topic = topic;
}

UiWindow* UiShell::findButton(int role) const {
  const auto found = buttons_.find(role);
  return found == buttons_.end() ? nullptr : found->second.window;
}

UiHelpTopic UiShell::getHelpTopicFor(UiWindow* window) {
  for (const auto& [role, button] : buttons_) {
    if (button.window == window) return button.topic;
  }
  command(window, ID_QUERY_HINT);
  return 0;
}

UiResult UiShell::onCmdShellHelp(const UiMessage&) {
  const UiHelpTopic topic = command(this, ID_HELP_TOPIC);
  // Only kNoHelp suppresses the request; a topic of 0 still goes out.
  if (topic != kNoHelp) getApp()->handleWindowRequest({.window = this, .shell_topic = topic});
  return 0;
}

UiResult UiShell::onConfigure(const UiMessage& message) {
  const UiRectangle rect = message.event().rect;
  forward(message);
  // Compared before the fields are overwritten. A mere move skips the layout.
  const bool resized = rect.w != width_ || rect.h != height_;
  x_ = rect.x;
  y_ = rect.y;
  width_ = rect.w;
  height_ = rect.h;
  if (resized) layout();
  return 1;
}

UiResult UiShell::offerReturn(const UiMessage& message) {
  if (message.event().mainKey() != KC_RETURN) return 0;
  // If the default is this shell, handing it the key would lead back here without end.
  if (UiWindow* button = findDefault(); button && button != this) button->handle(message);
  return 0;
}

UiResult UiShell::onKeyPress(const UiMessage& message) {
  return UiComposite::onKeyPress(message) ? 1 : offerReturn(message);
}

UiResult UiShell::onKeyRelease(const UiMessage& message) {
  return UiComposite::onKeyRelease(message) ? 1 : offerReturn(message);
}

UiResult UiShell::onFocusNext(const UiMessage& message) {
  if (UiComposite::onFocusNext(message)) return 1;
  if (!getFocus()) return 0;
  // The search has come to its end. With no child focused, the second try starts over, which makes
  // the step wrap.
  getFocus()->killFocus();
  return UiComposite::onFocusNext(message);
}

UiResult UiShell::onFocusPrev(const UiMessage& message) {
  if (UiComposite::onFocusPrev(message)) return 1;
  if (!getFocus()) return 0;
  getFocus()->killFocus();
  return UiComposite::onFocusPrev(message);
}

void UiShell::applyToOwned(UiOwnedAction action, UiWindow& window) {
  switch (action) {
    case OWNED_HIDE:
      if (!window.shown()) return;
      window.hide();
      // Only shells that were shown get the mark, so OWNED_SHOW leaves one that was hidden earlier
      // as it was.
      return window.setFlag(FLAG_HIDDEN_WITH_OWNER);
    case OWNED_SHOW:
      // One destroyed meanwhile, such as a dialog whose run the hiding ended, stays away.
      if (!window.hasFlag(FLAG_HIDDEN_WITH_OWNER)) return;
      window.setFlag(FLAG_HIDDEN_WITH_OWNER, false);
      if (window.isCreated()) window.show();
      return;
    case OWNED_DESTROY:
      return window.destroy();
    case OWNED_RAISE:
      if (window.shown()) window.raise();
      return;
    case OWNED_SELECT:
    case OWNED_DESELECT:
      send(&window, action == OWNED_SELECT ? SEL_SELECTED : SEL_DESELECTED);
  }
}

UiResult UiShell::onCmdOwnedWindows(const UiMessage& message) {
  for (UiWindow* window : getParent()->children()) {
    // The owner may be a window deep inside this shell, so its shell is compared. Shells owned by
    // an owned shell do not match here.
    if (window->getOwner() && window->getOwner()->getShell() == this) {
      applyToOwned(static_cast<UiOwnedAction>(message.integer()), *window);
    }
  }
  return 0;
}

UiResult UiShell::onShellActivate(const UiMessage& message) {
  UiWindow* shell = getOwnerShell();
  // An owner that accepts input when modal, as a popup does, is not raised.
  if (!message.data && shell && shell->isCreated() && shell->getParent() &&
      !shell->acceptsInputWhenModal()) {
    shell->raise();
  }
  return 1;
}

UiResult UiShell::onChanged(const UiMessage& message) {
  if (!hasFlag(FLAG_CHANGE_UPDATES)) return onPendingChanges(message);
  processPendingChanges(message.integer());
  return 1;
}

/*
 * Decides which title of the bar is current and closes the menus when the pointer or the keys ask
 * for it. Titles report through ID_POST, arrow keys arrive at onStep and hot keys at
 * onHotKeyRelease, and all three lead to makeCurrent, which moves the open or selected state from
 * the old title to the new. ID_UNPOST undoes this and sets the shell state back. The pointer
 * handlers take the grab outside the menus and give it up inside, so that entries get their own
 * events.
 */
#include "gui/menus/menubar.h"

#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"

namespace {

// The press of Alt has the Alt modifier, and its release has not.
constexpr UiHotKey kActivationKeys[] = {uiHotKey(KC_ALT_L), uiHotKey(KC_ALT_L, STATE_ALT),
                                        uiHotKey(KC_ALT_R), uiHotKey(KC_ALT_R, STATE_ALT),
                                        uiHotKey(KC_F10)};

}  // namespace

// clang-format off
UI_DEFINE_CLASS(UiMenubar, UiToolbar,
    on<&UiMenubar::onEnter>(SEL_ENTER),
    on<&UiMenubar::onLeave>(SEL_LEAVE),
    on<&UiMenubar::onMotion>(SEL_MOTION),
    on<&UiMenubar::onButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiMenubar::onButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiMenubar::onButtonPress>(SEL_RIGHTBUTTONPRESS),
    on<&UiMenubar::onButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiMenubar::onButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiMenubar::onButtonRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&UiMenubar::onStep>(SEL_FOCUS_NEXT),
    on<&UiMenubar::onStep>(SEL_FOCUS_PREV),
    on<&UiMenubar::onNotHandled>(SEL_KEYPRESS, ID_HOTKEY),
    on<&UiMenubar::onHotKeyRelease>(SEL_KEYRELEASE, ID_HOTKEY),
    on<&UiMenubar::onCmdPost>(SEL_COMMAND, ID_POST),
    on<&UiMenubar::onCmdUnpost>(SEL_COMMAND, ID_UNPOST));
// clang-format on

void UiMenubar::create() {
  UiToolbar::create();
  for (const UiHotKey key : kActivationKeys) addHotKey(key);
}

void UiMenubar::destroy() {
  for (const UiHotKey key : kActivationKeys) removeHotKey(key);
  // The titles must still exist to close their menus and drop their grabs.
  if (current()) command(this, ID_UNPOST, uiToData(true));
  UiToolbar::destroy();
}

bool UiMenubar::contains(int x, int y) const {
  return UiToolbar::contains(x, y) || (current() && current()->contains(x - x_, y - y_));
}

bool UiMenubar::pointerIsInside(const UiEvent& event) const {
  const UiPoint point = getParent()->translateFromRoot(event.rootPoint());
  return contains(point.x, point.y);
}

bool UiMenubar::canOpen(UiWindow& title) {
  return title.isEnabled() && command(&title, ID_POST, uiToData(true));
}

bool UiMenubar::makeCurrent(UiWindow& title, bool select) {
  // Set even when the title turns out to be current already or cannot open.
  if (select) getShell()->setShellState(true);
  UiWindow* const previous = current();
  if (&title == previous || !canOpen(title)) return false;

  // Read before ID_UNPOST, which may deselect the old title and release its keyboard.
  const bool had_keyboard = previous && previous->grabbedKeyboard();
  const bool was_open = command(previous, ID_UNPOST);
  send(previous, SEL_ITEM_UNHILITE);
  // Without select the title is just remembered: current() stays null until the title becomes
  // active.
  current_ = &title;
  if (!select) return true;
  send(&title, SEL_ITEM_HILITE, 0, uiToData(had_keyboard));
  if (was_open) command(&title, ID_POST);
  uiGrabWhenOutside(*this);
  return true;
}

bool UiMenubar::onCmdPost(const UiMessage& message) {
  auto* title = dynamic_cast<UiWindow*>(message.sender);
  // Posts count from direct children; one whose sender lies deeper is refused.
  return title && title->getParent() == this && makeCurrent(*title, message.data != nullptr);
}

void UiMenubar::onCmdUnpost(const UiMessage& message) {
  command(current(), ID_UNPOST, message.data);
  // Without data the title may still be selected with its menu closed, and then the grabs stay.
  if (!current()) uiReleaseGrabs(*this);
  getShell()->setShellState(false);
}

void UiMenubar::onEnter(const UiMessage& message) {
  UiToolbar::onEnter(message);
  if (grabbed() && message.event().code == CROSSING_NORMAL && pointerIsInside(message.event())) {
    ungrab();
  }
}

void UiMenubar::onLeave(const UiMessage& message) {
  UiToolbar::onLeave(message);
  if (current() && message.event().code == CROSSING_NORMAL) uiGrabWhenOutside(*this);
}

bool UiMenubar::onMotion(const UiMessage& message) {
  if (current() && !pointerIsInside(message.event())) {
    uiGrabWhenOutside(*this);
  } else if (grabbed()) {
    ungrab();
  }
  return !current();
}

// The click that closes the menus still reaches what it was aimed at.
UiResult UiMenubar::onButtonPress(const UiMessage& message) {
  // Kept before the close, after which current() is null. A click on that title must not be passed
  // on, or it would open the menu again.
  const UiWindow* const closed = current();
  command(this, ID_UNPOST, uiToData(true));
  // Looked up after the close, so that a menu just gone is not what is found.
  const UiWindow* aimed_at = getApp()->getWindowAt(message.event().rootX, message.event().rootY);
  return aimed_at == this || aimed_at == closed ? 1 : uiPassClickOn(*getApp(), message);
}

void UiMenubar::onButtonRelease(const UiMessage& message) {
  if (message.event().movedFar) command(this, ID_UNPOST);
}

bool UiMenubar::onStep(const UiMessage& message) {
  const bool forwards = message.type() == SEL_FOCUS_NEXT;
  const auto step = [&](const UiWindow* child) {
    UiWindow* sibling = forwards ? child->getNext() : child->getPrev();
    return sibling ? sibling : forwards ? getFirst() : getLast();
  };
  const UiWindow* const start = current();
  if (!start) return false;
  // Steps wrap round: with File, Edit and Help and the last one current, forwards tries File, then
  // Edit, and ends on coming back to Help.
  for (UiWindow* child = step(start); child != start; child = step(child)) {
    if (makeCurrent(*child, /*select=*/true)) return true;
  }
  return false;
}

bool UiMenubar::onHotKeyRelease(const UiMessage& message) {
  const UiEvent& event = message.event();
  // Alt counts only when no other key has come since its press.
  if (!isEnabled() || (event.code != KC_F10 && !event.has(STATE_MODIFIERKEY))) return false;
  if (current()) return command(this, ID_UNPOST, uiToData(true));
  for (UiWindow* child : children()) {
    if (!makeCurrent(*child, /*select=*/true)) continue;
    // With no title selected before, makeCurrent highlights without the keyboard, which the arrow
    // keys need.
    child->grabKeyboard();
    break;
  }
  return true;
}

/*
 * Turns pointer and key events on a title into ID_POST and ID_UNPOST commands. Sent to the title
 * itself, ID_POST opens the pane; sent to the parent, the two commands ask it to make this title
 * current or to close the menus. What the parent sends back ends in select or deselect, which keep
 * FLAG_ACTIVE and the grabs in step. Keys go to the target first, then to the open menu, and some
 * of them last to the shell's hot keys.
 */
#include "gui/menus/menu_title.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"

// clang-format off
UI_DEFINE_CLASS(UiMenuTitle, UiMenuOpener,
    on<&UiMenuTitle::onEnter>(SEL_ENTER),
    on<&UiMenuTitle::onLeave>(SEL_LEAVE),
    on<&UiMenuTitle::onLeftPress>(SEL_LEFTBUTTONPRESS),
    on<&UiMenuTitle::onLeftRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiMenuTitle::onNotHandled>(SEL_MIDDLEBUTTONPRESS),
    on<&UiMenuTitle::onNotHandled>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiMenuTitle::onNotHandled>(SEL_RIGHTBUTTONPRESS),
    on<&UiMenuTitle::onNotHandled>(SEL_RIGHTBUTTONRELEASE),
    on<&UiMenuTitle::onKeyPress>(SEL_KEYPRESS),
    on<&UiMenuTitle::onKeyRelease>(SEL_KEYRELEASE),
    on<&UiMenuTitle::openForKeyboard>(SEL_KEYPRESS, ID_HOTKEY),
    on<&UiMenuTitle::onNotHandled>(SEL_KEYRELEASE, ID_HOTKEY),
    on<&UiMenuTitle::onHilite>(SEL_ITEM_HILITE),
    on<&UiMenuTitle::onUnhilite>(SEL_ITEM_UNHILITE),
    on<&UiMenuTitle::onFocusNext>(SEL_FOCUS_NEXT),
    on<&UiMenuTitle::onCmdPost>(SEL_COMMAND, ID_POST),
    on<&UiMenuTitle::onCmdUnpost>(SEL_COMMAND, ID_UNPOST));
// clang-format on

UiMenuTitle::UiMenuTitle(UiComposite* parent, const UiString& text, UiIcon* icon, UiPopup* pane,
                         uint32_t options)
    : UiMenuOpener(parent, text, icon, pane, options) {}

int UiMenuTitle::getDefaultWidth() {
  // The gap counts between two things: an icon 16 wide and a label 30 wide make 16 + 5 + 30 + 12 =
  // 63, the icon alone 28.
  const int gap = icon_ && !label_.empty() ? kGapAfterIcon : 0;
  return getIconWidth() + gap + font_->getTextWidth(label_) + 2 * kMargin;
}

int UiMenuTitle::getDefaultHeight(int /*width*/) {
  constexpr int kAboveAndBelow = 4;
  return std::max(label_.empty() ? 0 : font_->getFontHeight(), getIconSpaceHeight()) +
         kAboveAndBelow;
}

// As the default width reckons, whatever the label's options say.
void UiMenuTitle::placeContents(int width) {
  UiMenuOpener::placeContents(width);
  icon_box_.x = kMargin;
  icon_box_.y = (height_ - icon_box_.h) / 2;
  text_box_.x = icon_ ? icon_box_.right() + kGapAfterIcon : kMargin;
}

void UiMenuTitle::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawMenuTitle(dc, *this, rectangle)) drawBackground(dc, rectangle);
}

void UiMenuTitle::select(bool with_keyboard) {
  setFlag(FLAG_ACTIVE);
  if (with_keyboard) grabKeyboard();
  updateArea();
}

void UiMenuTitle::deselect() {
  setFlag(FLAG_ACTIVE, false);
  uiReleaseGrabs(*this);
  updateArea();
}

void UiMenuTitle::openForKeyboard() {
  if (!isEnabled()) return;
  command(this, ID_POST);
  // onFocusNext passes this to the pane just opened, so that an entry gets the highlight; if none
  // opened, it does nothing.
  send(this, SEL_FOCUS_NEXT);
}

void UiMenuTitle::onEnter(const UiMessage& message) {
  UiMenuOpener::onEnter(message);
  if (isEnabled()) command(getParent(), ID_POST, uiToData(true));
}

void UiMenuTitle::onLeave(const UiMessage& message) {
  UiMenuOpener::onLeave(message);
  // An open menu has to survive this, since the pointer leaves the title to reach the entries.
  if (isActive() && !isOpen()) command(getParent(), ID_UNPOST, uiToData(true));
}

bool UiMenuTitle::onLeftPress(const UiMessage& message) {
  if (!isEnabled()) return false;
  if (forward(message)) return true;
  isOpen() ? command(getParent(), ID_UNPOST, uiToData(true)) : command(this, ID_POST);
  return true;
}

bool UiMenuTitle::onLeftRelease(const UiMessage& message) {
  if (!isEnabled()) return false;
  if (!forward(message) && message.event().movedFar) command(getParent(), ID_UNPOST, message.data);
  return true;
}

bool UiMenuTitle::offerToTargetAndMenu(const UiMessage& message) {
  return isEnabled() && (forward(message) || (isOpen() && pane_->handle(message)));
}

// While a title is selected, a plain letter opens the menu that has it as its hot key.
bool UiMenuTitle::offerToShell(const UiMessage& message, bool as_alt) {
  UiAccelTable* table = getShell()->getAccelTable();
  if (isOpen() || !grabbedKeyboard() || !table) return false;
  // Hot keys are looked up with Alt, so a plain F is tried as Alt+F. The state is changed in the
  // event itself.
  if (as_alt && !message.event().has(STATE_CONTROL)) message.event().state |= STATE_ALT;
  return table->handle(message);
}

bool UiMenuTitle::onKeyPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (offerToTargetAndMenu(message)) return true;
  if (event.mainKey() != KC_LEFT && event.mainKey() != KC_RIGHT) {
    return offerToShell(message, !event.text.empty() && event.text[0] > u' ');
  }
  send(getParent(), event.mainKey() == KC_LEFT ? SEL_FOCUS_PREV : SEL_FOCUS_NEXT, 0, message.data);
  // The step has made a sibling current, and opened its menu if this one was open. The active
  // child is now that title, which hands SEL_FOCUS_NEXT to its pane.
  send(getParent()->findActiveChild(), SEL_FOCUS_NEXT);
  return true;
}

bool UiMenuTitle::onKeyRelease(const UiMessage& message) {
  if (offerToTargetAndMenu(message)) return true;
  switch (isEnabled() ? message.event().mainKey() : 0) {
    case KC_RETURN:
    case KC_UP:
    case KC_DOWN:
      // In an open menu the key was the entry's, even where a disabled one let it pass.
      if (!isOpen()) openForKeyboard();
      return true;
    case KC_LEFT:
    case KC_RIGHT:
      return true;
    case KC_ESCAPE:
      // Without data the first Escape closes the menu, and a second one, with nothing left to
      // close, takes the selection away.
      return command(getParent(), ID_UNPOST);
    case KC_F10:
      return command(getParent(), ID_UNPOST, uiToData(true));
    default:
      return offerToShell(message, /*as_alt=*/true);
  }
}

// With data, it also takes the keyboard.
bool UiMenuTitle::onHilite(const UiMessage& message) {
  // A title that is already selected does not take the keyboard here, whatever the data; onCmdPost
  // calls select directly for that.
  if (isActive()) return false;
  select(message.data != nullptr);
  return true;
}

bool UiMenuTitle::onUnhilite() {
  if (!isActive()) return false;
  deselect();
  return true;
}

UiResult UiMenuTitle::onFocusNext() {
  if (!isOpen()) return 0;
  send(pane_->findActiveChild(), SEL_ITEM_UNHILITE);
  return send(pane_, SEL_FOCUS_NEXT);
}

void UiMenuTitle::onCmdPost(const UiMessage& message) {
  if (message.data) return;
  // The pane overlaps the title's last row: for a height of 22 it opens at y 21. The parent hears
  // of it while the previous menu may still be open, and closes that one.
  if (openPane(getParent(), {0, height_ - 1})) command(getParent(), ID_POST, uiToData(true));
  select(/*with_keyboard=*/true);
}

bool UiMenuTitle::onCmdUnpost(const UiMessage& message) {
  // The menu bar takes true to mean that a menu was open, and then opens the next title's.
  if (closePane() && !message.data) return true;
  deselect();
  return false;
}

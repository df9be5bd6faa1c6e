#include "gui/menus/menu_cascade.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "pictures/menus.h"

// clang-format off
UI_DEFINE_CLASS(UiMenuCascade, UiMenuOpener,
    on<&UiMenuCascade::onEnter>(SEL_ENTER),
    on<&UiMenuCascade::onLeave>(SEL_LEAVE),
    on<&UiMenuCascade::onTimeout>(SEL_TIMEOUT, ID_OPEN_TIMER),
    on<&UiMenuCascade::onHilite>(SEL_ITEM_HILITE),
    on<&UiMenuCascade::onUnhilite>(SEL_ITEM_UNHILITE),
    on<&UiMenuCascade::onButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiMenuCascade::onButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiMenuCascade::onButtonPress>(SEL_RIGHTBUTTONPRESS),
    on<&UiMenuCascade::onButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiMenuCascade::onButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiMenuCascade::onButtonRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&UiMenuCascade::onKeyPress>(SEL_KEYPRESS),
    on<&UiMenuCascade::onKeyRelease>(SEL_KEYRELEASE),
    on<&UiMenuCascade::openForKeyboard>(SEL_KEYPRESS, ID_HOTKEY),
    on<&UiMenuCascade::onCmdPost>(SEL_COMMAND, ID_POST),
    on<&UiMenuCascade::onCmdUnpost>(SEL_COMMAND, ID_UNPOST));
// clang-format on

UiMenuCascade::UiMenuCascade(UiComposite* parent, const UiString& text, UiIcon* icon, UiPopup* pane,
                             uint32_t options)
    : UiMenuOpener(parent, text, icon, pane, options | kEntryOptions) {
  padding_.right = kMarkSize;
}

void UiMenuCascade::detach() {
  timer_.stop();
  UiMenuOpener::detach();
}

void UiMenuCascade::destroy() {
  timer_.stop();
  UiMenuOpener::destroy();
}

int UiMenuCascade::getIconSpaceWidth() {
  return std::max(UiMenuOpener::getIconSpaceWidth(), kIconColumn);
}

void UiMenuCascade::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  UiMenuOpener::drawBackground(dc, rectangle);
  drawMark(dc, pictures::menus::kArrow, width_ - kMarkSize);
}

void UiMenuCascade::onEnter(const UiMessage& message) {
  UiMenuOpener::onEnter(message);
  if (!isEnabled()) return;
  timer_.start(getApp()->getMenuPause(), ID_OPEN_TIMER);
  takeHighlight();
  getParent()->handle(message);
}

void UiMenuCascade::onLeave(const UiMessage& message) {
  UiMenuOpener::onLeave(message);
  timer_.stop();
  const UiPoint pointer = getParent()->translateFromRoot(message.event().rootPoint());
  if (!contains(pointer.x, pointer.y)) send(this, SEL_ITEM_UNHILITE);
}

void UiMenuCascade::onTimeout() {
  timer_.fired();
  if (isActive()) command(this, ID_POST);
}

void UiMenuCascade::onHilite(const UiMessage& message) {
  if (!message.data) setActive(true);
}

void UiMenuCascade::onUnhilite() {
  command(this, ID_UNPOST);
  setActive(false);
}

bool UiMenuCascade::onButtonPress() {
  if (!isEnabled()) return false;
  takeHighlight();
  return command(this, ID_POST);
}

bool UiMenuCascade::onButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return false;
  if (message.event().movedFar) command(getParent(), ID_UNPOST, message.data);
  return true;
}

// Keys reach a submenu only through the highlighted entry.
void UiMenuCascade::openForKeyboard() {
  if (!isEnabled()) return;
  takeHighlight();
  command(this, ID_POST);
  if (isOpen()) send(pane_, SEL_FOCUS_NEXT);
}

bool UiMenuCascade::onKeyPress(const UiMessage& message) {
  const uint32_t key = message.event().mainKey();
  if (isEnabled() && isOpen() && pane_->handle(message)) return true;
  if (key == KC_LEFT) return isOpen() && command(this, ID_UNPOST);
  if (key != KC_RETURN && (key != KC_RIGHT || isOpen())) return false;
  // Return on a highlighted entry was the entry's, even where a disabled one let it pass.
  if (isOpen() && pane_->findActiveChild()) return true;
  openForKeyboard();
  return true;
}

bool UiMenuCascade::onKeyRelease(const UiMessage& message) {
  const uint32_t key = message.event().mainKey();
  if (isEnabled() && isOpen() && pane_->handle(message)) return true;
  return key == KC_LEFT || key == KC_RIGHT || key == KC_RETURN;
}

void UiMenuCascade::onCmdPost(const UiMessage& message) {
  if (message.data) return;
  timer_.stop();
  auto* menu = dynamic_cast<UiPopup*>(getParent());
  openPane(menu ? menu->getGrabHolder() : getParent(), {width_, -1});
}

void UiMenuCascade::onCmdUnpost() {
  timer_.stop();
  closePane();
}

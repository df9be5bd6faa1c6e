#include "gui/menus/menu_command.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "pictures/menus.h"

namespace {

constexpr int kAccelGap = 8;

}  // namespace

// clang-format off
UI_DEFINE_CLASS(UiMenuCommand, UiMenuCaption,
    on<&UiMenuCommand::onEnter>(SEL_ENTER),
    on<&UiMenuCommand::onLeave>(SEL_LEAVE),
    on<&UiMenuCommand::onHilite>(SEL_ITEM_HILITE),
    on<&UiMenuCommand::onUnhilite>(SEL_ITEM_UNHILITE),
    on<&UiMenuCommand::onButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiMenuCommand::onButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiMenuCommand::onKeyPress>(SEL_KEYPRESS),
    on<&UiMenuCommand::onKeyRelease>(SEL_KEYRELEASE),
    on<&UiMenuCommand::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
    on<&UiMenuCommand::onCmdAccel>(SEL_COMMAND, ID_ACCEL),
    on<&UiMenuCommand::check>(SEL_COMMAND, ID_CHECK),
    on<&UiMenuCommand::uncheck>(SEL_COMMAND, ID_UNCHECK),
    on<&UiMenuCommand::checkRadio>(SEL_COMMAND, ID_CHECKRADIO),
    on<&UiMenuCommand::uncheckRadio>(SEL_COMMAND, ID_UNCHECKRADIO),
    on<&UiMenuCommand::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
    on<&UiMenuCommand::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
    on<&UiMenuCommand::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE));
// clang-format on

UiMenuCommand::UiMenuCommand(UiComposite* parent, const UiString& text, UiIcon* icon,
                             UiObject* target, UiMessageId message, uint32_t options)
    : UiMenuCaption(parent, text, icon, options | kEntryOptions),
      accel_(text.section(1, u'\t')),
      acckey_(uiparsehotkeytext(accel_)) {
  target_ = target;
  message_ = message;
  padding_.right = kMarkSize;
  setTipText({});
  if (hasOption(MENU_DEFAULT)) {
    font_ = getApp()->getStockFont(STOCK_MENU_BOLD_FONT);
    setFlag(FLAG_DEFAULT);
  }
}

void UiMenuCommand::create() {
  UiWindow* holder = acckey_ ? getShell()->getOwner() : nullptr;
  while (holder && !holder->getAccelTable()) holder = holder->getParent();
  if (holder) {
    accelerators_ = holder->getAccelTable();
    accelerators_->addAccelerator(acckey_, this, uiSelector(SEL_COMMAND, ID_ACCEL));
  }
  UiMenuCaption::create();
}

void UiMenuCommand::destroy() {
  UiMenuCaption::destroy();
  UiAccelTable* table = std::exchange(accelerators_, nullptr);
  if (isAlive(table)) table->removeAccelerator(acckey_);
}

void UiMenuCommand::enable() {
  UiMenuCaption::enable();
  if (hasOption(MENU_HIDE_DISABLED)) show();
}

void UiMenuCommand::disable() {
  UiMenuCaption::disable();
  if (hasOption(MENU_HIDE_DISABLED)) hide();
}

void UiMenuCommand::setFocus() {
  UiMenuCaption::setFocus();
  setActive(true);
  markLink();
}

void UiMenuCommand::killFocus() {
  UiMenuCaption::killFocus();
  setActive(false);
  markLink();
}

// A link is underlined while it is active, under the pointer or with the keys; one that leaves
// the pointer keeps its line while it still holds the keys.
void UiMenuCommand::markLink() {
  setUnderlined(hasOption(MENU_LINK) && (isActive() || hasFocus()));
}

int UiMenuCommand::accelWidth() const {
  return accel_.empty() ? 0 : kAccelGap + font_->getTextWidth(accel_);
}

int UiMenuCommand::getIconSpaceWidth() {
  return std::max(UiMenuCaption::getIconSpaceWidth(), kIconColumn);
}

int UiMenuCommand::getTextAvailableWidth(int width) {
  return UiMenuCaption::getTextAvailableWidth(width) - accelWidth();
}

int UiMenuCommand::getDefaultWidth() { return UiMenuCaption::getDefaultWidth() + accelWidth(); }

void UiMenuCommand::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  drawGroundAndText(dc, rectangle);
  if (!label_.empty()) {
    dc.drawText(getTextBox().right() + kAccelGap, getTextBox().y + font_->getFontAscent(), accel_);
  }
  if (checked_ || radio_checked_) {
    drawMark(dc, checked_ ? pictures::menus::kCheck : pictures::menus::kRadio, getIconBox().x);
  } else {
    drawLabelIcon(dc, /*shaded=*/isActive());
  }
  // A link with the keys shows it as a dotted box around its text, which the pointer's underline
  // alone would not tell apart from hovering.
  if (hasOption(MENU_LINK) && hasFocus() && !label_.empty()) {
    drawFocusRectangle(dc, getTextBox().grown(1));
  }
}

void UiMenuCommand::choose() {
  closeMenus();
  if (isAlive(this)) notify(SEL_COMMAND, getUserData());
}

UiResult UiMenuCommand::onEnter(const UiMessage& message) {
  UiMenuCaption::onEnter(message);
  takeHighlight();
  return 1;
}

UiResult UiMenuCommand::onLeave(const UiMessage& message) {
  UiMenuCaption::onLeave(message);
  return send(this, SEL_ITEM_UNHILITE);
}

UiResult UiMenuCommand::onHilite(const UiMessage& message) {
  if (message.data) return 1;
  setActive(true);
  markLink();
  return 1;
}

UiResult UiMenuCommand::onUnhilite(const UiMessage&) {
  setActive(false);
  markLink();
  return 1;
}

// The motion that ended a grab was not the entry's, so it may not have been entered yet.
UiResult UiMenuCommand::onButtonPress(const UiMessage&) {
  if (!isEnabled()) return 0;
  takeHighlight();
  return 1;
}

UiResult UiMenuCommand::onButtonRelease(const UiMessage&) {
  if (!isEnabled()) return 0;
  isActive() ? choose() : closeMenus();
  return 1;
}

UiResult UiMenuCommand::onKeyPress(const UiMessage& message) {
  if (!onKeyRelease(message)) return 0;
  choose();
  return 1;
}

UiResult UiMenuCommand::onKeyRelease(const UiMessage& message) {
  return isEnabled() && message.event().mainKey() == KC_RETURN;
}

UiResult UiMenuCommand::onHotKeyPress(const UiMessage&) {
  if (!isEnabled()) return 1;
  send(this, SEL_ITEM_UNHILITE);
  choose();
  return 1;
}

UiResult UiMenuCommand::onCmdAccel(const UiMessage&) {
  if (!hasFlag(FLAG_ENABLED)) return 0;
  notify(SEL_COMMAND, getUserData());
  return 1;
}

void UiMenuCommand::save(UiStream& stream) const {
  UiMenuCaption::save(stream);
  stream.save(accel_, acckey_);
}

void UiMenuCommand::load(UiStream& stream) {
  UiMenuCaption::load(stream);
  stream.load(accel_, acckey_);
}

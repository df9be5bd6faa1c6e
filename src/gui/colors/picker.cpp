/*
 * Picks a screen point in two clicks: the first press grabs the pointer and leaves the button
 * down, motion then reports root coordinates to the target, and the second press drops the grab
 * and sends the command. The down state is what marks the picker as armed, so press and motion
 * both branch on it.
 */
#include "gui/colors/picker.h"

#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(UiPicker, UiButton, on<&UiPicker::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiPicker::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiPicker::onMotion>(SEL_MOTION), on<&UiPicker::onCrossing>(SEL_ENTER),
                on<&UiPicker::onCrossing>(SEL_LEAVE));

UiPicker::UiPicker(UiComposite* parent, const UiString& text, UiIcon* icon, UiObject* target,
                   UiMessageId message, uint32_t options, const UiRectangle& bounds,
                   const UiPadding& padding)
    : UiButton(parent, text, icon, target, message, options, bounds, padding) {
  setDefaultCursor(getApp()->getDefaultCursor(CURSOR_CROSS_SPLITTER));
}

UiResult UiPicker::onLeftButtonPress(const UiMessage& message) {
  send(this, SEL_FOCUS_SELF, 0, message.data);
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  const UiEvent& event = message.event();
  if (isArmed()) {
    // The grab and the down state go before the target is told, so its handler finds the picker
    // disarmed and the pointer free.
    if (grabbed()) ungrab();
    setFlag(FLAG_UPDATE);
    setState(STATE_UP);
    UiPoint point{event.rootX, event.rootY};
    if (target_) notify(SEL_COMMAND, &point);
  } else {
    grab();
    setState(STATE_DOWN);
    setFlag(FLAG_UPDATE, false);
  }
  return 1;
}

UiResult UiPicker::onMotion(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isArmed()) return 0;
  const UiEvent& event = message.event();
  UiPoint point{event.rootX, event.rootY};
  if (target_) notify(SEL_CHANGED, &point);
  return 1;
}

UiResult UiPicker::onCrossing(const UiMessage& message) {
  message.type() == SEL_ENTER ? UiButton::onEnter(message) : UiButton::onLeave(message);
  if (isEnabled() && hasOption(BUTTON_TOOLBAR)) updateArea();
  return 1;
}

// A button that picks a point anywhere on the screen. The first click arms it: it stays pressed in
// and holds the pointer, and tells the target SEL_CHANGED at every movement. The next click,
// wherever it lands, disarms it with SEL_COMMAND. The data of both points at the pointer's screen
// position, a UiPoint that lives for the call.
#pragma once

#include "gui/widgets/button.h"

class UiPicker : public UiButton {
  UI_CLASS(UiPicker);

 public:
  UiPicker(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
           UiObject* target = nullptr, UiMessageId message = 0,
           uint32_t options = FRAME_RAISED | FRAME_THICK | ICON_BEFORE_TEXT,
           const UiRectangle& bounds = {}, const UiPadding& padding = {});

  bool isArmed() const { return getState() == STATE_DOWN; }

  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease() { return 0; }
  UiResult onMotion(const UiMessage& message);
  UiResult onCrossing(const UiMessage& message);

 protected:
  UiPicker() = default;
};

// The push button. A click, Space, Return or its hot key sends the target SEL_COMMAND with the
// button's user data.
#pragma once

#include <optional>

#include "gui/widgets/label.h"
#include "gui/widgets/strips.h"

// The first two act when no target answers the button's update.
inline constexpr uint32_t BUTTON_AUTOGRAY = 0x800000;
inline constexpr uint32_t BUTTON_AUTOHIDE = 0x1000000;  // and it is hidden while it is disabled
inline constexpr uint32_t BUTTON_TOOLBAR = 0x2000000;   // flat, and never has the focus
inline constexpr uint32_t BUTTON_DEFAULT = 0x4000000;   // is the default button once it is focused
inline constexpr uint32_t BUTTON_STYLE_MASK = 0x7800000;
inline constexpr uint32_t BUTTON_INITIAL = 0x8000000;  // has the focus and is the default at first
inline constexpr uint32_t BUTTON_LINK = 0x10000000;    // underlined under the pointer

// Only the program engages a button, which then stays in through clicks.
enum UiButtonState : uint8_t { STATE_UP, STATE_DOWN, STATE_ENGAGED };

class UiButton : public UiLabel {
  UI_CLASS(UiButton);

 public:
  UiButton(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
           UiObject* target = nullptr, UiMessageId message = 0,
           uint32_t options = FRAME_RAISED | FRAME_THICK | ICON_BEFORE_TEXT,
           const UiRectangle& bounds = {}, const UiPadding& padding = {});

  UiButtonState getState() const { return state_; }
  void setState(UiButtonState state) { changeLook(state_, state); }
  uint32_t getButtonStyle() const { return options_ & BUTTON_STYLE_MASK; }
  void setButtonStyle(uint32_t style);

  void create() override;
  void destroy() override;
  void enable() override;
  void disable() override;
  bool canFocus() const override { return !hasOption(BUTTON_TOOLBAR); }
  void setFocus() override;
  void killFocus() override;

  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  UiResult onUpdate(const UiMessage& message);
  UiResult onEnter(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onHotKeyPress(const UiMessage& message);
  UiResult onHotKeyRelease(const UiMessage& message);

 protected:
  UiButton() { setFlag(FLAG_BUFFERED | FLAG_CONSUMES_RETURN); }

  // The face and the border in the plain look and in the themed one, and what goes on top.
  void drawPlainFace(UiDC& dc);
  void drawThemedFace(UiDC& dc);
  void drawContents(UiDC& dc, const UiRectangle& rectangle);

 private:
  void beginPress();
  void endPress();
  // Ends the press. Unless the target takes the release itself, a button that was in clicks.
  void release(const UiMessage& message);
  void showPressed(bool down);
  void trackPointer(bool inside);
  bool isActivationKey(const UiEvent& event) const;
  bool looksDefault();
  // The frame of the button's strip; nothing when it shows none.
  std::optional<int> themedFrame();

  void onCmdCheck() { setState(STATE_ENGAGED); }
  void onCmdUncheck() { setState(STATE_UP); }
  void onCmdSetValue(const UiMessage& message);
  void onCmdSetIntValue(const UiMessage& message);
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = state_; }

  UiButtonState state_ = STATE_UP;
  UiStripPainter strips_;
};

// A shell that appears over everything and goes at the next click outside: menus, the list of a
// combo box. The caller opens it and may then run UiApp::runPopup; ID_UNPOST closes it.
//
// Cascaded popups form a chain. The first one holds the pointer grab while the pointer is outside
// all of them, so that it learns of a click there, and lets go of it inside, so that the entries
// get their events.
#pragma once

#include "gui/toolkit/border.h"
#include "gui/toolkit/shell.h"

inline constexpr uint32_t POPUP_ROW_LAYOUT = 0x20000;  // else the children are stacked
inline constexpr uint32_t POPUP_AUTO_SIZE = 0x40000;   // openAt ignores the size it is given

class UiPopup : public UiShell {
  UI_CLASS(UiPopup);

 public:
  // Commands with these ids are taken and ignored.
  enum : UiMessageId {
    ID_FIRST_CHOICE = ID_SHELL_HELP + 1,
    ID_LAST_CHOICE = ID_FIRST_CHOICE + 999
  };

  explicit UiPopup(UiWindow* owner, uint32_t options = FRAME_RAISED | FRAME_THICK,
                   const UiRectangle& bounds = {});

  // At a point of the screen. `grab_holder` is null for the first popup of a chain. A size below 2
  // stands for the default one.
  virtual void openAt(UiWindow* grab_holder, int x, int y, int width = 0, int height = 0);
  virtual void dismiss();
  UiWindow* getGrabHolder() { return grab_holder_ ? grab_holder_ : this; }

  uint32_t getFrameStyle() const { return options_ & FRAME_STYLE_MASK; }
  void setFrameStyle(uint32_t style);
  int getBorderWidth() const { return uiBorderWidth(options_); }
  uint32_t getLayoutDirection() const { return options_ & POPUP_ROW_LAYOUT; }
  void setLayoutDirection(uint32_t direction);
  bool getAutoSize() const { return hasOption(POPUP_AUTO_SIZE); }
  void setAutoSize(bool on) { replaceOptions(POPUP_AUTO_SIZE, on ? POPUP_AUTO_SIZE : 0); }

  const UiBorderColors& getBorderColors() const { return colors_; }
  void setBaseColor(const UiColorRef& color) { setColor(colors_.base, color); }
  void setHiliteColor(const UiColorRef& color) { setColor(colors_.hilite, color); }
  void setShadowColor(const UiColorRef& color) { setColor(colors_.shadow, color); }
  void setBorderColor(const UiColorRef& color) { setColor(colors_.border, color); }

  bool isTransient() const override { return true; }
  bool acceptsInputWhenModal() const override { return true; }
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;
  void raise() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void drawFrame(UiDC& dc, const UiRectangle& rectangle) const;

  UiResult onEnter(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onMap(const UiMessage& message);
  UiResult onButtonPress(const UiMessage& message);
  UiResult onButtonRelease(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  // These move the highlight.
  UiResult onFocusNext(const UiMessage& message);
  UiResult onFocusPrev(const UiMessage& message);
  UiResult onCmdClosePopup(const UiMessage& message);

 protected:
  UiPopup() = default;

 private:
  void setColor(UiColorRef& field, const UiColorRef& color);
  // The children's lengths along the direction of the layout, before any stretch.
  std::vector<int> childLengths(int inner_width);
  void releaseChainGrab();
  UiResult moveHilite(const UiMessage& message, bool forwards);
  UiResult offerAccelerator(const UiMessage& message, bool as_alt);

  UiWindow* grab_holder_ = nullptr;
  UiBorderColors colors_;
};

// Hands a button press that has closed a popup to the window under the pointer, as a press of
// `type` (by default the press's own).
UiResult uiPassClickOn(UiApp& app, const UiMessage& press, UiMessageType type = SEL_NONE);

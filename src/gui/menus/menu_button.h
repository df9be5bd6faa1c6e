// A button that opens a popup beside itself, and shows an arrow or its icon. It tells its target
// with SEL_COMMAND and the id ID_POST or ID_UNPOST. The popup stays the caller's.
#pragma once

#include "gui/toolkit/popup.h"
#include "gui/widgets/label.h"

// The first two act when no target answers the button's update.
inline constexpr uint32_t MENUBUTTON_AUTOGRAY = 0x800000;
inline constexpr uint32_t MENUBUTTON_AUTOHIDE = 0x1000000;
inline constexpr uint32_t MENUBUTTON_TOOLBAR = 0x2000000;  // flat until the pointer is over it
inline constexpr uint32_t MENUBUTTON_NOARROWS = 0x10000000;
inline constexpr uint32_t MENUBUTTON_STYLE_MASK = 0x13800000;
// Where the popup opens. One that has no room below opens above.
inline constexpr uint32_t MENUBUTTON_DOWN = 0;
inline constexpr uint32_t MENUBUTTON_UP = 0x4000000;
inline constexpr uint32_t MENUBUTTON_LEFT = 0x8000000;
inline constexpr uint32_t MENUBUTTON_RIGHT = MENUBUTTON_UP | MENUBUTTON_LEFT;
// How it lines up with the button: at the left or top, at the right or bottom, and so on.
inline constexpr uint32_t MENUBUTTON_ATTACH_START = 0;
inline constexpr uint32_t MENUBUTTON_ATTACH_END = 0x20000000;
inline constexpr uint32_t MENUBUTTON_ATTACH_CENTER = 0x40000000;
inline constexpr uint32_t MENUBUTTON_ATTACH_BOTH = MENUBUTTON_ATTACH_END | MENUBUTTON_ATTACH_CENTER;
inline constexpr uint32_t MENUBUTTON_THEMED = 0x80000000;  // the small arrow button of a combo box

class UiMenuButton : public UiLabel {
  UI_CLASS(UiMenuButton);

 public:
  UiMenuButton(UiComposite* parent, const UiString& text, UiIcon* icon = nullptr,
               UiPopup* pane = nullptr, uint32_t options = 0, const UiRectangle& bounds = {},
               const UiPadding& padding = {});
  ~UiMenuButton() override;

  UiPopup* getMenu() const { return pane_; }
  void setMenu(UiPopup* pane) { pane_ = pane; }
  // Moves the popup away from the button.
  void setOffset(UiPoint offset) { offset_ = offset; }
  // Whether the popup is open. The setter changes only the look.
  bool getState() const { return open_; }
  void setState(bool open) { changeLook(open_, open); }

  uint32_t getButtonStyle() const { return options_ & MENUBUTTON_STYLE_MASK; }
  void setButtonStyle(uint32_t style) { changeOptions(MENUBUTTON_STYLE_MASK, style); }
  uint32_t getPopupStyle() const { return options_ & MENUBUTTON_RIGHT; }
  void setPopupStyle(uint32_t direction) { changeOptions(MENUBUTTON_RIGHT, direction); }
  uint32_t getAttachment() const { return options_ & MENUBUTTON_ATTACH_BOTH; }
  void setAttachment(uint32_t attachment) { changeOptions(MENUBUTTON_ATTACH_BOTH, attachment); }

  void create() override;
  void detach() override;
  void destroy() override;
  void killFocus() override;
  // The text does not count.
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  // With the open popup.
  bool contains(int x, int y) const override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onUpdate(const UiMessage& message);
  UiResult onEnter(const UiMessage& message);
  UiResult onLeave(const UiMessage& message);
  UiResult onMotion(const UiMessage& message);
  UiResult onFocusChange(const UiMessage& message);
  UiResult onUngrabbed(const UiMessage& message);
  UiResult onLeftButtonPress(const UiMessage& message);
  UiResult onLeftButtonRelease(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onHotKeyPress(const UiMessage& message);
  UiResult onCmdPost(const UiMessage& message);
  UiResult onCmdUnpost(const UiMessage& message);

 protected:
  UiMenuButton() { setFlag(FLAG_BUFFERED); }

  // On the screen.
  virtual UiRectangle popupBounds();

 private:
  void changeOptions(uint32_t mask, uint32_t bits);
  bool opensSideways() const { return hasOption(MENUBUTTON_LEFT); }
  bool paneIsShown() const { return pane_ && pane_->shown(); }
  void close();
  void toggle();
  void setPressed(bool pressed);
  void showHover();

  // Of the icon or the arrow.
  UiPoint glyphSize();
  UiPoint glyphCorner();
  void drawFace(UiDC& dc);
  void drawArrow(UiDC& dc, UiPoint corner);

  UiPopup* pane_ = nullptr;
  UiPoint offset_;
  bool open_ = false;
};

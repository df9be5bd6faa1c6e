// A small button that shows a triangle. Each click sends the target SEL_COMMAND with the data 1.
#pragma once

#include "gui/widgets/control.h"
#include "gui/widgets/frame.h"
#include "gui/widgets/strips.h"

inline constexpr uint32_t ARROW_UP = 0x80000;
inline constexpr uint32_t ARROW_DOWN = 0x100000;
inline constexpr uint32_t ARROW_LEFT = 0x200000;
inline constexpr uint32_t ARROW_RIGHT = 0x400000;
inline constexpr uint32_t ARROW_DIRECTION_MASK = 0x780000;
inline constexpr uint32_t ARROW_REPEAT = 0x800000;  // clicks on while it is held
// These two act when no target answers the button's update.
inline constexpr uint32_t ARROW_AUTODISABLE = 0x1000000;
inline constexpr uint32_t ARROW_AUTOHIDE = 0x2000000;
inline constexpr uint32_t ARROW_TOOLBAR = 0x4000000;  // flat until the pointer is over it
inline constexpr uint32_t ARROW_STYLE_MASK = 0x7F80000;

class UiArrowButton : public UiFrame {
  UI_CLASS(UiArrowButton);

 public:
  enum : UiMessageId { ID_REPEAT = ID_FIRST_OWN };

  explicit UiArrowButton(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                         uint32_t options = FRAME_RAISED | FRAME_THICK | ARROW_UP,
                         const UiRectangle& bounds = {}, const UiPadding& padding = {});

  // Whether it is shown pressed in.
  bool getState() const { return state_; }
  void setState(bool state) { changeLook(state_, state); }
  uint32_t getArrowStyle() const { return options_ & ARROW_STYLE_MASK; }
  void setArrowStyle(uint32_t style);
  uint32_t getJustify() const { return options_ & JUSTIFY_MASK; }
  void setJustify(uint32_t mode);
  void setArrowColor(const UiColorRef& color) { changeColor(arrow_color_, color); }

  void enable() override { uiSetEnabled(*this, true); }
  void disable() override;
  bool canFocus() const override { return true; }
  int getDefaultWidth() override;
  int getDefaultHeight(int /*width*/) override { return arrow_size_ + insets().vertical(); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiArrowButton() = default;

 private:
  void beginPress();
  // Whether the press that it ends was a click.
  bool endPress();
  void click() { notify(SEL_COMMAND, uiToData(1)); }
  void trackPointer(bool inside);

  void onUpdate(const UiMessage& message);
  void onEnter(const UiMessage& message);
  void onLeave(const UiMessage& message);
  void onFocusOut(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);
  void onRepeat();
  bool onLeftButtonPress(const UiMessage& message);
  bool onLeftButtonRelease(const UiMessage& message);
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  void onHotKeyPress(const UiMessage& message);
  void onHotKeyRelease();

  void drawPlainFace(UiDC& dc);
  UiRectangle arrowBox() const;

  UiColorRef arrow_color_;
  int32_t arrow_size_ = 7;
  bool state_ = false;
  bool repeated_ = false;  // during this press
  UiWindowTimer timer_{*this};
  UiStripPainter strips_;
};

// A filled triangle in the foreground colour. Of the ARROW_ directions, the first counts.
void uiDrawArrow(UiDC& dc, const UiRectangle& box, uint32_t direction);

// A head that moves along a slot to choose a whole number; a vertical one grows upwards. The target
// gets SEL_CHANGED for each change by the user, and SEL_COMMAND when the mouse lets go after one.
// The data of both is the value.
#pragma once

#include <algorithm>
#include <utility>

#include "gui/widgets/control.h"
#include "gui/widgets/frame.h"

inline constexpr uint32_t SLIDER_HORIZONTAL = 0;
inline constexpr uint32_t SLIDER_VERTICAL = 0x8000;
// On a vertical slider, "up" and "top" are left, and "down" and "bottom" are right.
inline constexpr uint32_t SLIDER_ARROW_UP = 0x10000;
inline constexpr uint32_t SLIDER_ARROW_DOWN = 0x20000;
inline constexpr uint32_t SLIDER_INSIDE_BAR = 0x40000;  // the head runs in a wide bar
inline constexpr uint32_t SLIDER_TICKS_TOP = 0x80000;
inline constexpr uint32_t SLIDER_TICKS_BOTTOM = 0x100000;
inline constexpr uint32_t SLIDER_STYLE_MASK = 0x1F8000;

class UiSlider : public UiFrame {
  UI_CLASS(UiSlider);

 public:
  enum : UiMessageId { ID_STEP_UP = ID_FIRST_OWN, ID_STEP_DOWN };
  static constexpr int kTickLength = 4;

  explicit UiSlider(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                    uint32_t options = SLIDER_HORIZONTAL, const UiRectangle& bounds = {},
                    const UiPadding& padding = {});

  int32_t getValue() const { return value_; }
  // Clamps, and tells the target nothing.
  void setValue(int32_t value);
  std::pair<int32_t, int32_t> getRange() const { return {low_, high_}; }
  // Fatal when `low` is above `high`.
  void setRange(int32_t low, int32_t high);
  int32_t getIncrement() const { return increment_; }
  void setIncrement(int32_t increment) { changeLook(increment_, increment); }
  // Between tick marks; 0 stands for the increment.
  void setTickDelta(int32_t delta) { changeLook(tick_delta_, delta); }

  bool isVertical() const { return hasOption(SLIDER_VERTICAL); }
  uint32_t getSliderStyle() const { return options_ & SLIDER_STYLE_MASK; }
  // Resets the size of the head.
  void setSliderStyle(uint32_t style);
  int getHeadSize() const { return head_size_; }
  void setHeadSize(int size) { changeLayout(head_size_, size); }
  int getSlotSize() const { return slot_size_; }
  void setSlotSize(int size) { changeLayout(slot_size_, size); }
  const UiColorRef& getSlotColor() const { return slot_color_; }
  void setSlotColor(const UiColorRef& color) { changeColor(slot_color_, color); }
  const UiString& getHelpText() const { return help_; }
  void setHelpText(const UiString& text) { help_ = text; }
  const UiString& getTipText() const { return tip_; }
  void setTipText(const UiString& text) { tip_ = text; }

  // The head's left or top edge: now, and for a value.
  int getHeadPos() const { return head_position_; }
  int headPosFromValue(int64_t value) const;
  // The room of the slot and the head: inside the padding and between the tick marks.
  UiRectangle trackBox() const;
  UiRectangle headBox() const;

  bool canFocus() const override { return true; }
  void enable() override { uiSetEnabled(*this, true); }
  void disable() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;

  void paint(UiDC& dc, const UiRectangle& rectangle) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void drawHead(UiDC& dc, const UiRectangle& box) const;
  // One row of marks, which begins at `top`, or that far from the left on a vertical slider.
  void drawTicks(UiDC& dc, int top) const;
  // The rows that the options ask for.
  void drawTickRows(UiDC& dc) const;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiSlider() { setFlag(FLAG_BUFFERED); }

 private:
  static constexpr int kSlotBorder = 2;

  // Between the window's coordinates and those in which the slider is horizontal, either way.
  UiRectangle oriented(const UiRectangle& box) const {
    return isVertical() ? UiRectangle{box.y, box.x, box.h, box.w} : box;
  }
  int along(const UiEvent& event) const { return isVertical() ? event.windowY : event.windowX; }
  int travelStart() const { return oriented(contentArea()).x + kSlotBorder; }
  int travel() const { return oriented(contentArea()).w - head_size_ - 2 * kSlotBorder; }
  int defaultThickness() const;
  int32_t clamped(int64_t value) const { return std::clamp<int64_t>(value, low_, high_); }
  int32_t valueAtHead() const;
  void repaintHead();
  void moveHead(int position);
  void dragHeadTo(int coordinate);

  // These two answer whether the value has changed, and have then told the target.
  bool changeValue(int64_t value);
  bool step(UiMessageId direction);
  void reportChange();
  void endPress();
  // ID_STEP_UP, ID_STEP_DOWN or ID_NONE.
  UiMessageId stepForKey(const UiEvent& event) const;

  UiResult onHeadLookChange(const UiMessage& message);
  bool onLeftButtonPress(const UiMessage& message);
  bool onMiddleButtonPress(const UiMessage& message);
  bool onRelease(const UiMessage& message);
  bool onMotion(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);
  bool onRepeat(const UiMessage& message);
  bool onKeyPress(const UiMessage& message);
  bool onKeyRelease(const UiMessage& message);
  bool onQueryText(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message);
  void onCmdSetRange(const UiMessage& message);
  void onCmdGet(const UiMessage& message);

  void drawBar(UiDC& dc) const;
  void drawSlot(UiDC& dc) const;
  void drawPointedHead(UiDC& dc, const UiRectangle& box) const;

  int32_t low_ = 0;
  int32_t high_ = 100;
  int32_t value_ = 50;
  int32_t increment_ = 1;
  int32_t tick_delta_ = 0;
  int head_position_ = 0;
  int32_t head_size_ = 0;
  int32_t slot_size_ = 5;
  UiColorRef slot_color_;
  UiString help_;
  UiString tip_;

  int drag_point_ = 0;  // where the pointer holds the head
  UiWindowTimer timer_{*this};
};

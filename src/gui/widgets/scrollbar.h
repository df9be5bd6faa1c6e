// The scroll bar: a position from 0 to range - page. While the user moves it, the target gets
// SEL_CHANGED, and at the end SEL_COMMAND; the data of both is the position.
#pragma once

#include <algorithm>
#include <optional>

#include "gui/widgets/control.h"

inline constexpr uint32_t SCROLLBAR_VERTICAL = 0;
inline constexpr uint32_t SCROLLBAR_HORIZONTAL = 0x20000;

class UiScrollbar : public UiWindow {
  UI_CLASS(UiScrollbar);

 public:
  enum : UiMessageId {
    ID_WHEEL_TICK = ID_FIRST_OWN,
    ID_AUTOINC_LINE,
    ID_AUTODEC_LINE,
    ID_AUTOINC_PAGE,
    ID_AUTODEC_PAGE,
    ID_AUTOINC_PIX,
    ID_AUTODEC_PIX,
  };

  explicit UiScrollbar(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                       uint32_t options = SCROLLBAR_VERTICAL, const UiRectangle& bounds = {});

  // The setters clamp, and tell the target nothing.
  int getRange() const { return range_; }
  void setRange(int range);
  int getPage() const { return page_; }
  void setPage(int page);
  int getLine() const { return line_; }
  void setLine(int line) { line_ = std::max(line, 1); }
  int getPosition() const { return position_; }
  void setPosition(int position);

  bool isHorizontal() const { return hasOption(SCROLLBAR_HORIZONTAL); }
  uint32_t getScrollbarStyle() const { return options_ & SCROLLBAR_HORIZONTAL; }
  void setScrollbarStyle(uint32_t style);
  void setHiliteColor(UiColor color) { changeLook(hilite_color_, color); }
  void setShadowColor(UiColor color) { changeLook(shadow_color_, color); }
  void setBorderColor(UiColor color) { changeLook(border_color_, color); }

  void enable() override { uiSetEnabled(*this, true); }
  void disable() override;
  int getDefaultWidth() override { return defaultSize(/*lengthwise=*/isHorizontal()); }
  int getDefaultHeight(int /*width*/) override { return defaultSize(!isHorizontal()); }
  void layout() override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

  UiResult onMouseWheel(const UiMessage& message);

 protected:
  UiScrollbar() { setFlag(FLAG_SHOWN); }

 private:
  static constexpr int kSmallestThumb = 8;

  // What the pressed button holds. The theme reads it as SCROLLBAR_PART_ bits.
  enum Mode : uint8_t {
    MODE_NONE = 0,
    MODE_INC = 0x01,
    MODE_DEC = 0x02,
    MODE_PAGE_INC = 0x04,
    MODE_PAGE_DEC = 0x08,
    MODE_DRAG = 0x10,
    MODE_FINE_DRAG = 0x20,  // one unit for each pixel
  };

  int length() const { return isHorizontal() ? width_ : height_; }
  int thickness() const { return isHorizontal() ? height_ : width_; }
  int troughLength() const { return length() - 2 * thickness(); }
  int thumbTravel() const { return troughLength() - thumb_size_; }
  int along(UiPoint point) const { return isHorizontal() ? point.x : point.y; }
  // A stretch of the bar over its whole thickness.
  UiRectangle section(int start, int size) const;
  int defaultSize(bool lengthwise) const;
  int clamped(int64_t position) const { return std::clamp<int64_t>(position, 0, range_ - page_); }
  Mode partAt(int coordinate, int arrow_length) const;

  // False when the target takes the press.
  bool beginPress(const UiMessage& message);
  void endPress();
  void startRepeat(UiMessageId id);
  int stepOf(UiMessageId id) const;
  // These two tell the target of a new position, and answer whether there is one.
  bool scrollTo(int64_t position);
  bool dragThumbTo(int coordinate);
  void reportChange();

  void onCrossing(const UiMessage& message);
  bool onSteppingPress(const UiMessage& message);
  bool onMiddleButtonPress(const UiMessage& message);
  bool onRelease(const UiMessage& message);
  bool onMotion(const UiMessage& message);
  void onUngrabbed(const UiMessage& message);
  bool onRepeat(const UiMessage& message);
  void onWheelTick();
  void onCmdSetValue(const UiMessage& message) { setPosition(message.integer()); }
  void onCmdSetIntValue(const UiMessage& message) { setPosition(message.as<int32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = position_; }
  void onCmdSetIntRange(const UiMessage& message) { setRange(message.as<int32_t[2]>()[1]); }
  void onCmdGetIntRange(const UiMessage& message);

  void drawButton(UiDC& dc, const UiRectangle& box, bool pressed) const;
  void drawArrowButton(UiDC& dc, const UiRectangle& box, uint32_t direction, bool pressed) const;
  void drawTrough(UiDC& dc, const UiRectangle& box, bool pressed) const;

  int32_t range_ = 100;
  int32_t page_ = 1;
  int32_t line_ = 1;
  int32_t position_ = 0;
  int thumb_size_ = kSmallestThumb;
  int thumb_position_ = 15;
  UiColorRef hilite_color_;
  UiColorRef shadow_color_;
  UiColorRef border_color_;

  Mode mode_ = MODE_NONE;
  int drag_point_ = 0;             // where the pointer holds the thumb
  std::optional<int> wheel_goal_;  // while the bar glides there
  int wheel_step_ = 0;
  UiWindowTimer timer_{*this};
};

// The square where the two bars of a scroll area meet.
class UiScrollCorner : public UiWindow {
  UI_CLASS(UiScrollCorner);

 public:
  explicit UiScrollCorner(UiComposite* parent) : UiWindow(parent) { setFlag(FLAG_SHOWN); }

  void enable() override {}
  void disable() override {}
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  UiScrollCorner() { setFlag(FLAG_SHOWN); }
};

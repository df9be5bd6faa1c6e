// A viewport onto larger content, with the scroll bars that it needs. A subclass tells the size of
// its content and draws it: the content's point (x, y) is at (x + pos_x_, y + pos_y_).
#pragma once

#include "gui/toolkit/composite.h"
#include "gui/toolkit/schedule.h"
#include "gui/widgets/scrollbar.h"

inline constexpr uint32_t SCROLLBARS_NORMAL = 0;  // each only when the content does not fit
inline constexpr uint32_t HSCROLLBAR_ALWAYS = 0x8000;
inline constexpr uint32_t HSCROLLBAR_NEVER = 0x10000;  // the content may still be wider
inline constexpr uint32_t HSCROLLING_DISABLED = HSCROLLBAR_ALWAYS | HSCROLLBAR_NEVER;
inline constexpr uint32_t VSCROLLBAR_ALWAYS = 0x20000;
inline constexpr uint32_t VSCROLLBAR_NEVER = 0x40000;
inline constexpr uint32_t VSCROLLING_DISABLED = VSCROLLBAR_ALWAYS | VSCROLLBAR_NEVER;
inline constexpr uint32_t SCROLLBARS_NO_TRACK = 0x80000;  // the content moves when a drag ends
inline constexpr uint32_t SCROLL_STYLE_MASK = 0xF8000;

class UiScrollArea : public UiComposite {
  UI_CLASS(UiScrollArea);

 public:
  explicit UiScrollArea(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {});
  ~UiScrollArea() override { stopAutoScroll(); }

  UiScrollbar* horizontalScrollbar() const { return horizontal_; }
  UiScrollbar* verticalScrollbar() const { return vertical_; }

  // The content's offset: zero or negative. Setting it clamps it to what the bars allow.
  UiPoint getPosition() const { return {pos_x_, pos_y_}; }
  void setPosition(int x, int y);

  uint32_t getScrollStyle() const { return options_ & SCROLL_STYLE_MASK; }
  void setScrollStyle(uint32_t style);
  bool isHorizontalScrollable() const {
    return (options_ & HSCROLLING_DISABLED) != HSCROLLING_DISABLED;
  }
  bool isVerticalScrollable() const {
    return (options_ & VSCROLLING_DISABLED) != VSCROLLING_DISABLED;
  }

  // Scrolls for as long as the pointer, now at this point of the viewport, stays near an edge
  // behind which there is more content. Tells whether that is so.
  bool startAutoScroll(int x, int y, bool only_when_inside = false);
  void stopAutoScroll();

  // The room for the viewport before the bars are taken off.
  virtual int getViewportWidth() { return width_; }
  virtual int getViewportHeight() { return height_; }
  virtual int getContentWidth() { return 1; }
  virtual int getContentHeight() { return 1; }

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;

  UiResult onMouseWheel(const UiMessage& message);
  UiResult onAutoScroll(const UiMessage& message);

 protected:
  UiScrollArea() { setFlag(FLAG_SHOWN); }

  // An override must store the offset in pos_x_ and pos_y_.
  virtual void moveContents(int x, int y);
  UiRectangle viewport() const { return {0, 0, viewport_width_, viewport_height_}; }

  UiScrollbar* horizontal_ = nullptr;
  UiScrollbar* vertical_ = nullptr;
  UiScrollCorner* corner_ = nullptr;
  // As of the last layout; the content is then no smaller than the viewport.
  int viewport_width_ = 1;
  int viewport_height_ = 1;
  int content_width_ = 1;
  int content_height_ = 1;
  int pos_x_ = 0;
  int pos_y_ = 0;

 private:
  // The width of the vertical bar and the height of the horizontal one; 0 for one not needed.
  UiPoint chooseBars();
  void followBars();
  void onScrolled(const UiMessage& message);
  void onDragged(const UiMessage& message);

  UiTimer scroll_timer_;
};

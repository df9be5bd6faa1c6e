// The base of the simple widgets that have a border. It is shown from the start.
#pragma once

#include "gui/widgets/bordered.h"

// Where contents go. With neither of a pair they are centred; with both, a label's icon and text
// go to opposite edges.
inline constexpr uint32_t JUSTIFY_LEFT = 0x8000;
inline constexpr uint32_t JUSTIFY_RIGHT = 0x10000;
inline constexpr uint32_t JUSTIFY_TOP = 0x20000;
inline constexpr uint32_t JUSTIFY_BOTTOM = 0x40000;
inline constexpr uint32_t JUSTIFY_MASK = 0x78000;

class UiFrame : public UiBordered<UiWindow> {
  UI_CLASS(UiFrame);

 public:
  explicit UiFrame(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {},
                   const UiPadding& padding = {})
      : UiBordered(parent, options, bounds, padding) {}

  void setFrameStyle(uint32_t style);

  int getDefaultWidth() override { return insets().horizontal(); }
  int getDefaultHeight(int /*width*/) override { return insets().vertical(); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // In the window's own style.
  void drawFrame(UiDC& dc, const UiRectangle& rectangle) const;
  void drawBorderRectangle(UiDC& dc, const UiRectangle& r) const { drawBorder(dc, r, FRAME_LINE); }
  void drawRaisedRectangle(UiDC& dc, const UiRectangle& r) const {
    drawBorder(dc, r, FRAME_RAISED);
  }
  void drawSunkenRectangle(UiDC& dc, const UiRectangle& r) const {
    drawBorder(dc, r, FRAME_SUNKEN);
  }
  void drawRidgeRectangle(UiDC& dc, const UiRectangle& r) const { drawBorder(dc, r, FRAME_RIDGE); }
  // The only one that the theme may draw instead.
  void drawGrooveRectangle(UiDC& dc, const UiRectangle& rectangle) const;
  void drawDoubleRaisedRectangle(UiDC& dc, const UiRectangle& r) const {
    drawBorder(dc, r, FRAME_RAISED | FRAME_THICK);
  }
  void drawDoubleSunkenRectangle(UiDC& dc, const UiRectangle& r) const {
    drawBorder(dc, r, FRAME_SUNKEN | FRAME_THICK);
  }
  void drawFocusRectangle(UiDC& dc, const UiRectangle& rectangle) const;

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  UiFrame() = default;

  // A button's face with FRAME_RAISED or FRAME_SUNKEN around it, as thick as the window's border.
  void drawRelief(UiDC& dc, const UiRectangle& rectangle, uint32_t relief, UiColor face) const;
};

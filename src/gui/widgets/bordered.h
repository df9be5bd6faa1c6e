// A border with its colours, and the padding inside it: what frames and packers have in common.
#pragma once

#include "gui/toolkit/border.h"
#include "gui/toolkit/window.h"

template <typename Window>
class UiBordered : public Window {
 public:
  uint32_t getFrameStyle() const { return this->options_ & FRAME_STYLE_MASK; }
  int getBorderWidth() const { return border_; }

  const UiBorderColors& getBorderColors() const { return colors_; }
  const UiColorRef& getBaseColor() const { return colors_.base; }
  const UiColorRef& getHiliteColor() const { return colors_.hilite; }
  const UiColorRef& getShadowColor() const { return colors_.shadow; }
  const UiColorRef& getBorderColor() const { return colors_.border; }
  void setBaseColor(const UiColorRef& color) { changeColor(colors_.base, color); }
  void setHiliteColor(const UiColorRef& color) { changeColor(colors_.hilite, color); }
  void setShadowColor(const UiColorRef& color) { changeColor(colors_.shadow, color); }
  void setBorderColor(const UiColorRef& color) { changeColor(colors_.border, color); }

  const UiPadding& getPadding() const { return padding_; }
  int getPadLeft() const { return padding_.left; }
  int getPadRight() const { return padding_.right; }
  int getPadTop() const { return padding_.top; }
  int getPadBottom() const { return padding_.bottom; }
  void setPadding(const UiPadding& padding) { this->changeLayout(padding_, padding); }
  void setPadLeft(int pixels) { this->changeLayout(padding_.left, pixels); }
  void setPadRight(int pixels) { this->changeLayout(padding_.right, pixels); }
  void setPadTop(int pixels) { this->changeLayout(padding_.top, pixels); }
  void setPadBottom(int pixels) { this->changeLayout(padding_.bottom, pixels); }

  // The border and the padding together.
  UiPadding insets() const {
    return {padding_.left + border_, padding_.right + border_, padding_.top + border_,
            padding_.bottom + border_};
  }
  // Inside the border, and inside the padding too.
  UiRectangle interior() const { return this->area().shrunk(border_); }
  UiRectangle contentArea() const { return this->area().shrunk(insets()); }

  // Any of the FRAME_ styles, in this window's colours. The theme is not asked.
  void drawBorder(UiDC& dc, const UiRectangle& rectangle, uint32_t style) const {
    uiDrawBorder(dc, rectangle, style, colors_);
  }

 protected:
  UiBordered() { this->setFlag(FLAG_SHOWN); }
  UiBordered(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
             const UiPadding& padding)
      : Window(parent, options, bounds),
        colors_(UiBorderColors::stock(*this->getApp())),
        padding_(padding),
        border_(uiBorderWidth(options)) {
    this->setFlag(FLAG_SHOWN);
  }

  // Takes over the reference in any case, but repaints only for another colour.
  void changeColor(UiColorRef& field, const UiColorRef& color) {
    if (field.value() != color.value()) this->updateArea();
    field = color;
  }

  UiBorderColors colors_;
  UiPadding padding_;
  int border_ = 0;
};

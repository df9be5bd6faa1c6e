// A packer whose background, under the built-in theme, runs from its gradient colour at the left
// edge to its back colour at the right one. Under the plain theme it is a plain packer.
#pragma once

#include "gui/widgets/packer.h"

// Its children have no windows of their own, and are painted over the gradient.
inline constexpr uint32_t GRADIENT_WINDOWLESS_CHILDREN = 0x100000;

class CvGradientFrame : public UiPacker {
  UI_CLASS(CvGradientFrame);

 public:
  static constexpr UiColor kDefaultGradient = 0xFFFF7878;

  explicit CvGradientFrame(UiComposite* parent, uint32_t options = 0,
                           const UiRectangle& bounds = {}, const UiPadding& padding = {},
                           int h_spacing = 0, int v_spacing = 0);
  CvGradientFrame();

  void setGradientColor(const UiColorRef& color);

  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  UiColorRef gradient_ = kDefaultGradient;
};

#include "gui/controls/gradient_frame.h"

#include "gui/toolkit/dc.h"
#include "gui/toolkit/themed_drawing.h"

UI_DEFINE_CLASS(CvGradientFrame, UiPacker);

CvGradientFrame::CvGradientFrame() = default;

CvGradientFrame::CvGradientFrame(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                                 const UiPadding& padding, int h_spacing, int v_spacing)
    : UiPacker(parent, options, bounds, padding, h_spacing, v_spacing) {
  if (hasOption(GRADIENT_WINDOWLESS_CHILDREN)) setFlag(FLAG_WINDOWLESS_CHILDREN);
}

void CvGradientFrame::setGradientColor(const UiColorRef& color) {
  gradient_ = color;
  updateArea();
}

void CvGradientFrame::paint(UiDC& dc, const UiRectangle&) {
  dc.setBackground(back_color_);
  dc.setForeground(gradient_);
  uiFillGradient(dc, area(), UiGradient::kLeftToRight);
}

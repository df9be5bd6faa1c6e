/*
 * Keeps two label texts in step with a slider's value and paints the bar in two colours around the
 * head. The setters change a format, the total or the value and then go through updateLabels,
 * which formats both texts and asks for a repaint. Painting calls updateLabels too, then draws the
 * left part, the head and the right part side by side.
 */
#include "gui/controls/size_slider.h"

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"

UI_DEFINE_CLASS(CvSizer, UiSlider);

namespace {

// These are masked out of the caller's options because the drawing below knows just a horizontal
// bar and a head without a point.
constexpr uint32_t kDroppedOptions = SLIDER_VERTICAL | SLIDER_ARROW_UP | SLIDER_ARROW_DOWN;
constexpr int kSlot = 2;

}  // namespace

CvSizer::CvSizer() = default;

CvSizer::CvSizer(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                 const UiRectangle& bounds, const UiPadding& padding)
    : UiSlider(parent, target, message, (options & ~kDroppedOptions) | SLIDER_INSIDE_BAR, bounds,
               padding),
      font_(getApp()->getNormalFont()) {
  setSlotColor(kLeftColor);
  updateLabels(getValue());
}

void CvSizer::setLeftFormat(const UiString& format) {
  left_format_ = format;
  // The share itself has not moved, so the remembered one is spoilt to get past the early return
  // in updateLabels.
  last_scaled_ = INT32_MIN;
  updateLabels(getValue());
  updateArea();
}

void CvSizer::setRightFormat(const UiString& format) {
  right_format_ = format;
  last_scaled_ = INT32_MIN;
  updateLabels(getValue());
  updateArea();
}

void CvSizer::setTotal(int32_t total) {
  total_ = total;
  last_scaled_ = INT32_MIN;
  updateLabels(getValue());
}

void CvSizer::setValue(int32_t value) {
  UiSlider::setValue(value);
  updateLabels(getValue());
}

// An empty range has no share to show, and keeps the labels as they are.
void CvSizer::updateLabels(int32_t value) {
  const auto [low, high] = getRange();
  if (high == low) return;
  // The product is taken in 64 bits, as value times total may exceed 32. With the range 0 to 200,
  // a total of 100 and the value 50 this gives 25, so the default formats show 25% and 75%.
  const int32_t scaled = static_cast<int32_t>(int64_t{value} * total_ / (int64_t{high} - low));
  if (scaled == last_scaled_) return;
  last_scaled_ = scaled;
  left_text_.format(left_format_.text(), scaled, value);
  right_text_.format(right_format_.text(), total_ - scaled, high - value);
  updateArea();
}

int CvSizer::getDefaultHeight(int) { return font_->getFontHeight() + 10; }

// Draws in the colours and font the DC holds, so the caller sets them first. Text wider than its
// part would start left of it; least_x then keeps its beginning visible and the clip cuts its end.
void CvSizer::drawLabel(UiDC& dc, const UiRectangle& part, const UiString& text, int least_x) {
  UiClipScope clip(dc, part);
  const int width = font_->getTextWidth(text);
  const int x = std::max(part.x + (part.w - width) / 2, least_x);
  const int y = part.y + (part.h - font_->getFontHeight()) / 2 + font_->getFontAscent();
  dc.drawImageText(x, y, text);
}

// The head has been dragged since the last paint, perhaps: the labels follow it here.
void CvSizer::drawBackground(UiDC& dc, const UiRectangle&) {
  updateLabels(getValue());
  const UiRectangle inner = contentArea();
  drawFrame(dc, area());
  // Just the padding around the content is filled here, since the parts below paint the content.
  UiRegion padding_strips(interior());
  padding_strips -= UiRegion(inner);
  dc.setForeground(back_color_);
  dc.fillRegion(padding_strips);
  drawDoubleSunkenRectangle(dc, inner);

  dc.setTextFont(font_);
  const int head = getHeadPos();
  const UiRectangle left{inner.x + kSlot, inner.y + kSlot, head - inner.x - kSlot,
                         inner.h - 2 * kSlot};
  // The two parts swap colours: each one's fill is the other one's ink.
  dc.fillRectangle(left, getSlotColor());
  dc.setForeground(text_color_);
  dc.setBackground(getSlotColor());
  drawLabel(dc, left, left_text_, inner.x + kSlot + 2);

  drawHead(dc, headBox());

  const int right_start = head + getHeadSize();
  const UiRectangle right{right_start, inner.y + kSlot, inner.right() - kSlot - right_start,
                          inner.h - 2 * kSlot};
  dc.fillRectangle(right, text_color_);
  dc.setForeground(getSlotColor());
  dc.setBackground(text_color_);
  drawLabel(dc, right, right_text_, right_start);
}

// The slider's plain look, parts of which the theme uses too. All is worked out for a horizontal
// slider, and mirrored in the diagonal for a vertical one.
#include <initializer_list>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/slider.h"

void UiSlider::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawSlider(dc, rectangle, *this)) drawBackground(dc, rectangle);
}

void UiSlider::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  UiFrame::drawBackground(dc, rectangle);
  hasOption(SLIDER_INSIDE_BAR) ? drawBar(dc) : drawSlot(dc);
  if (isEnabled()) drawHead(dc, headBox());
  drawTickRows(dc);
}

void UiSlider::drawBar(UiDC& dc) const {
  drawDoubleSunkenRectangle(dc, trackBox());
  dc.setStipple(STIPPLE_GRAY);
  dc.setFillStyle(FILL_OPAQUESTIPPLED);
  dc.setBackground(colors_.base);
  dc.fillRectangle(trackBox().shrunk(kSlotBorder), slot_color_);
  dc.setFillStyle(FILL_SOLID);
}

// The slot runs through the middle of the head, not counting its point.
void UiSlider::drawSlot(UiDC& dc) const {
  UiRectangle body = oriented(trackBox());
  if (hasOption(SLIDER_ARROW_UP)) {
    body = body.shrunk({.top = head_size_ / 2});
  } else if (hasOption(SLIDER_ARROW_DOWN)) {
    body = body.shrunk({.bottom = head_size_ / 2});
  }
  const UiRectangle slot =
      oriented({body.x, body.y + (body.h - slot_size_) / 2, body.w, slot_size_});
  dc.fillRectangle(slot, slot_color_);
  drawDoubleSunkenRectangle(dc, slot);
}

void UiSlider::drawTickRows(UiDC& dc) const {
  const UiRectangle room = oriented(contentArea());
  if (hasOption(SLIDER_TICKS_TOP)) drawTicks(dc, room.y);
  if (hasOption(SLIDER_TICKS_BOTTOM)) drawTicks(dc, room.bottom() - kTickLength);
}

void UiSlider::drawTicks(UiDC& dc, int top) const {
  const int64_t step = tick_delta_ != 0 ? tick_delta_ : increment_;
  if (low_ == high_ || step < 1) return;
  const auto mark = [&](int head_position, int count) {
    dc.fillRectangle(oriented({head_position + head_size_ / 2, top, count, kTickLength}), kUiBlack);
  };
  // With more marks than pixels, they make one band.
  if ((int64_t{high_} - low_) / step > travel()) return mark(travelStart(), travel() + 1);
  for (int64_t value = low_; value <= high_; value += step) mark(headPosFromValue(value), 1);
}

void UiSlider::drawHead(UiDC& dc, const UiRectangle& box) const {
  dc.fillRectangle(box, back_color_);
  if (hasOption(SLIDER_ARROW_UP | SLIDER_ARROW_DOWN)) return drawPointedHead(dc, box);
  drawDoubleRaisedRectangle(dc, box);
  if (!hasOption(SLIDER_INSIDE_BAR)) return;

  const UiRectangle head = oriented(box);
  const UiRectangle grip{head.x + head.w / 2, head.y + 1, 1, head.h - 2};
  dc.fillRectangle(oriented(grip.moved({-1, 0})), colors_.shadow);
  dc.fillRectangle(oriented(grip), colors_.hilite);
}

void UiSlider::drawPointedHead(UiDC& dc, const UiRectangle& box) const {
  const auto trace = [&](UiColor color, std::initializer_list<UiPoint> corners) {
    std::vector<UiPoint> points(corners);
    if (isVertical()) {
      for (UiPoint& point : points) std::swap(point.x, point.y);
    }
    dc.setForeground(color);
    dc.drawLines(points);
  };
  const UiRectangle head = oriented(box);
  const int left = head.x;
  const int top = head.y;
  const int right = head.right() - 1;
  const int bottom = head.bottom() - 1;
  const int depth = head.w / 2;

  if (hasOption(SLIDER_ARROW_UP)) {
    const int shoulder = top + depth;
    trace(colors_.hilite, {{left, bottom}, {left, shoulder}, {left + depth, top}});
    trace(colors_.shadow, {{right - depth, top + 1},
                           {right - 1, shoulder},
                           {right - 1, bottom - 1},
                           {left + 1, bottom - 1}});
    trace(colors_.border,
          {{right - depth, top}, {right, shoulder}, {right, bottom}, {left, bottom}});
  } else {
    const int shoulder = bottom - depth;
    trace(colors_.hilite, {{right, top}, {left, top}, {left, shoulder}, {left + depth, bottom}});
    trace(colors_.shadow,
          {{right - 1, top + 1}, {right - 1, shoulder}, {right - depth, bottom - 1}});
    trace(colors_.border, {{right, top}, {right, shoulder}, {right - depth, bottom}});
  }
}

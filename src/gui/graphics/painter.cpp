#include "gui/graphics/painter.h"

GrPainter::GrPainter(GrSurface& surface, const GrColorModel& colors, const GrBrush& brush,
                     GrRegion area, bool hide_pointer)
    : surface_(surface), colors_(colors), brush_(brush), area_(std::move(area)) {
  area_.intersectRect(surface.rect());
  if (hide_pointer && area_.notEmpty()) bracket_.emplace(area_);
}

void GrPainter::plot(int x, int y) const {
  if (area_.contains(x, y)) brushPixel(x, y);
}

void GrPainter::fillRow(int y, int left, int right) const {
  for (const GrRect& rect : area_.bandAt(y)) {
    const int from = std::max(left, rect.left);
    const int to = std::min(right, rect.right);
    if (from < to) brushRun(from, y, to - from);
  }
}

void GrPainter::fillArea() const {
  forEachRun([this](int x, int y, int count) { brushRun(x, y, count); });
}

void GrPainter::brushPixel(int x, int y) const {
  put(x, y, 1, brush_.pattern[y & 7] >> (x & 7) & 1);
}

void GrPainter::brushRun(int x, int y, int count) const {
  const uint8_t row = brush_.pattern[y & 7];
  if (row == 0 || row == 0xFF) return put(x, y, count, row != 0);
  for (int i = 0; i < count; ++i) brushPixel(x + i, y);
}

void GrPainter::put(int x, int y, int count, bool pattern_set) const {
  if (!pattern_set && brush_.transparent) return;
  if (brush_.function == kGrFunctionCopy) {
    surface_.fill(x, y, count, pattern_set ? brush_.foreground : brush_.background);
  } else {
    surface_.invert(x, y, count);
  }
}

// One drawing operation in progress: the pixels it may touch, and the brush rule that sets them.
#pragma once

#include <optional>

#include "gui/graphics/brush.h"
#include "gui/graphics/region.h"
#include "gui/graphics/screen.h"
#include "gui/graphics/surface.h"

// All coordinates are the surface's.
class GrPainter {
 public:
  // With `hide_pointer` the pointer keeps out of `area` for the painter's life.
  GrPainter(GrSurface& surface, const GrColorModel& colors, const GrBrush& brush, GrRegion area,
            bool hide_pointer);

  GrSurface& surface() const { return surface_; }
  const GrColorModel& colors() const { return colors_; }
  const GrBrush& brush() const { return brush_; }
  const GrRegion& area() const { return area_; }

  // These leave out what is not in the area.
  void plot(int x, int y) const;
  void fillRow(int y, int left, int right) const;
  void fillArea() const;

  // Applies the brush to a point of the area.
  void brushPixel(int x, int y) const;

  // Calls `visit(x, y, count)` for each run of the area.
  template <typename Visit>
  void forEachRun(Visit visit) const {
    for (const GrRect& rect : area_.rects()) {
      for (int y = rect.top; y < rect.bottom; ++y) visit(rect.left, y, rect.width());
    }
  }

  // Calls `visit(x, y)` for each point of the area.
  template <typename Visit>
  void forEachPixel(Visit visit) const {
    forEachRun([&](int left, int y, int count) {
      for (int x = left; x < left + count; ++x) visit(x, y);
    });
  }

 private:
  void brushRun(int x, int y, int count) const;
  void put(int x, int y, int count, bool pattern_set) const;

  GrSurface& surface_;
  const GrColorModel& colors_;
  const GrBrush& brush_;
  GrRegion area_;
  std::optional<GrScreenDraw> bracket_;
};

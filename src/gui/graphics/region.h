// An arbitrary set of pixels: the visible part of a window, a clip, the area to repaint.
#pragma once

#include <span>
#include <vector>

#include "gui/graphics/geometry.h"

// Kept as horizontal bands from top to bottom, each a run of rectangles of the same rows from left
// to right. Rectangles of a band never touch and equal neighbouring bands are joined, so equal
// sets of pixels compare equal.
class GrRegion {
 public:
  GrRegion() = default;
  explicit GrRegion(const GrRect& rect) { setRect(rect); }

  void clear();
  void setRect(const GrRect& rect);

  bool empty() const { return rects_.empty(); }
  bool notEmpty() const { return !empty(); }
  // All zero for an empty region.
  const GrRect& bounds() const { return bounds_; }
  // The leftmost pixel of the top row; 0, 0 for an empty region.
  GrPoint firstPoint() const { return empty() ? GrPoint{} : rects_.front().topLeft(); }
  bool contains(int x, int y) const;
  bool overlaps(const GrRect& rect) const;

  std::span<const GrRect> rects() const { return rects_; }
  // The rectangles that cross row `y`.
  std::span<const GrRect> bandAt(int y) const;

  void offset(int dx, int dy);
  GrRegion moved(GrPoint by) const;

  void unite(const GrRegion& other);
  void subtract(const GrRegion& other);
  void intersect(const GrRegion& other);
  void uniteRect(const GrRect& rect);
  void subtractRect(const GrRect& rect);
  void intersectRect(const GrRect& rect);

  friend bool operator==(const GrRegion&, const GrRegion&) = default;

 private:
  void adopt(std::vector<GrRect> rects);

  std::vector<GrRect> rects_;
  GrRect bounds_;
};

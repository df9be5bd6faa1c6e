// Points, rectangles and regions, in pixels.
#pragma once

#include <algorithm>

#include "gui/graphics/region.h"

using UiPoint = GrPoint;

struct UiSegment {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

struct UiPadding {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;

  static constexpr UiPadding all(int pixels) { return {pixels, pixels, pixels, pixels}; }
  constexpr int horizontal() const { return left + right; }
  constexpr int vertical() const { return top + bottom; }
  friend constexpr bool operator==(const UiPadding&, const UiPadding&) = default;
};

struct UiRectangle {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  static constexpr UiRectangle fromBox(const GrRect& box) {
    return {box.left, box.top, box.width(), box.height()};
  }
  constexpr GrRect box() const { return GrRect::fromSize(x, y, w, h); }

  constexpr UiPoint origin() const { return {x, y}; }
  // One past the last column and row.
  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  constexpr bool empty() const { return w <= 0 || h <= 0; }
  constexpr bool contains(UiPoint point) const { return box().contains(point.x, point.y); }
  constexpr bool overlaps(const UiRectangle& other) const { return box().overlaps(other.box()); }

  constexpr UiRectangle moved(UiPoint by) const { return {x + by.x, y + by.y, w, h}; }
  constexpr UiRectangle grown(const UiPadding& by) const {
    return {x - by.left, y - by.top, w + by.horizontal(), h + by.vertical()};
  }
  constexpr UiRectangle grown(int dx, int dy) const { return grown({dx, dx, dy, dy}); }
  constexpr UiRectangle grown(int by) const { return grown(by, by); }
  constexpr UiRectangle shrunk(const UiPadding& by) const {
    return grown({-by.left, -by.right, -by.top, -by.bottom});
  }
  constexpr UiRectangle shrunk(int dx, int dy) const { return grown(-dx, -dy); }
  constexpr UiRectangle shrunk(int by) const { return grown(-by); }

  // The bounding box and the overlap, whose size is negative when there is none.
  friend constexpr UiRectangle operator+(const UiRectangle& a, const UiRectangle& b) {
    return fromBox({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.right(), b.right()),
                    std::max(a.bottom(), b.bottom())});
  }
  friend constexpr UiRectangle operator*(const UiRectangle& a, const UiRectangle& b) {
    return fromBox(a.box().intersected(b.box()));
  }
  // In place, an empty rectangle adds nothing, and no overlap gives all zeros.
  constexpr UiRectangle& operator+=(const UiRectangle& other) {
    if (!other.empty()) *this = empty() ? other : *this + other;
    return *this;
  }
  constexpr UiRectangle& operator*=(const UiRectangle& other) {
    return *this = overlaps(other) ? *this * other : UiRectangle{};
  }
  friend constexpr bool operator==(const UiRectangle&, const UiRectangle&) = default;
};

// Part of the ellipse in a box. Angles count counter-clockwise from three o'clock in 1/64 degree.
struct UiArc {
  UiRectangle box;
  int start = 0;
  int extent = 0;
};

class UiRegion {
 public:
  UiRegion() = default;
  UiRegion(const UiRectangle& rectangle) : pixels_(rectangle.box()) {}
  explicit UiRegion(GrRegion pixels) : pixels_(std::move(pixels)) {}

  const GrRegion& pixels() const { return pixels_; }
  bool empty() const { return pixels_.empty(); }
  bool contains(int x, int y) const { return pixels_.contains(x, y); }
  UiRectangle bounds() const { return UiRectangle::fromBox(pixels_.bounds()); }
  void offset(int dx, int dy) { pixels_.offset(dx, dy); }

  UiRegion& operator+=(const UiRegion& other) {
    pixels_.unite(other.pixels_);
    return *this;
  }
  UiRegion& operator-=(const UiRegion& other) {
    pixels_.subtract(other.pixels_);
    return *this;
  }
  UiRegion& operator*=(const UiRegion& other) {
    pixels_.intersect(other.pixels_);
    return *this;
  }
  friend UiRegion operator+(UiRegion a, const UiRegion& b) { return a += b; }
  friend UiRegion operator-(UiRegion a, const UiRegion& b) { return a -= b; }
  friend UiRegion operator*(UiRegion a, const UiRegion& b) { return a *= b; }
  friend bool operator==(const UiRegion&, const UiRegion&) = default;

 private:
  GrRegion pixels_;
};

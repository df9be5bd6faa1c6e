// Points and rectangles in pixels. A rectangle excludes its right column and its bottom row.
#pragma once

#include <algorithm>

struct GrPoint {
  int x = 0;
  int y = 0;

  friend constexpr bool operator==(GrPoint, GrPoint) = default;
  friend constexpr GrPoint operator+(GrPoint a, GrPoint b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr GrPoint operator-(GrPoint a, GrPoint b) { return {a.x - b.x, a.y - b.y}; }
  constexpr GrPoint operator-() const { return {-x, -y}; }
};

struct GrRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static constexpr GrRect fromSize(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
  }

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr GrPoint topLeft() const { return {left, top}; }
  constexpr bool empty() const { return right <= left || bottom <= top; }

  constexpr bool contains(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  constexpr bool contains(const GrRect& other) const { return intersected(other) == other; }
  constexpr bool overlaps(const GrRect& other) const { return !intersected(other).empty(); }

  constexpr GrRect moved(GrPoint by) const {
    return {left + by.x, top + by.y, right + by.x, bottom + by.y};
  }
  constexpr GrRect intersected(const GrRect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }

  friend constexpr bool operator==(const GrRect&, const GrRect&) = default;
};

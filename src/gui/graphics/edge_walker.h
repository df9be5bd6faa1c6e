// The column of a straight edge on each of its rows.
#pragma once

#include "gui/graphics/geometry.h"

// After k steps, x() is from.x + ceil(k * dx / dy).
class GrEdgeWalker {
 public:
  GrEdgeWalker(GrPoint from, GrPoint to) : x_(from.x), rows_(to.y - from.y), error_(rows_ - 1) {
    if (rows_ <= 0) return;
    const int columns = to.x - from.x;
    quotient_ = columns > 0 ? (columns + rows_ - 1) / rows_ : columns / rows_;
    remainder_ = columns - quotient_ * rows_;
  }

  int x() const { return x_; }

  void next() {
    x_ += quotient_;
    error_ += remainder_;
    if (error_ < 0) {
      error_ += rows_;
      --x_;
    }
  }

 private:
  int x_;
  int rows_;
  int error_;
  int quotient_ = 0;
  int remainder_ = 0;
};

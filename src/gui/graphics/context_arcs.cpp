// Elliptic arcs and sectors. The whole ellipse is traced, and a mask of up to five boxes, one for
// each quadrant that the angles reach, selects the part to paint. Where an angle cuts a quadrant,
// a sector also has a triangle towards the centre, the remainder, that lies outside the box.
#include <cmath>
#include <numbers>
#include <vector>

#include "gui/graphics/context.h"
#include "gui/graphics/edge_walker.h"
#include "gui/graphics/painter.h"

namespace {

constexpr int kQuadrant = kGrFullCircle / 4;

bool isUpper(int quadrant) { return quadrant % 4 < 2; }
bool isRight(int quadrant) { return quadrant % 4 == 0 || quadrant % 4 == 3; }

// Steps along an ellipse from its middle row outwards, in all four quadrants at once.
class GrArcTracer {
 public:
  explicit GrArcTracer(const GrRect& box)
      : left_(box.left),
        right_(box.right - 1),
        upper_(box.top + (box.height() - 1) / 2),
        lower_(box.top + box.height() / 2),
        top_(box.top),
        width_squared_(int64_t{box.width()} * box.width()),
        height_squared_(int64_t{box.height()} * box.height()),
        column_term_(box.width() * height_squared_) {
    const bool even = box.height() % 2 == 0;
    row_term_ = even ? 2 * width_squared_ : width_squared_;
    decision_ =
        ((2 * column_term_ - height_squared_ - (even ? width_squared_ : 0)) >> 2) - row_term_;
  }

  int left() const { return left_; }
  int right() const { return right_; }
  int upper() const { return upper_; }
  int lower() const { return lower_; }

  // To the next pixel of the outline; false at the end.
  bool stepOutline() {
    if (right_ - left_ < 2) return false;
    if (decision_ < 0) narrow();
    if (decision_ >= 0) nextRow();
    return true;
  }

  // To the next row; false at the end.
  bool stepFill() {
    if (upper_ <= top_) return false;
    while (decision_ < 0 && left_ < right_) narrow();
    nextRow();
    return true;
  }

 private:
  void narrow() {
    ++left_;
    --right_;
    column_term_ -= 2 * height_squared_;
    decision_ += column_term_;
  }

  void nextRow() {
    --upper_;
    ++lower_;
    row_term_ += 2 * width_squared_;
    decision_ -= row_term_;
  }

  int left_, right_, upper_, lower_, top_;
  int64_t width_squared_, height_squared_;
  int64_t column_term_, row_term_, decision_;
};

struct Edge {
  GrPoint top;
  GrPoint bottom;
};

// The area between two edges, both included.
struct Remainder {
  Edge left;
  Edge right;

  GrRegion region() const {
    GrEdgeWalker from(left.top, left.bottom);
    GrEdgeWalker to(right.top, right.bottom);
    GrRegion region;
    for (int y = std::min(left.top.y, right.top.y); y <= std::max(left.bottom.y, right.bottom.y);
         ++y) {
      // On rows that only one edge crosses, that edge's nearer end bounds the other side.
      const bool has_left = y >= left.top.y && y <= left.bottom.y;
      const bool has_right = y >= right.top.y && y <= right.bottom.y;
      const int first = has_left ? from.x() : y < left.top.y ? right.top.x : right.bottom.x;
      const int last = has_right ? to.x() : y < right.top.y ? left.top.x : left.bottom.x;
      region.uniteRect({first, y, last + 1, y + 1});
      if (has_left) from.next();
      if (has_right) to.next();
    }
    return region;
  }
};

// The part of an ellipse's box that lies between two angles.
class AngularRange {
 public:
  AngularRange(const GrRect& box, int start, int extent) : box_(box) {
    if (extent <= -kGrFullCircle || extent >= kGrFullCircle) {
      mask_.setRect(box);
      return;
    }
    start = (start % kGrFullCircle + std::min(extent, 0) + 2 * kGrFullCircle) % kGrFullCircle;
    const int end = start + std::abs(extent);
    for (int quadrant = start / kQuadrant; quadrant * kQuadrant < end; ++quadrant) {
      addQuadrant(quadrant, start, end);
    }
  }

  const GrRegion& mask() const { return mask_; }

  GrRegion remainders() const {
    GrRegion region;
    for (const Remainder& remainder : remainders_) region.unite(remainder.region());
    region.subtract(mask_);
    return region;
  }

 private:
  enum class Bound { kStart, kEnd };

  void addQuadrant(int quadrant, int start, int end) {
    GrRect part = quadrantBox(quadrant);
    std::optional<Remainder> remainder;
    if (start > quadrant * kQuadrant) {
      cut(part, quadrant, anglePoint(start), Bound::kStart);
      remainder = remainderAt(quadrant, anglePoint(start), Bound::kStart);
    }
    if (end < (quadrant + 1) * kQuadrant) {
      cut(part, quadrant, anglePoint(end), Bound::kEnd);
      const Remainder at_end = remainderAt(quadrant, anglePoint(end), Bound::kEnd);
      if (!remainder) {
        remainder = at_end;
      } else if (isUpper(quadrant)) {
        remainder->left = at_end.left;
      } else {
        remainder->right = at_end.right;
      }
    }
    mask_.uniteRect(part);
    if (remainder) remainders_.push_back(*remainder);
  }

  // With an odd size, the middle row or column belongs to both halves.
  GrRect quadrantBox(int quadrant) const {
    GrRect part = box_;
    if (isRight(quadrant)) {
      part.left += box_.width() / 2;
    } else {
      part.right -= box_.width() / 2;
    }
    if (isUpper(quadrant)) {
      part.bottom -= box_.height() / 2;
    } else {
      part.top += box_.height() / 2;
    }
    return part;
  }

  GrPoint anglePoint(int angle) const {
    const double radians = angle * 2 * std::numbers::pi / kGrFullCircle;
    return {box_.left + static_cast<int>(((std::cos(radians) + 1) * (box_.width() - 1) + 1) / 2),
            box_.top + static_cast<int>(((1 - std::sin(radians)) * (box_.height() - 1) + 1) / 2)};
  }

  // Keeps what comes after the start's point, or before the end's.
  static void cut(GrRect& part, int quadrant, GrPoint point, Bound bound) {
    if (isUpper(quadrant) == (bound == Bound::kStart)) {
      part.right = point.x + 1;
    } else {
      part.left = point.x;
    }
    if (isRight(quadrant) == (bound == Bound::kStart)) {
      part.bottom = point.y + 1;
    } else {
      part.top = point.y;
    }
  }

  // The triangle between the radius to `point` and an upright line through one of its ends.
  Remainder remainderAt(int quadrant, GrPoint point, Bound bound) const {
    const GrRect part = quadrantBox(quadrant);
    const GrPoint centre{isRight(quadrant) ? part.left : part.right - 1,
                         isUpper(quadrant) ? part.bottom - 1 : part.top};
    const Edge radius = isUpper(quadrant) ? Edge{point, centre} : Edge{centre, point};
    const bool radius_on_right = isUpper(quadrant) == (bound == Bound::kStart);
    const int column = radius_on_right == isRight(quadrant) ? centre.x : point.x;
    const Edge upright{{column, radius.top.y}, {column, radius.bottom.y}};
    return radius_on_right ? Remainder{upright, radius} : Remainder{radius, upright};
  }

  GrRect box_;
  GrRegion mask_;
  std::vector<Remainder> remainders_;
};

}  // namespace

void GrContext::drawArc(int x, int y, int width, int height, int start, int extent) {
  const GrRect box = GrRect::fromSize(x, y, width + 1, height + 1).moved(origin_);
  if (box.empty()) return;
  const GrPainter painter = paint(AngularRange(box, start, extent).mask());
  if (painter.area().empty()) return;

  GrArcTracer tracer(box);
  const auto plot_row = [&](int row) {
    painter.plot(tracer.right(), row);
    if (tracer.left() != tracer.right()) painter.plot(tracer.left(), row);
  };
  do {
    plot_row(tracer.upper());
    if (tracer.lower() != tracer.upper()) plot_row(tracer.lower());
  } while (tracer.stepOutline());
}

void GrContext::fillArc(int x, int y, int width, int height, int start, int extent) {
  const GrRect box = GrRect::fromSize(x + 1, y + 1, width - 1, height - 1).moved(origin_);
  if (box.empty()) return;
  const AngularRange range(box, start, extent);
  const GrPainter painter = paint(range.mask());

  GrArcTracer tracer(box);
  const auto fill_row = [&](int row) { painter.fillRow(row, tracer.left(), tracer.right() + 1); };
  do {
    fill_row(tracer.upper());
    if (tracer.lower() != tracer.upper()) fill_row(tracer.lower());
  } while (tracer.stepFill());
  paint(range.remainders()).fillArea();
}

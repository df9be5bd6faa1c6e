#include "gui/graphics/region.h"

#include <algorithm>
#include <climits>

namespace {

using Rects = std::span<const GrRect>;

enum class SetOperation { kUnite, kSubtract, kIntersect };

bool keeps(SetOperation operation, bool in_first, bool in_second) {
  if (operation == SetOperation::kUnite) return in_first || in_second;
  return in_first && in_second == (operation == SetOperation::kIntersect);
}

Rects firstBand(Rects rects) {
  const auto end =
      std::ranges::find_if(rects, [&](const GrRect& rect) { return rect.top != rects[0].top; });
  return {rects.begin(), end};
}

// The rectangles that reach row `y` or lie below it.
Rects fromRow(Rects rects, int y) {
  return {std::ranges::upper_bound(rects, y, {}, &GrRect::bottom), rects.end()};
}

// Walks down a region, band by band.
class RowSweep {
 public:
  explicit RowSweep(Rects rects) : band_(firstBand(rects)), rest_(rects) {}

  bool done() const { return rest_.empty(); }
  // The rectangles on row `y`, which the sweep must have reached.
  Rects on(int y) const { return !done() && band_[0].top <= y ? band_ : Rects{}; }

  // The first row below `y` that differs from it.
  int nextEdge(int y) const {
    if (done()) return INT_MAX;
    return band_[0].top > y ? band_[0].top : band_[0].bottom;
  }

  void advanceTo(int y) {
    if (done() || band_[0].bottom > y) return;
    rest_ = rest_.subspan(band_.size());
    band_ = firstBand(rest_);
  }

 private:
  Rects band_;
  Rects rest_;
};

// Walks along a band from edge to edge.
class ColumnSweep {
 public:
  explicit ColumnSweep(Rects band) : rest_(band) {}

  bool done() const { return rest_.empty(); }
  bool inside() const { return inside_; }

  int nextEdge() const {
    if (done()) return INT_MAX;
    return inside_ ? rest_[0].right : rest_[0].left;
  }

  void advanceTo(int x) {
    if (done() || nextEdge() != x) return;
    if (inside_) rest_ = rest_.subspan(1);
    inside_ = !inside_;
  }

 private:
  Rects rest_;
  bool inside_ = false;
};

void appendBand(std::vector<GrRect>& out, SetOperation operation, ColumnSweep first,
                ColumnSweep second, int top, int bottom) {
  bool open = false;
  while (!first.done() || !second.done()) {
    const int x = std::min(first.nextEdge(), second.nextEdge());
    first.advanceTo(x);
    second.advanceTo(x);
    if (keeps(operation, first.inside(), second.inside()) == open) continue;
    open = !open;
    if (open) {
      out.push_back({x, top, x, bottom});
    } else {
      out.back().right = x;
    }
  }
}

// Joins the last band, which starts at index `last`, to the one at `previous` if it continues it.
bool joinBands(std::vector<GrRect>& out, size_t previous, size_t last) {
  const auto upper = std::span(out).subspan(previous, last - previous);
  const auto lower = std::span(out).subspan(last);
  const auto continues = [](const GrRect& a, const GrRect& b) {
    return a.bottom == b.top && a.left == b.left && a.right == b.right;
  };
  if (!std::ranges::equal(upper, lower, continues)) return false;
  for (GrRect& rect : upper) rect.bottom = lower[0].bottom;
  out.resize(last);
  return true;
}

std::vector<GrRect> combine(SetOperation operation, Rects first_rects, Rects second_rects) {
  std::vector<GrRect> out;
  out.reserve(first_rects.size() + second_rects.size());
  RowSweep first(first_rects);
  RowSweep second(second_rects);
  size_t previous_band = 0;
  for (int y = INT_MIN; !first.done() || !second.done();) {
    const int bottom = std::min(first.nextEdge(y), second.nextEdge(y));
    const size_t band = out.size();
    appendBand(out, operation, ColumnSweep(first.on(y)), ColumnSweep(second.on(y)), y, bottom);
    if (out.size() > band && !joinBands(out, previous_band, band)) previous_band = band;
    y = bottom;
    first.advanceTo(y);
    second.advanceTo(y);
  }
  return out;
}

// Only the bands that share rows with `bounds`.
Rects bandsWithin(Rects rects, const GrRect& bounds) {
  rects = fromRow(rects, bounds.top);
  return {rects.begin(), std::ranges::lower_bound(rects, bounds.bottom, {}, &GrRect::top)};
}

}  // namespace

void GrRegion::clear() {
  rects_.clear();
  bounds_ = {};
}

void GrRegion::setRect(const GrRect& rect) {
  if (rect.empty()) return clear();
  bounds_ = rect;
  rects_.assign(1, bounds_);
}

void GrRegion::adopt(std::vector<GrRect> rects) {
  if (rects.empty()) return clear();
  rects_ = std::move(rects);
  bounds_ = rects_.front();
  bounds_.bottom = rects_.back().bottom;
  for (const GrRect& rect : rects_) {
    bounds_.left = std::min(bounds_.left, rect.left);
    bounds_.right = std::max(bounds_.right, rect.right);
  }
}

std::span<const GrRect> GrRegion::bandAt(int y) const {
  const Rects rest = fromRow(rects_, y);
  return {rest.begin(), std::ranges::upper_bound(rest, y, {}, &GrRect::top)};
}

bool GrRegion::contains(int x, int y) const {
  const Rects band = bandAt(y);
  const auto rect = std::ranges::upper_bound(band, x, {}, &GrRect::right);
  return rect != band.end() && rect->left <= x;
}

bool GrRegion::overlaps(const GrRect& rect) const {
  return bounds_.overlaps(rect) &&
         std::ranges::any_of(bandsWithin(rects_, rect),
                             [&](const GrRect& own) { return own.overlaps(rect); });
}

void GrRegion::offset(int dx, int dy) {
  if (empty()) return;
  for (GrRect& rect : rects_) rect = rect.moved({dx, dy});
  bounds_ = bounds_.moved({dx, dy});
}

GrRegion GrRegion::moved(GrPoint by) const {
  GrRegion copy = *this;
  copy.offset(by.x, by.y);
  return copy;
}

void GrRegion::unite(const GrRegion& other) {
  if (other.notEmpty()) adopt(combine(SetOperation::kUnite, rects_, other.rects_));
}

void GrRegion::subtract(const GrRegion& other) {
  if (!bounds_.overlaps(other.bounds_)) return;
  adopt(combine(SetOperation::kSubtract, rects_, bandsWithin(other.rects_, bounds_)));
}

void GrRegion::intersect(const GrRegion& other) {
  if (other.rects_.size() <= 1) return intersectRect(other.bounds_);
  adopt(combine(SetOperation::kIntersect, bandsWithin(rects_, other.bounds_),
                bandsWithin(other.rects_, bounds_)));
}

void GrRegion::uniteRect(const GrRect& rect) {
  if (!rect.empty()) adopt(combine(SetOperation::kUnite, rects_, {&rect, 1}));
}

void GrRegion::subtractRect(const GrRect& rect) {
  if (overlaps(rect)) adopt(combine(SetOperation::kSubtract, rects_, {&rect, 1}));
}

void GrRegion::intersectRect(const GrRect& rect) {
  if (rects_.size() <= 1 || !bounds_.overlaps(rect)) return setRect(bounds_.intersected(rect));
  if (rect.contains(bounds_)) return;
  adopt(combine(SetOperation::kIntersect, bandsWithin(rects_, rect), {&rect, 1}));
}

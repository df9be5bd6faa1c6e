// The state of a context, and its points, lines and polygons.
#include "gui/graphics/context.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "gui/graphics/edge_walker.h"
#include "gui/graphics/painter.h"

namespace {

// Looks the surface up for each operation, so it can never reach the memory of an earlier mode.
class GrScreenContext final : public GrContext {
 public:
  GrScreenContext(GrRegion limit, GrPoint base)
      : GrContext(grScreenColors(), grScreenSurface().format(), std::move(limit), base) {}

 private:
  GrSurface& surface() const override { return grScreenSurface(); }
  bool onScreen() const override { return true; }
};

// One side of a polygon, followed from the top vertex down.
class PolygonChain {
 public:
  // `stride` leads from a vertex to the next, modulo their number.
  PolygonChain(std::span<const GrPoint> points, size_t top, size_t stride)
      : points_(points), stride_(stride), end_(top), edge_(points[top], points[top]) {
    // The edge so far is only the top vertex itself; this moves on to the first real one.
    startNextEdge(points[top].y);
  }

  size_t endVertex() const { return end_; }
  // A vertex's row already belongs to the next edge, so an edge covers its rows without the last.
  bool endsBy(int y) const { return y >= points_[end_].y; }
  int x() const { return edge_.x(); }
  void nextRow() { edge_.next(); }

  void startNextEdge(int y) {
    const GrPoint from{points_[end_].x, y};
    // A stride of one less than the number of points walks backwards: with 5 points, 4 leads from
    // vertex 0 to 4 and then to 3.
    end_ = (end_ + stride_) % points_.size();
    edge_ = GrEdgeWalker(from, points_[end_]);
  }

 private:
  std::span<const GrPoint> points_;
  size_t stride_;
  size_t end_;
  GrEdgeWalker edge_;
};

}  // namespace

std::unique_ptr<GrContext> grCreateWindowContext(GrRegion limit, GrPoint base) {
  return std::make_unique<GrScreenContext>(std::move(limit), base);
}

// The background is computed in 64 bits because four-byte pixels shift by 32, which a 32-bit value
// does not allow.
GrContext::GrContext(const GrColorModel& colors, GrPixelFormat format, GrRegion limit, GrPoint base)
    : colors_(colors), limit_(std::move(limit)), clip_(limit_), base_(base), origin_(base) {
  // All bits set is white in every model.
  brush_.background = (uint64_t{1} << 8 * format.bytes_per_pixel) - 1;
}

// The clip is applied here for the operations that paint through it, so they may pass areas that
// reach beyond it.
GrPainter GrContext::paint(GrRegion area) const {
  area.intersect(clip_);
  return GrPainter(surface(), colors_, brush_, std::move(area), onScreen());
}

GrPainter GrContext::paint(const GrRect& area) const { return paint(GrRegion(area)); }

GrPainter GrContext::paintDirect(const GrRect& area) const {
  return GrPainter(surface(), colors_, brush_, GrRegion(area), /*hide_pointer=*/false);
}

void GrContext::setClipRegion(const GrRegion& region) {
  // Kept in surface coordinates, so a later change of origin does not move the clip.
  clip_ = region.moved(origin_);
  clip_.intersect(limit_);
}

void GrContext::setPattern(const GrPattern& pattern, int dx, int dy, bool transparent) {
  const GrPoint anchor = GrPoint{dx, dy} + (onScreen() ? origin_ : GrPoint{});
  for (int row = 0; row < std::ssize(pattern); ++row) {
    // Bit 0 is leftmost, so rotating left shifts the pattern to the right. With the anchor at (3,
    // 2), surface row 2 takes pattern row 0 and its bit 0 lands in column 3. The masks also wrap
    // negative anchors correctly.
    brush_.pattern[row] = std::rotl(pattern[(row - anchor.y) & 7], anchor.x & 7);
  }
  brush_.transparent = transparent;
}

GrColor GrContext::readPoint(int x, int y) const {
  const GrRect point = GrRect::fromSize(x, y, 1, 1).moved(origin_);
  const GrPainter painter = paint(point);
  if (painter.area().empty()) return 0;
  return colors_.toColor(painter.surface().read(point.left, point.top));
}

void GrContext::drawPoint(int x, int y) { fillRect(GrRect::fromSize(x, y, 1, 1)); }

void GrContext::fillRegion(const GrRegion& region) { paint(region.moved(origin_)).fillArea(); }

void GrContext::drawLine(int x1, int y1, int x2, int y2) {
  GrPoint from = origin_ + GrPoint{x1, y1};
  GrPoint to = origin_ + GrPoint{x2, y2};
  // The rows below are counted downwards from `from`, so it has to be the upper end.
  if (to.y < from.y) std::swap(from, to);
  const GrRect box{std::min(from.x, to.x), from.y, std::max(from.x, to.x) + 1, to.y + 1};
  const GrPainter painter = paint(box);
  if (painter.area().empty()) return;
  if (box.width() == 1 || box.height() == 1) return painter.fillArea();

  const int direction = to.x >= from.x ? 1 : -1;
  // One pixel for each step along the longer side. A box of 10 by 4 takes rows 0, 0, 0, 1, 1, 2,
  // 2, 2, 3, 3 and so ends exactly on the last point. The products are 64-bit, as they can outgrow
  // an int on long lines.
  const int64_t length = std::max(box.width(), box.height());
  for (int64_t step = 0; step < length; ++step) {
    painter.plot(from.x + direction * static_cast<int>(step * box.width() / length),
                 from.y + static_cast<int>(step * box.height() / length));
  }
}

// Follows the outline from the top vertex down both ways at once and fills between the two chains
// row by row. The bounding box ends at the largest coordinates, not one past them, so a polygon
// without width or height paints nothing.
void GrContext::fillPolygon(std::span<const GrPoint> points) {
  if (points.size() < 3) return;
  const auto [leftmost, rightmost] = std::ranges::minmax(points, {}, &GrPoint::x);
  const auto [top, bottom] = std::ranges::minmax_element(points, {}, &GrPoint::y);
  const GrPainter painter =
      paint(GrRect{leftmost.x, top->y, rightmost.x, bottom->y}.moved(origin_));
  if (painter.area().empty()) return;

  PolygonChain backward(points, top - points.begin(), points.size() - 1);
  PolygonChain forward(points, top - points.begin(), 1);
  for (int y = top->y; y < bottom->y; ++y) {
    // A loop, since a horizontal edge ends on the row where it starts and is passed over at once.
    // In the rectangle (0, 0), (4, 0), (4, 3), (0, 3) the forward chain skips the top edge this
    // way, and rows 0 to 2 are filled from column 0 to 3.
    while (backward.endsBy(y)) {
      if (backward.endVertex() == forward.endVertex()) return;
      backward.startNextEdge(y);
    }
    while (forward.endsBy(y)) forward.startNextEdge(y);
    // Which chain is on the left depends on the direction in which the points are listed, so both
    // orders are accepted.
    painter.fillRow(origin_.y + y, origin_.x + std::min(backward.x(), forward.x()),
                    origin_.x + std::max(backward.x(), forward.x()));
    backward.nextRow();
    forward.nextRow();
  }
}

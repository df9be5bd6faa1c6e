// The operations of a context that move blocks of pixels to and from images.
#include <algorithm>
#include <optional>
#include <vector>

#include "gui/graphics/blend.h"
#include "gui/graphics/context.h"
#include "gui/graphics/image.h"
#include "gui/graphics/painter.h"

namespace {

// An image laid on a surface so that its point (x, y) meets the corner of a rectangle.
struct Placement {
  // Example: a rectangle with its corner at (100, 50) and size 40x30, a 32x32 image and the point
  // (8, 4) give corner (92, 46). The image then covers columns 92 to 123 and rows 46 to 77, of
  // which area keeps columns 100 to 123 and rows 50 to 77.
  Placement(const GrRect& rect, const GrRect& image, int x, int y)
      : corner(rect.topLeft() - GrPoint{x, y}), area(rect.intersected(image.moved(corner))) {}

  // Must stay declared before area: members are initialized in the order of declaration, and area
  // is computed from corner.
  GrPoint corner;  // of the image, on the surface
  GrRect area;     // what the image covers of the rectangle
};

void copyMasked(const GrPainter& painter, const GrImageDesc& image, const GrBitmap& mask,
                GrPoint corner) {
  GrSurface& surface = painter.surface();
  // The mask is tested at the image's own coordinates and pixel values are written unconverted, so
  // both the sizes and the formats have to match. A mismatch draws nothing and reports nothing.
  if (mask.rect() != image.rect() || image.format() != surface.format()) return;
  if (image.pixels().empty()) return;
  painter.forEachPixel([&](int x, int y) {
    const GrPoint from = GrPoint{x, y} - corner;
    if (mask.test(from.x, from.y)) surface.write(x, y, image.pixelAt(from.x, from.y));
  });
}

// Equal formats copy whole runs of raw pixels; otherwise each pixel goes through GrColor. An image
// without a color model is skipped even when the formats are equal.
void copyFromImage(const GrPainter& painter, const GrImageDesc& image, GrPoint corner) {
  GrSurface& surface = painter.surface();
  const GrColorModel* image_colors = image.colorModel();
  if (image.pixels().empty() || !image_colors) return;
  if (image.format() == surface.format()) {
    return painter.forEachRun([&](int x, int y, int count) {
      // Subtracting corner turns a surface coordinate into one of the image. With corner.x = 92, a
      // run that starts at column 100 reads from image column 8.
      surface.writeRow(x, y, image.run(x - corner.x, y - corner.y, count));
    });
  }
  painter.forEachPixel([&](int x, int y) {
    const GrColor color = image_colors->toColor(image.pixelAt(x - corner.x, y - corner.y));
    surface.write(x, y, painter.colors().toPixel(color));
  });
}

// The mirror of copyFromImage: the painter walks the surface pixels to read, and image.run gives
// the place in the image that receives them.
void copyToImage(const GrPainter& painter, GrImageDesc& image, GrPoint corner) {
  const GrSurface& surface = painter.surface();
  const GrColorModel* image_colors = image.colorModel();
  if (image.pixels().empty() || !image_colors) return;
  if (image.format() == surface.format()) {
    return painter.forEachRun([&](int x, int y, int count) {
      surface.readRow(x, y, image.run(x - corner.x, y - corner.y, count));
    });
  }
  painter.forEachPixel([&](int x, int y) {
    // What a surface shows is opaque, and an image with alpha multiplies by that.
    const GrColor color = painter.colors().toColor(surface.read(x, y)) | grRgb(0, 0, 0, kGrOpaque);
    grStorePixel(image.run(x - corner.x, y - corner.y, 1), image_colors->toPixel(color));
  });
}

// Nothing of an image that is not in the 32-bit format is blended.
GrBlendSource blendSource(const GrRect& rect, const GrImageDesc* image, int sx, int sy) {
  // Without an image the source covers the whole rectangle, so the caller's intersection with
  // place removes nothing.
  if (!image) return {.place = rect};
  if (!(image->flags() & GrImageDesc::kRgb32)) return {};
  // The place is that of the whole image, not yet cut to the rectangle: with rect.left = 20 and sx
  // = 5 it starts at column 15. The callers do the cutting when they choose what to paint.
  return {.pixels = image->pixels(),
          .alpha = image->alpha(),
          .place = image->rect().moved(rect.topLeft() - GrPoint{sx, sy})};
}

}  // namespace

void GrContext::drawMaskedImage(const GrRect& dst, const GrImageDesc& image, const GrBitmap& mask,
                                int sx, int sy) {
  // The rectangle comes in the context's coordinates, and origin_ turns it into surface
  // coordinates. The direct variants take surface coordinates as they are and use paintDirect.
  const Placement placement(dst.moved(origin_), image.rect(), sx, sy);
  copyMasked(paint(placement.area), image, mask, placement.corner);
}

void GrContext::drawMaskedImageDirect(const GrRect& dst, const GrImageDesc& image,
                                      const GrBitmap& mask, int sx, int sy) {
  const Placement placement(dst, image.rect(), sx, sy);
  copyMasked(paintDirect(placement.area), image, mask, placement.corner);
}

void GrContext::drawImage(const GrRect& dst, const GrImageDesc& image, int sx, int sy) {
  if (!image.alpha().empty()) {
    // Passes dst unmoved, because blendImage adds origin_ itself. Both image flags switch
    // something off, hence the negations.
    return blendImage(dst, &image, sx, sy,
                      {.over_destination = !(image.flags() & GrImageDesc::kOverBackground),
                       .dither = !(image.flags() & GrImageDesc::kNoDither)});
  }
  const Placement placement(dst.moved(origin_), image.rect(), sx, sy);
  copyFromImage(paint(placement.area), image, placement.corner);
}

// Unlike drawImage, this does not look at the alpha plane: the pixels replace what is on the
// surface.
void GrContext::drawImageDirect(const GrRect& dst, const GrImageDesc& image, int sx, int sy) {
  const Placement placement(dst, image.rect(), sx, sy);
  copyFromImage(paintDirect(placement.area), image, placement.corner);
}

void GrContext::blendImage(const GrRect& dst, const GrImageDesc* image, int sx, int sy,
                           const GrBlendOptions& options) {
  const GrRect rect = dst.moved(origin_);
  const GrBlendSource source = blendSource(rect, image, sx, sy);
  // Painting is limited to where the image lies, so the blend is not asked for pixels beyond its
  // edges.
  grBlend(paint(rect.intersected(source.place)), source, options);
}

void GrContext::blendImageDirect(const GrRect& dst, const GrImageDesc* image, int sx, int sy,
                                 const GrBlendOptions& options) {
  const GrBlendSource source = blendSource(dst, image, sx, sy);
  grBlend(paintDirect(dst.intersected(source.place)), source, options);
}

void GrContext::blendRegion(const GrRegion& region, uint8_t alpha) {
  // With no image, constant_alpha sets the strength of the blend. The bounds are still in the
  // context's coordinates, and blendImage moves them.
  blendImage(region.bounds(), nullptr, 0, 0,
             {.over_destination = true, .dither = true, .constant_alpha = alpha});
}

void GrContext::readImage(const GrRect& src, GrImageDesc& image, int dx, int dy) const {
  // Here (dx, dy) is the point of the image that receives the top left pixel of src. With a moved
  // src.left of 10 and dx = 3, corner.x is 7, so surface column 10 lands in image column 3.
  const Placement placement(src.moved(origin_), image.rect(), dx, dy);
  copyToImage(paint(placement.area), image, placement.corner);
}

void GrContext::readImageDirect(const GrRect& src, GrImageDesc& image, int dx, int dy) const {
  const Placement placement(src, image.rect(), dx, dy);
  copyToImage(paintDirect(placement.area), image, placement.corner);
}

void GrContext::copyFromContext(const GrRect& dst, const GrContext& source, int sx, int sy) {
  const GrRect rect = dst.moved(origin_);
  const GrPainter painter = paint(rect);
  painter.forEachPixel([&](int x, int y) {
    // The offset within rect is added to (sx, sy), so the first pixel of dst takes the source's
    // point (sx, sy). Going through GrColor lets the two contexts differ in pixel format.
    const GrColor color = source.readPoint(sx + x - rect.left, sy + y - rect.top);
    painter.surface().write(x, y, colors_.toPixel(color));
  });
}

void GrContext::copyArea(const GrRegion& source, GrPoint by) {
  GrRegion from = source.moved(origin_);
  // The source is cut before it is moved, so a destination pixel whose source lies outside the
  // clip or the surface is left as it was. The moved region is then cut to the clip again.
  from.intersect(clip_);
  from.intersectRect(surface().rect());
  GrRegion to = from.moved(by);
  to.intersect(clip_);
  if (to.empty()) return;
  // The bracket spans the pixels read as well as those written, and lasts until the method
  // returns. The painter below is therefore told not to hide the pointer itself.
  std::optional<GrScreenDraw> bracket;
  if (onScreen()) {
    GrRegion touched = from;
    touched.unite(to);
    bracket.emplace(touched);
  }
  const GrPainter painter(surface(), colors_, brush_, std::move(to), /*hide_pointer=*/false);
  // Each run is written only after every run that reads from it: rows against the direction of
  // the move, and runs of one row likewise.
  std::vector<GrRect> runs;
  // The runs are collected first because the order in which they are copied matters, and
  // forEachRun takes no order.
  painter.forEachRun([&](int x, int y, int count) { runs.push_back({x, y, x + count, y + 1}); });
  // For a move down by 1, row 11 is read from row 10 before row 10 is overwritten from row 9. For
  // a sideways move to the right, the rightmost run of a row goes first for the same reason.
  std::ranges::sort(runs, [&](const GrRect& a, const GrRect& b) {
    if (a.top != b.top) return by.y > 0 ? a.top > b.top : a.top < b.top;
    return by.x > 0 ? a.left > b.left : a.left < b.left;
  });
  GrSurface& pixels = painter.surface();
  std::vector<uint8_t> row;
  for (const GrRect& run : runs) {
    row.resize(static_cast<size_t>(run.width()) * pixels.format().bytes_per_pixel);
    // The whole run is read into the buffer before any of it is written, so a run may overlap its
    // own source.
    pixels.readRow(run.left - by.x, run.top - by.y, row);
    pixels.writeRow(run.left, run.top, row);
  }
}

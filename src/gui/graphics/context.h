// The drawing context: everything drawn on the screen or into an image goes through one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "gui/graphics/brush.h"
#include "gui/graphics/color.h"
#include "gui/graphics/region.h"

class GrBitmap;
class GrFont;
class GrImageDesc;
class GrPainter;
class GrSurface;

struct GrBlendOptions {
  bool over_destination = false;          // else over the background colour
  bool dither = false;                    // has no effect on 24- and 32-bit surfaces
  std::optional<uint8_t> constant_alpha;  // else the image's alpha plane
};

// Angles count counter-clockwise from three o'clock, in 1/64 degree.
inline constexpr int kGrFullCircle = 360 * 64;

// Coordinates are relative to the origin, and nothing is drawn outside the clip. A new context
// paints solid black on white. One thread uses a context at a time.
class GrContext {
 public:
  GrContext(const GrContext&) = delete;
  GrContext& operator=(const GrContext&) = delete;
  virtual ~GrContext() = default;

  // The clip never exceeds the limit: the image, or the visible part of the window.
  void setClipRegion(const GrRegion& region);
  GrRegion getClipRegion() const { return clip_.moved(-origin_); }
  void subtractClipRect(const GrRect& rect) { clip_.subtractRect(rect.moved(origin_)); }
  void subtractClipRegion(const GrRegion& region) { clip_.subtract(region.moved(origin_)); }
  void resetClip() { clip_ = limit_; }
  GrRect getClipBox() const { return clip_.bounds().moved(-origin_); }

  // Relative to the base: the corner of the window or image.
  void setOrigin(int x, int y) { origin_ = base_ + GrPoint{x, y}; }
  GrPoint getOrigin() const { return origin_ - base_; }

  void setBackground(GrColor color) { brush_.background = colors_.toPixel(color); }
  void setForeground(GrColor color) { brush_.foreground = colors_.toPixel(color); }
  // The pattern starts at (dx, dy), which image contexts take without the origin. It stays
  // anchored there when the origin moves.
  void setPattern(const GrPattern& pattern, int dx, int dy, bool transparent);
  void setFunction(int function) { brush_.function = function; }
  int getFunction() const { return brush_.function; }

  // 0 outside the clip.
  GrColor readPoint(int x, int y) const;

  // Shapes, painted with the brush.
  void drawPoint(int x, int y);
  void fillRegion(const GrRegion& region);
  void fillRect(const GrRect& rect) { fillRegion(GrRegion(rect)); }
  // Includes both ends.
  void drawLine(int x1, int y1, int x2, int y2);
  // The outline is width + 1 by height + 1 pixels; the sector lies one pixel inside it.
  void drawArc(int x, int y, int width, int height, int start, int extent);
  void fillArc(int x, int y, int width, int height, int start, int extent);
  // For convex polygons. The right and bottom edges are left out.
  void fillPolygon(std::span<const GrPoint> points);

  // `y` is the baseline. Unless `transparent`, the line's background is filled too.
  void drawText8(int x, int y, std::string_view text, const GrFont& font, bool transparent);
  void drawText16(int x, int y, std::u16string_view text, const GrFont& font, bool transparent);
  // Set bits in the foreground, clear bits in the background.
  void drawBitmap(int x, int y, const GrBitmap& bitmap);
  // Set bits with the brush.
  void stencilBitmap(int x, int y, const GrBitmap& bitmap);

  // In the image operations the rectangle's corner corresponds to (sx, sy) or (dx, dy) of the
  // image, and whatever lies outside the image is left out.

  // Needs an image in the context's own format and a mask of the same size.
  void drawMaskedImage(const GrRect& dst, const GrImageDesc& image, const GrBitmap& mask, int sx,
                       int sy);
  void drawImage(const GrRect& dst, const GrImageDesc& image, int sx, int sy);
  // Blends a 32-bit image, or the foreground when there is none.
  void blendImage(const GrRect& dst, const GrImageDesc* image, int sx, int sy,
                  const GrBlendOptions& options);
  // Blends the foreground over the region's bounding box.
  void blendRegion(const GrRegion& region, uint8_t alpha);
  void readImage(const GrRect& src, GrImageDesc& image, int dx, int dy) const;
  void copyFromContext(const GrRect& dst, const GrContext& source, int sx, int sy);
  // Moves the pixels of `source` by `by` within the context's own surface, reading and writing
  // only what lies in the clip. Source and destination may overlap.
  void copyArea(const GrRegion& source, GrPoint by);

  // For the pointer: surface coordinates, no clip, and the pointer is not moved out of the way.
  void drawMaskedImageDirect(const GrRect& dst, const GrImageDesc& image, const GrBitmap& mask,
                             int sx, int sy);
  void drawImageDirect(const GrRect& dst, const GrImageDesc& image, int sx, int sy);
  void blendImageDirect(const GrRect& dst, const GrImageDesc* image, int sx, int sy,
                        const GrBlendOptions& options);
  void readImageDirect(const GrRect& src, GrImageDesc& image, int dx, int dy) const;

 protected:
  GrContext(const GrColorModel& colors, GrPixelFormat format, GrRegion limit, GrPoint base);

  virtual GrSurface& surface() const = 0;
  virtual bool onScreen() const = 0;

  const GrColorModel& colors_;
  GrRegion limit_;  // surface coordinates, like the clip
  GrRegion clip_;
  GrPoint base_;
  GrPoint origin_;

 private:
  // For one operation that touches at most `area`, in surface coordinates.
  GrPainter paint(GrRegion area) const;
  GrPainter paint(const GrRect& area) const;
  GrPainter paintDirect(const GrRect& area) const;

  GrBrush brush_;
};

// A context on the screen that may draw within `limit` and has its (0, 0) at `base`.
std::unique_ptr<GrContext> grCreateWindowContext(GrRegion limit, GrPoint base);

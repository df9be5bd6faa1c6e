/*
 * Keeps pixel buffers in ordinary memory. An image's flags decide its pixel format, which buffers
 * it gets and which colour model interprets them. Loading or reading a whole image goes through a
 * temporary drawing context made for that one call.
 */
#include "gui/graphics/image.h"

#include <algorithm>

#include "gui/graphics/image_context.h"
#include "gui/graphics/screen.h"

namespace {

constexpr GrPixelFormat kRgb32Format{.depth = 32, .bytes_per_pixel = 4};

}  // namespace

// flags_ must be initialised before format_, which tests the kRgb32 bit that kAlpha brings with
// it.
GrImageDesc::GrImageDesc(int width, int height, uint32_t flags)
    : width_(width),
      height_(height),
      flags_(flags & kAlpha ? flags | kRgb32 : flags),
      format_(flags_ & kRgb32 ? kRgb32Format : grScreenSurface().format()) {
  if (rect().empty()) return;
  const size_t count = static_cast<size_t>(width) * height;
  if (flags_ & kAlpha) alpha_.resize(count);
  // kAlphaOnly counts only together with an alpha plane; without one the pixels are allocated all
  // the same.
  if (alpha_.empty() || !(flags_ & kAlphaOnly)) pixels_.resize(count * format_.bytes_per_pixel);
}

const GrColorModel* GrImageDesc::colorModel() const {
  if (flags_ & kRgb32) return flags_ & kLoaded ? &GrColorsRGBA : &GrColorsRGB;
  return grColorModelOfDepth(format_.depth);
}

void GrImageDesc::setFlags(uint32_t flags) {
  constexpr uint32_t kChangeable = kNoDither | kOverBackground;
  flags_ = (flags_ & ~kChangeable) | (flags & kChangeable);
}

size_t GrImageDesc::offsetOf(int x, int y) const {
  // Widened before the multiplication, so that the offset into a large image does not overflow an
  // int.
  return (static_cast<size_t>(y) * width_ + x) * format_.bytes_per_pixel;
}

std::span<uint8_t> GrImageDesc::run(int x, int y, int count) {
  return pixels().subspan(offsetOf(x, y), count * format_.bytes_per_pixel);
}

std::span<const uint8_t> GrImageDesc::run(int x, int y, int count) const {
  return pixels().subspan(offsetOf(x, y), count * format_.bytes_per_pixel);
}

GrPixel GrImageDesc::pixelAt(int x, int y) const { return grLoadPixel(run(x, y, 1)); }

void grLoadImagePixels(GrImageDesc& image, std::span<const uint8_t> source, int step) {
  // Must come before the context is made: colorModel() then picks GrColorsRGBA for a kRgb32 image.
  image.flags_ |= GrImageDesc::kLoaded;
  if (const auto context = grContextForImage(image)) context->setPixelsFromRGB(source, step);
}

void grReadImagePixels(GrImageDesc& image, std::span<uint8_t> target, int step) {
  if (const auto context = grContextForImage(image)) context->getPixelsAsRGB(target, step);
}

GrBitmap::GrBitmap(int width, int height) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  // A 10 x 3 bitmap takes 2 bytes a row, 6 in all.
  bits_.resize(static_cast<size_t>(stride()) * height);
}

void GrBitmap::setBits(std::span<const uint8_t> source) {
  std::ranges::copy(source.first(bits_.size()), bits_.begin());
}

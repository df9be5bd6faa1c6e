// Pixels off the screen: images in the screen's format or with alpha, and 1-bit masks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/graphics/color.h"
#include "gui/graphics/geometry.h"

// An image keeps the format of the mode it was made in. A size of 0 or less gives no buffers.
class GrImageDesc {
 public:
  // Other bits are stored and mean nothing here.
  enum Flags : uint32_t {
    kNoDither = 0x4,
    kAlpha = 0x8,            // has an alpha plane; implies kRgb32
    kOverBackground = 0x10,  // blended over the background colour, not over what is there
    kAlphaOnly = 0x20,       // with kAlpha: no pixels; it is drawn in the foreground colour
    kRgb32 = 0x10000,        // pixels are colour values, whatever the screen's format
    kLoaded = 0x20000,       // filled by grLoadImagePixels; kRgb32 pixels are premultiplied
  };

  // Pixels and alpha start as zero.
  GrImageDesc(int width, int height, uint32_t flags = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  GrRect rect() const { return {0, 0, width_, height_}; }
  GrPixelFormat format() const { return format_; }
  // Null for an image that was made while there was no screen to take the format from.
  const GrColorModel* colorModel() const;

  uint32_t flags() const { return flags_; }
  // Takes over kNoDither and kOverBackground; the other flags are fixed.
  void setFlags(uint32_t flags);

  // Rows from the top, without padding; empty when the image has none.
  std::span<uint8_t> pixels() { return pixels_; }
  std::span<const uint8_t> pixels() const { return pixels_; }
  std::span<uint8_t> alpha() { return alpha_; }
  std::span<const uint8_t> alpha() const { return alpha_; }

  // The bytes of `count` pixels from (x, y) on.
  std::span<uint8_t> run(int x, int y, int count);
  std::span<const uint8_t> run(int x, int y, int count) const;
  GrPixel pixelAt(int x, int y) const;

 private:
  friend void grLoadImagePixels(GrImageDesc&, std::span<const uint8_t>, int);

  size_t offsetOf(int x, int y) const;

  int width_;
  int height_;
  uint32_t flags_;
  GrPixelFormat format_;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> alpha_;
};

// `source` and `target` hold an entry for each pixel, row by row: red, green, blue and, when `step`
// is 4 rather than 3, alpha.
void grLoadImagePixels(GrImageDesc& image, std::span<const uint8_t> source, int step);
void grReadImagePixels(GrImageDesc& image, std::span<uint8_t> target, int step);

// Rows of whole bytes, the least significant bit leftmost. A size of 0 or less gives 0 x 0.
class GrBitmap {
 public:
  // All bits start clear.
  GrBitmap(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  GrRect rect() const { return {0, 0, width_, height_}; }
  int stride() const { return (width_ + 7) / 8; }

  std::span<uint8_t> bits() { return bits_; }
  std::span<const uint8_t> bits() const { return bits_; }
  // `source` holds at least stride() x height() bytes.
  void setBits(std::span<const uint8_t> source);
  bool test(int x, int y) const { return bits_[y * stride() + x / 8] >> (x & 7) & 1; }
  void set(int x, int y) { bits_[y * stride() + x / 8] |= 1 << (x & 7); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> bits_;
};

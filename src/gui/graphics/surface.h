// Where the pixels of the screen or of an image lie, and how runs of them are read and written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/graphics/color.h"
#include "gui/graphics/geometry.h"

// A pixel in memory is as many bytes as its format says, the low one first.
inline GrPixel grLoadPixel(std::span<const uint8_t> bytes) {
  GrPixel pixel = 0;
  for (size_t i = 0; i < bytes.size(); ++i) pixel |= GrPixel{bytes[i]} << 8 * i;
  return pixel;
}

inline void grStorePixel(std::span<uint8_t> bytes, GrPixel pixel) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pixel >> 8 * i & 0xFF;
}

// Knows nothing of clips: every run must lie inside rect().
class GrSurface {
 public:
  using ColorError = std::array<int, 3>;  // red, green, blue

  GrSurface(int width, int height, GrPixelFormat format)
      : rect_{0, 0, width, height}, format_(format) {}
  virtual ~GrSurface() = default;

  const GrRect& rect() const { return rect_; }
  GrPixelFormat format() const { return format_; }
  // Has so few colours that blending and loading diffuse the error.
  bool dithers() const { return format_.bytes_per_pixel <= 2; }
  // Scratch space for that, a term for each column.
  std::vector<ColorError>& errorBuffer() { return error_buffer_; }

  virtual GrPixel read(int x, int y) const = 0;
  virtual void fill(int x, int y, int count, GrPixel pixel) = 0;
  virtual void invert(int x, int y, int count) = 0;
  // `pixels` are laid out as in an image of this format.
  virtual void readRow(int x, int y, std::span<uint8_t> pixels) const = 0;
  virtual void writeRow(int x, int y, std::span<const uint8_t> pixels) = 0;

  void write(int x, int y, GrPixel pixel) { fill(x, y, 1, pixel); }

 private:
  GrRect rect_;
  GrPixelFormat format_;
  std::vector<ColorError> error_buffer_;
};

// A surface of whole bytes a pixel over `memory`, whose rows start `pitch` bytes apart.
std::unique_ptr<GrSurface> grCreatePackedSurface(std::span<uint8_t> memory, int width, int height,
                                                 int pitch, GrPixelFormat format);

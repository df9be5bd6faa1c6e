// Colour values, and the colour models that turn them into the pixels of a surface and back.
#pragma once

#include <cstdint>

// Red in bits 0-7, green in 8-15, blue in 16-23, alpha in 24-31.
using GrColor = uint32_t;
// What a surface stores for one point, in its own format.
using GrPixel = uint32_t;

constexpr GrColor grRgb(unsigned red, unsigned green, unsigned blue, unsigned alpha = 0) {
  return red | green << 8 | blue << 16 | alpha << 24;
}
constexpr uint8_t grRed(GrColor color) { return color & 0xFF; }
constexpr uint8_t grGreen(GrColor color) { return color >> 8 & 0xFF; }
constexpr uint8_t grBlue(GrColor color) { return color >> 16 & 0xFF; }
constexpr uint8_t grAlpha(GrColor color) { return color >> 24; }

inline constexpr GrColor kGrBlack = grRgb(0, 0, 0);
inline constexpr GrColor kGrWhite = grRgb(255, 255, 255);
inline constexpr uint8_t kGrOpaque = 255;

// Pixels of the same format can be copied byte for byte.
struct GrPixelFormat {
  int depth = 0;  // 4 (an index a byte in images), 8, 15, 16, 24, or 32 for plain colour values
  int bytes_per_pixel = 0;

  friend constexpr bool operator==(GrPixelFormat, GrPixelFormat) = default;
};

struct GrColorModel {
  GrPixel (*toPixel)(GrColor);
  GrColor (*toColor)(GrPixel);
};

extern const GrColorModel GrColors4;     // the 16 EGA colours
extern const GrColorModel GrColors8;     // a 6 x 6 x 6 cube in the middle of the palette
extern const GrColorModel GrColors15;    // 5-5-5
extern const GrColorModel GrColors16;    // 5-6-5
extern const GrColorModel GrColors24;    // 8-8-8, blue in the low byte
extern const GrColorModel GrColorsRGB;   // colour values as they are
extern const GrColorModel GrColorsRGBA;  // colour values multiplied by their alpha

// The model of a screen depth; null for any other depth.
const GrColorModel* grColorModelOfDepth(int depth);

// Red, green and blue multiplied by `alpha` / 256; the alpha byte becomes 0.
constexpr GrColor grScaleColor(GrColor color, unsigned alpha) {
  return grRgb(grRed(color) * alpha >> 8, grGreen(color) * alpha >> 8, grBlue(color) * alpha >> 8);
}

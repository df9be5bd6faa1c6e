/*
 * Converts colour values to the pixels of each surface format and back, with one pair of stateless
 * functions for each format, joined in the models at the end. The 4-bit format looks colours up in
 * a table built at compile time; the others calculate. Up to 16 bits a colour may come back
 * changed, and the models chosen by screen depth drop alpha altogether.
 */
#include "gui/graphics/color.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<GrColor, 16> kEgaPalette = {
    grRgb(0, 0, 0),     grRgb(0, 0, 170),    grRgb(0, 170, 0),    grRgb(0, 170, 170),
    grRgb(170, 0, 0),   grRgb(170, 0, 170),  grRgb(170, 85, 0),   grRgb(170, 170, 170),
    grRgb(85, 85, 85),  grRgb(85, 85, 255),  grRgb(85, 255, 85),  grRgb(85, 255, 255),
    grRgb(255, 85, 85), grRgb(255, 85, 255), grRgb(255, 255, 85), grRgb(255, 255, 255)};

// Compares squared distances, which order the colours as the distances themselves would. On a tie
// the lower index wins, because min_element keeps the first minimum.
constexpr uint8_t grNearestEgaColor(GrColor color) {
  const auto distance = [color](GrColor other) {
    const int red = grRed(color) - grRed(other);
    const int green = grGreen(color) - grGreen(other);
    const int blue = grBlue(color) - grBlue(other);
    return red * red + green * green + blue * blue;
  };
  return std::ranges::min_element(kEgaPalette, {}, distance) - kEgaPalette.begin();
}

// Indexed by the top three bits of blue, green and red.
constexpr std::array<uint8_t, 512> grBuildColorMatchTable() {
  std::array<uint8_t, 512> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    // An entry is matched by the lowest colour of its cell, so components run from 0 to 224 in
    // steps of 32. The palette's own levels 0, 85, 170 and 255 become 0, 64, 160 and 224, each
    // still nearest to its origin, so all 16 colours map to themselves.
    table[i] = grNearestEgaColor(grRgb((i & 7) << 5, (i >> 3 & 7) << 5, (i >> 6) << 5));
  }
  return table;
}
constexpr auto kColorMatchTable = grBuildColorMatchTable();

GrPixel toEgaPixel(GrColor color) {
  return kColorMatchTable[(grBlue(color) >> 5) << 6 | (grGreen(color) >> 5) << 3 |
                          grRed(color) >> 5];
}
GrColor fromEgaPixel(GrPixel pixel) { return kEgaPalette[pixel % kEgaPalette.size()]; }

// The cube lies in the very middle of the palette, so that inverting a pixel gives the
// complementary colour. Below it all is black, above it white.
constexpr unsigned kCubeSide = 6;
constexpr unsigned kCubeStep = 51;
// Leaves 20 entries on either side of the 216. Red is pixel 25; inverted it is 230, or index 210
// in the cube, which is cyan.
constexpr unsigned kCubeFirst = 20;
constexpr unsigned kCubeLast = kCubeFirst + kCubeSide * kCubeSide * kCubeSide - 1;

GrPixel toCubePixel(GrColor color) {
  // Rounds to the nearest of the six levels: 100 gives 125 / 51 = 2, which reads back as 102.
  const auto level = [](unsigned component) { return (component + kCubeStep / 2) / kCubeStep; };
  return kCubeFirst + level(grRed(color)) +
         kCubeSide * (level(grGreen(color)) + kCubeSide * level(grBlue(color)));
}
GrColor fromCubePixel(GrPixel pixel) {
  const unsigned index = std::clamp(pixel, kCubeFirst, kCubeLast) - kCubeFirst;
  return grRgb(index % kCubeSide * kCubeStep, index / kCubeSide % kCubeSide * kCubeStep,
               index / (kCubeSide * kCubeSide) * kCubeStep);
}

// Five bits of red, `kGreenBits` of green and five of blue, from the top down.
template <int kGreenBits>
GrPixel toHighColorPixel(GrColor color) {
  return (grRed(color) >> 3) << (kGreenBits + 5) | (grGreen(color) >> (8 - kGreenBits)) << 5 |
         grBlue(color) >> 3;
}
template <int kGreenBits>
GrColor fromHighColorPixel(GrPixel pixel) {
  // The bits lost on the way in come back as zeros, so 5-6-5 white reads as (248, 252, 248).
  constexpr unsigned kGreenMask = (1 << kGreenBits) - 1;
  return grRgb((pixel >> (kGreenBits + 5) & 31) << 3, (pixel >> 5 & kGreenMask) << (8 - kGreenBits),
               (pixel & 31) << 3);
}

// Its own inverse, so it serves both directions of the 24-bit model.
uint32_t swapRedAndBlue(uint32_t value) {
  return grRgb(grBlue(value), grGreen(value), grRed(value));
}

uint32_t unchanged(uint32_t value) { return value; }

GrPixel premultiply(GrColor color) {
  // Scaling clears the alpha byte, so it is put back afterwards. As the division is by 256, an
  // opaque 255 is stored as 254.
  return grScaleColor(color, grAlpha(color)) | grRgb(0, 0, 0, grAlpha(color));
}
GrColor unpremultiply(GrPixel pixel) {
  const unsigned alpha = grAlpha(pixel);
  if (alpha == 0) return 0;
  // The limit matters for components larger than their alpha: 200 with alpha 100 would give 512
  // and spill into the next colour's bits.
  const auto divide = [alpha](unsigned stored) { return std::min((stored << 8) / alpha, 255u); };
  return grRgb(divide(grRed(pixel)), divide(grGreen(pixel)), divide(grBlue(pixel)), alpha);
}

}  // namespace

// Constant initialisation makes the models usable from the constructors of other static objects.
constinit const GrColorModel GrColors4{toEgaPixel, fromEgaPixel};
constinit const GrColorModel GrColors8{toCubePixel, fromCubePixel};
constinit const GrColorModel GrColors15{toHighColorPixel<5>, fromHighColorPixel<5>};
constinit const GrColorModel GrColors16{toHighColorPixel<6>, fromHighColorPixel<6>};
constinit const GrColorModel GrColors24{swapRedAndBlue, swapRedAndBlue};
constinit const GrColorModel GrColorsRGB{unchanged, unchanged};
constinit const GrColorModel GrColorsRGBA{premultiply, unpremultiply};

const GrColorModel* grColorModelOfDepth(int depth) {
  switch (depth) {
    case 4:
      return &GrColors4;
    case 8:
      return &GrColors8;
    case 15:
      return &GrColors15;
    case 16:
      return &GrColors16;
    case 24:
      return &GrColors24;
    default:
      return nullptr;
  }
}

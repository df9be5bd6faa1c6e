// What shapes are painted with: a pattern of two pixels, or inversion.
#pragma once

#include <array>
#include <cstdint>

#include "gui/graphics/color.h"

// Eight rows of eight bits, the least significant one leftmost.
using GrPattern = std::array<uint8_t, 8>;
inline constexpr GrPattern kGrSolidPattern = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The raster function that paints. Every other one inverts the pixels that it would paint.
inline constexpr int kGrFunctionCopy = 4;

struct GrBrush {
  GrPattern pattern = kGrSolidPattern;  // aligned to the surface
  bool transparent = false;             // clear bits of the pattern leave the pixel alone
  GrPixel foreground = 0;
  GrPixel background = 0;
  int function = kGrFunctionCopy;
};

// Alpha blending, and the error diffusion that keeps gradients smooth on surfaces of few colours.
#pragma once

#include <cstdint>
#include <span>

#include "gui/graphics/context.h"
#include "gui/graphics/surface.h"

// Chooses the pixels of one operation, passing half of each one's error to the right and down.
class GrErrorDiffusion {
 public:
  GrErrorDiffusion(GrSurface& surface, const GrColorModel& colors);

  void startRow() { running_ = {}; }
  GrPixel pixelFor(int x, GrColor color);

 private:
  const GrColorModel& colors_;
  std::vector<GrSurface::ColorError>& columns_;
  GrSurface::ColorError running_{};
};

// Either plane may be missing: without pixels the foreground is blended, and without alpha the
// source is opaque unless the options give a constant.
struct GrBlendSource {
  std::span<const uint8_t> pixels;  // colour values, premultiplied by `alpha`
  std::span<const uint8_t> alpha;
  GrRect place;  // of the whole source on the surface; holds the painter's area
};

void grBlend(const GrPainter& painter, const GrBlendSource& source, const GrBlendOptions& options);

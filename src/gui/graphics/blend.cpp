#include "gui/graphics/blend.h"

#include <algorithm>
#include <optional>

#include "gui/graphics/painter.h"

namespace {

// `source` is already weighted by `alpha`. The result keeps the alpha byte of `destination`, by
// which an image with alpha would multiply it.
GrColor over(GrColor source, GrColor destination, uint8_t alpha) {
  const GrColor rest = grScaleColor(destination, kGrOpaque - alpha);
  const auto sum = [](int a, int b) { return std::min(a + b, 255); };
  return grRgb(sum(grRed(source), grRed(rest)), sum(grGreen(source), grGreen(rest)),
               sum(grBlue(source), grBlue(rest)), grAlpha(destination));
}

class Blender {
 public:
  Blender(const GrPainter& painter, const GrBlendSource& source, const GrBlendOptions& options)
      : surface_(painter.surface()),
        colors_(painter.colors()),
        brush_(painter.brush()),
        source_(source),
        options_(options) {
    if (options.dither && surface_.dithers()) diffusion_.emplace(surface_, colors_);
  }

  void blendRun(int left, int y, int count) {
    if (diffusion_) diffusion_->startRow();
    for (int x = left; x < left + count; ++x) blendPixel(x, y);
  }

 private:
  void blendPixel(int x, int y) {
    const size_t index = static_cast<size_t>(y - source_.place.top) * source_.place.width() +
                         (x - source_.place.left);
    const uint8_t alpha =
        options_.constant_alpha.value_or(source_.alpha.empty() ? kGrOpaque : source_.alpha[index]);
    if (alpha == 0) {
      if (!options_.over_destination) surface_.write(x, y, brush_.background);
      return;
    }
    GrColor color = sourceColor(index);
    if (alpha != kGrOpaque) {
      if (options_.constant_alpha || source_.pixels.empty()) color = grScaleColor(color, alpha);
      const GrPixel below = options_.over_destination ? surface_.read(x, y) : brush_.background;
      color = over(color, colors_.toColor(below), alpha);
    }
    surface_.write(x, y, diffusion_ ? diffusion_->pixelFor(x, color) : colors_.toPixel(color));
  }

  GrColor sourceColor(size_t index) const {
    if (source_.pixels.empty()) return colors_.toColor(brush_.foreground);
    return grLoadPixel(source_.pixels.subspan(index * sizeof(GrColor), sizeof(GrColor)));
  }

  GrSurface& surface_;
  const GrColorModel& colors_;
  const GrBrush& brush_;
  const GrBlendSource& source_;
  const GrBlendOptions& options_;
  std::optional<GrErrorDiffusion> diffusion_;
};

}  // namespace

GrErrorDiffusion::GrErrorDiffusion(GrSurface& surface, const GrColorModel& colors)
    : colors_(colors), columns_(surface.errorBuffer()) {
  columns_.assign(surface.rect().width(), {});
}

GrPixel GrErrorDiffusion::pixelFor(int x, GrColor color) {
  GrSurface::ColorError wanted{grRed(color), grGreen(color), grBlue(color)};
  for (size_t i = 0; i < wanted.size(); ++i) {
    wanted[i] = std::clamp(wanted[i] + columns_[x][i] + running_[i], 0, 255);
  }
  const GrPixel pixel = colors_.toPixel(grRgb(wanted[0], wanted[1], wanted[2]));
  const GrColor shown = colors_.toColor(pixel);
  running_ = {(wanted[0] - grRed(shown)) / 2, (wanted[1] - grGreen(shown)) / 2,
              (wanted[2] - grBlue(shown)) / 2};
  columns_[x] = running_;
  return pixel;
}

void grBlend(const GrPainter& painter, const GrBlendSource& source, const GrBlendOptions& options) {
  if (painter.area().empty()) return;
  Blender blender(painter, source, options);
  painter.forEachRun([&](int x, int y, int count) { blender.blendRun(x, y, count); });
}

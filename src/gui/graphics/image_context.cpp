/*
 * Converts between arrays of red, green, blue and alpha bytes and an image's own pixel format. The
 * context draws through a surface laid over the image's pixel buffer, so what it writes is in the
 * image at once. Loading either dithers or converts each pixel by itself, depending on the surface
 * and the image's flags.
 */
#include "gui/graphics/image_context.h"

#include "gui/graphics/blend.h"
#include "gui/graphics/image.h"

namespace {

constexpr int kRgbBytes = 3;
constexpr int kRgbaBytes = 4;

std::unique_ptr<GrSurface> surfaceOf(GrImageDesc& image) {
  // An image without pixels gets a 0 x 0 surface, so the loops over entries visit nothing; its
  // alpha plane can still be loaded.
  const GrRect size = image.pixels().empty() ? GrRect{} : image.rect();
  return grCreatePackedSurface(image.pixels(), size.width(), size.height(),
                               size.width() * image.format().bytes_per_pixel, image.format());
}

// An entry without an alpha byte is opaque.
GrColor colorOfEntry(std::span<const uint8_t> source, size_t index, int step) {
  const uint8_t alpha = step >= kRgbaBytes ? source[index * step + kRgbBytes] : kGrOpaque;
  return grLoadPixel(source.subspan(index * step, kRgbBytes)) | grRgb(0, 0, 0, alpha);
}

// Calls `visit(x, y, index)` for each pixel in row order.
template <typename Visit>
void forEachEntry(const GrSurface& surface, Visit visit) {
  // The index runs on from row to row, so the arrays must have no padding between rows.
  size_t index = 0;
  for (int y = 0; y < surface.rect().height(); ++y) {
    for (int x = 0; x < surface.rect().width(); ++x) visit(x, y, index++);
  }
}

}  // namespace

GrContextI::GrContextI(GrImageDesc& image, const GrColorModel& colors)
    : GrContext(colors, image.format(), GrRegion(image.rect()), {}),
      image_(image),
      surface_(surfaceOf(image)) {}

GrContextI::~GrContextI() = default;

void GrContextI::setPixelsFromRGB(std::span<const uint8_t> source, int step) {
  const std::span<uint8_t> alpha = image_.alpha();
  if (surface_->dithers() && !(image_.flags() & GrImageDesc::kNoDither)) {
    return ditherPixelsFromRGB(source, alpha, step);
  }
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = grAlpha(colorOfEntry(source, i, step));
  // Without an alpha plane the pixels are made opaque: an entry's alpha of 128 becomes 255 by the
  // OR. With one, the entry's alpha goes into the conversion unchanged.
  const GrColor forced_alpha = alpha.empty() ? grRgb(0, 0, 0, kGrOpaque) : 0;
  forEachEntry(*surface_, [&](int x, int y, size_t index) {
    surface_->write(x, y, colors_.toPixel(colorOfEntry(source, index, step) | forced_alpha));
  });
}

void GrContextI::ditherPixelsFromRGB(std::span<const uint8_t> source, std::span<const uint8_t> mask,
                                     int step) {
  if (!surface_->dithers()) return;
  GrErrorDiffusion diffusion(*surface_, colors_);
  forEachEntry(*surface_, [&](int x, int y, size_t index) {
    // Stands before the mask test, so that a row is started even when its first pixel is skipped.
    if (x == 0) diffusion.startRow();
    if (!mask.empty() && mask[index] != kGrOpaque) return;
    surface_->write(x, y, diffusion.pixelFor(x, colorOfEntry(source, index, step)));
  });
}

void GrContextI::getPixelsAsRGB(std::span<uint8_t> target, int step) const {
  forEachEntry(*surface_, [&](int x, int y, size_t index) {
    // With a step of 3 no alpha is stored; with one above 4 the bytes after the fourth keep their
    // values.
    grStorePixel(target.subspan(index * step, std::min(step, kRgbaBytes)),
                 colors_.toColor(surface_->read(x, y)));
  });
}

std::unique_ptr<GrContextI> grContextForImage(GrImageDesc& image) {
  const GrColorModel* colors = image.colorModel();
  return colors ? std::make_unique<GrContextI>(image, *colors) : nullptr;
}

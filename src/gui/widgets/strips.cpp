#include "gui/widgets/strips.h"

#include "gui/toolkit/themed_drawing.h"

namespace {

UiRectangle frameOf(const UiImage& image, const UiStrip& strip, int frame) {
  const int height = image.getHeight() / strip.frames;
  return {0, frame * height, image.getWidth(), height};
}

}  // namespace

UiImage& UiStripPainter::imageOf(const UiDC& dc, const UiStrip& strip) {
  static constinit std::weak_ptr<Images> shared;
  if (!images_) images_ = shared.lock();
  if (!images_) shared = images_ = std::make_shared<Images>();

  std::unique_ptr<UiImage>& image = (*images_)[strip.png.data()];
  if (!image) {
    image = std::make_unique<UiPNGImage>(dc.getApp(), strip.png, IMAGE_ALPHA | IMAGE_OPAQUE);
    image->create();
  }
  return *image;
}

void UiStripPainter::stretch(UiDC& dc, const UiRectangle& target, const UiStrip& strip, int frame,
                             uint32_t mode) {
  UiImage& image = imageOf(dc, strip);
  uiDrawThemedFrame(dc, target, &image, frameOf(image, strip, frame), mode);
}

void UiStripPainter::center(UiDC& dc, const UiRectangle& target, const UiStrip& strip, int frame) {
  const UiImage& image = imageOf(dc, strip);
  const UiRectangle source = frameOf(image, strip, frame);
  const UiRectangle place{target.x + (target.w - source.w) / 2,
                          target.y + (target.h - source.h) / 2, source.w, source.h};
  dc.drawImageBlended(place, &image, source.x, source.y, {.over_destination = true});
}

// The drawing context of an image.
#pragma once

#include <memory>
#include <span>

#include "gui/graphics/context.h"

// The image must outlive the context and stay where it is.
class GrContextI final : public GrContext {
 public:
  GrContextI(GrImageDesc& image, const GrColorModel& colors);
  ~GrContextI() override;

  // The arrays hold an entry of `step` bytes for each pixel: red, green, blue and perhaps alpha.
  void setPixelsFromRGB(std::span<const uint8_t> source, int step);
  // For 8- and 16-bit images. With a `mask`, loads only the pixels whose byte in it is 255.
  void ditherPixelsFromRGB(std::span<const uint8_t> source, std::span<const uint8_t> mask,
                           int step);
  void getPixelsAsRGB(std::span<uint8_t> target, int step) const;

  // Together these let a window paint a part of itself into the image.
  void setBase(int x, int y) { origin_ = base_ = {x, y}; }
  void setLimitRegion(const GrRegion& region) { clip_ = limit_ = region.moved(base_); }

 private:
  GrSurface& surface() const override { return *surface_; }
  bool onScreen() const override { return false; }

  GrImageDesc& image_;
  std::unique_ptr<GrSurface> surface_;
};

// Null when the image has no colour model.
std::unique_ptr<GrContextI> grContextForImage(GrImageDesc& image);

// The screen of the 16-colour modes, which is reached only through the VGA's graphics controller.
#pragma once

#include "gui/graphics/surface.h"
#include "platform/console/vga_planes.h"

// Between calls the controller is left to replace pixels with a colour.
class GrSurface4 final : public GrSurface {
 public:
  GrSurface4(platform::VgaPlanes& planes, int width, int height);

  GrPixel read(int x, int y) const override;
  void fill(int x, int y, int count, GrPixel pixel) override;
  void invert(int x, int y, int count) override;
  void readRow(int x, int y, std::span<uint8_t> pixels) const override;
  void writeRow(int x, int y, std::span<const uint8_t> pixels) override;

  // Copies `box`, widened to whole bytes, into the memory beyond the screen, and returns the
  // widened box. That memory holds one box at a time.
  GrRect saveBox(const GrRect& box);
  void restoreBox(const GrRect& widened_box);

 private:
  enum class Direction { kSave, kRestore };

  size_t offsetOf(int x, int y) const;
  void copyBox(const GrRect& box, Direction direction);

  platform::VgaPlanes& planes_;
};

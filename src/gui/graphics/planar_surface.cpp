#include "gui/graphics/planar_surface.h"

#include <algorithm>

using platform::VgaPlanes;

namespace {

constexpr int kPixelsPerByte = 8;
constexpr GrPixel kAllPlanes = 0xF;

}  // namespace

GrSurface4::GrSurface4(VgaPlanes& planes, int width, int height)
    : GrSurface(width, height, {.depth = 4, .bytes_per_pixel = 1}), planes_(planes) {
  planes_.SetWriteMode(VgaPlanes::WriteMode::kColor);
  planes_.SetFunction(VgaPlanes::Function::kReplace);
}

size_t GrSurface4::offsetOf(int x, int y) const {
  return (y * rect().width() + x) / kPixelsPerByte;
}

GrPixel GrSurface4::read(int x, int y) const {
  GrPixel pixel = 0;
  for (size_t plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
    planes_.SelectReadPlane(plane);
    if (planes_.Read(offsetOf(x, y)) & 0x80 >> x % kPixelsPerByte) pixel |= 1 << plane;
  }
  return pixel;
}

void GrSurface4::fill(int x, int y, int count, GrPixel pixel) {
  while (count > 0) {
    const int skipped = x % kPixelsPerByte;
    const int taken = std::min(count, kPixelsPerByte - skipped);
    planes_.SetBitMask(((1 << taken) - 1) << (kPixelsPerByte - skipped - taken));
    planes_.Read(offsetOf(x, y));  // latches the pixels that stay, or that are inverted
    planes_.Write(offsetOf(x, y), pixel & kAllPlanes);
    x += taken;
    count -= taken;
  }
}

void GrSurface4::invert(int x, int y, int count) {
  planes_.SetFunction(VgaPlanes::Function::kXor);
  fill(x, y, count, kAllPlanes);
  planes_.SetFunction(VgaPlanes::Function::kReplace);
}

void GrSurface4::readRow(int x, int y, std::span<uint8_t> pixels) const {
  for (uint8_t& pixel : pixels) pixel = read(x++, y);
}

void GrSurface4::writeRow(int x, int y, std::span<const uint8_t> pixels) {
  for (const uint8_t pixel : pixels) write(x++, y, pixel);
}

GrRect GrSurface4::saveBox(const GrRect& box) {
  GrRect widened = box;
  widened.left -= box.left % kPixelsPerByte;
  widened.right += (kPixelsPerByte - box.right % kPixelsPerByte) % kPixelsPerByte;
  copyBox(widened, Direction::kSave);
  return widened;
}

void GrSurface4::restoreBox(const GrRect& widened_box) {
  copyBox(widened_box, Direction::kRestore);
}

void GrSurface4::copyBox(const GrRect& box, Direction direction) {
  planes_.SetWriteMode(VgaPlanes::WriteMode::kLatches);
  size_t saved = offsetOf(0, rect().height());
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right && saved < VgaPlanes::kPlaneSize; x += kPixelsPerByte) {
      planes_.Read(direction == Direction::kSave ? offsetOf(x, y) : saved);
      planes_.Write(direction == Direction::kSave ? saved : offsetOf(x, y), 0);
      ++saved;
    }
  }
  planes_.SetWriteMode(VgaPlanes::WriteMode::kColor);
}

#include "gui/graphics/surface.h"

#include <algorithm>

namespace {

template <int kBytes>
class GrGenericSurface final : public GrSurface {
 public:
  GrGenericSurface(std::span<uint8_t> memory, int width, int height, int pitch,
                   GrPixelFormat format)
      : GrSurface(width, height, format), memory_(memory), pitch_(pitch) {}

  GrPixel read(int x, int y) const override { return grLoadPixel(bytesAt(x, y, kBytes)); }

  void fill(int x, int y, int count, GrPixel pixel) override {
    std::array<uint8_t, kBytes> bytes;
    grStorePixel(bytes, pixel);
    const auto run = bytesAt(x, y, count * kBytes);
    for (auto out = run.begin(); out != run.end(); out += kBytes) std::ranges::copy(bytes, out);
  }

  void invert(int x, int y, int count) override {
    for (uint8_t& byte : bytesAt(x, y, count * kBytes)) byte = ~byte;
  }

  void readRow(int x, int y, std::span<uint8_t> pixels) const override {
    std::ranges::copy(bytesAt(x, y, pixels.size()), pixels.begin());
  }

  void writeRow(int x, int y, std::span<const uint8_t> pixels) override {
    std::ranges::copy(pixels, bytesAt(x, y, pixels.size()).begin());
  }

 private:
  std::span<uint8_t> bytesAt(int x, int y, size_t size) const {
    return memory_.subspan(static_cast<size_t>(y) * pitch_ + x * kBytes, size);
  }

  std::span<uint8_t> memory_;
  int pitch_;
};

using GrSurface8 = GrGenericSurface<1>;
using GrSurface16 = GrGenericSurface<2>;
using GrSurface24 = GrGenericSurface<3>;
using GrSurface32 = GrGenericSurface<4>;

}  // namespace

std::unique_ptr<GrSurface> grCreatePackedSurface(std::span<uint8_t> memory, int width, int height,
                                                 int pitch, GrPixelFormat format) {
  switch (format.bytes_per_pixel) {
    case 2:
      return std::make_unique<GrSurface16>(memory, width, height, pitch, format);
    case 3:
      return std::make_unique<GrSurface24>(memory, width, height, pitch, format);
    case 4:
      return std::make_unique<GrSurface32>(memory, width, height, pitch, format);
    default:
      return std::make_unique<GrSurface8>(memory, width, height, pitch, format);
  }
}

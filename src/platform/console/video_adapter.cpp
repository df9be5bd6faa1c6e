#include "platform/console/video_adapter.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint32_t kPixelClockStep = 10'000;

// What the BIOS loads with every mode.
constexpr std::array<uint32_t, 256> kEgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

const VideoMode* FindMode(uint16_t number) {
  const VideoMode* mode = std::ranges::find(kVideoModes, number, &VideoMode::number);
  return mode == std::end(kVideoModes) ? nullptr : mode;
}

// The low `bits` of `value` as a byte. The top bits repeat below, so that all ones give 255.
constexpr uint32_t Widen(uint32_t value, int bits) {
  value &= (1u << bits) - 1;
  return value << (8 - bits) | value >> (2 * bits - 8);
}

constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) {
  return red << 16 | green << 8 | blue;
}

uint32_t FromHighColor(uint32_t pixel, int green_bits) {
  return Rgb(Widen(pixel >> (5 + green_bits), 5), Widen(pixel >> 5, green_bits), Widen(pixel, 5));
}

}  // namespace

VideoModeInfo VideoAdapter::Describe(const VideoMode& mode) const {
  VideoModeInfo info{.attributes = VideoModeInfo::kGraphics,
                     .width = mode.width,
                     .height = mode.height,
                     .planes = mode.IsPlanar() ? int{VgaPlanes::kPlaneCount} : 1,
                     .bits_per_pixel = mode.depth};
  if (mode.depth == 15) info.bits_per_pixel = 16;
  if (mode.depth == 24) info.bits_per_pixel = traits_.true_color_bits;
  info.pitch = mode.width * info.bits_per_pixel / info.planes / 8;
  if (!traits_.refused_modes.contains(mode.number)) info.attributes |= VideoModeInfo::kSupported;
  if (mode.IsVesa()) {
    info.attributes |= VideoModeInfo::kLinearFrameBuffer;
    info.pitch += traits_.pitch_padding;
  }
  return info;
}

std::optional<VideoModeInfo> VideoAdapter::ModeInfo(uint16_t number) const {
  const VideoMode* mode = FindMode(number);
  if (mode == nullptr) return std::nullopt;
  return Describe(*mode);
}

uint32_t VideoAdapter::ClosestPixelClock(uint32_t hertz) const {
  return (hertz + kPixelClockStep / 2) / kPixelClockStep * kPixelClockStep;
}

bool VideoAdapter::SetMode(uint16_t number, const std::optional<Crtc>& crtc) {
  const VideoMode* mode = FindMode(number);
  if (mode == nullptr && number != kTextMode) return false;
  if (traits_.refused_modes.contains(number) || (crtc && !traits_.accepts_crtc)) return false;
  crtc_ = crtc;
  {
    const std::lock_guard lock(mutex_);
    mode_ = mode != nullptr ? *mode : VideoMode{};
    info_ = Describe(mode_);
    palette_ = kEgaPalette;
    frame_buffer_ = std::vector<uint8_t>(mode_.IsPlanar() ? 0 : info_.pitch * info_.height);
    planes_ = VgaPlanes();
  }
  Flush();
  return true;
}

void VideoAdapter::SetPalette(size_t first, std::span<const PaletteEntry> entries) {
  {
    const std::lock_guard lock(mutex_);
    for (const PaletteEntry& entry : entries) {
      palette_[first++] = Rgb(Widen(entry.red, 6), Widen(entry.green, 6), Widen(entry.blue, 6));
    }
  }
  Flush();
}

Picture VideoAdapter::Capture() const {
  const std::lock_guard lock(mutex_);
  const size_t width = mode_.width;
  Picture picture{mode_.width, mode_.height, std::vector<uint32_t>(width * mode_.height)};
  for (int y = 0; y < mode_.height; ++y) {
    CaptureRow(y, std::span(picture.pixels).subspan(y * width, width));
  }
  return picture;
}

void VideoAdapter::CaptureRow(int y, std::span<uint32_t> row) const {
  const size_t start = static_cast<size_t>(y) * info_.pitch;
  if (mode_.IsPlanar()) {
    for (int x = 0; x < mode_.width; ++x) row[x] = palette_[planes_.ColorAt(start, x)];
    return;
  }
  const uint8_t* source = &frame_buffer_[start];
  const int depth = mode_.depth;
  const int step = info_.bits_per_pixel / 8;
  for (uint32_t& pixel : row) {
    if (depth == 8) {
      pixel = palette_[source[0]];
    } else if (depth == 24) {
      pixel = Rgb(source[2], source[1], source[0]);
    } else {
      pixel = FromHighColor(source[0] | source[1] << 8, depth == 16 ? 6 : 5);
    }
    source += step;
  }
}

}  // namespace platform

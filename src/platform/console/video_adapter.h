// The video adapter: its modes, memory and palette, and the picture that they make.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/console/vga_planes.h"
#include "platform/console/video_modes.h"

namespace platform {

struct VideoModeInfo {
  enum Attribute : uint16_t { kSupported = 0x01, kGraphics = 0x10, kLinearFrameBuffer = 0x80 };

  uint16_t attributes = 0;
  int width = 0;
  int height = 0;
  int planes = 0;
  int bits_per_pixel = 0;  // 16 for a depth of 15.
  int pitch = 0;
};

// A mode's timing, in pixels and lines.
struct Crtc {
  uint16_t horizontal_total = 0;
  uint16_t horizontal_sync_start = 0;
  uint16_t horizontal_sync_end = 0;
  uint16_t vertical_total = 0;
  uint16_t vertical_sync_start = 0;
  uint16_t vertical_sync_end = 0;
  uint32_t pixel_clock_hz = 0;
  uint16_t refresh_centihertz = 0;

  friend bool operator==(const Crtc&, const Crtc&) = default;
};

// Six bits of each.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// The base block of a monitor's identification data.
using Edid = std::array<uint8_t, 128>;

// What sets one adapter apart from another. Tests change it.
struct VideoTraits {
  int vbe_major_version = 3;
  int true_color_bits = 32;  // Or 24.
  int pitch_padding = 0;     // Bytes after each row of a VESA mode.
  bool accepts_crtc = true;
  std::set<uint16_t> refused_modes;
  std::optional<Edid> edid;
};

// Rows of 0x00RRGGBB; empty in text mode.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * width + x); }
  friend bool operator==(const Picture&, const Picture&) = default;
};

// Whoever shows the picture.
class Monitor {
 public:
  // A new mode counts too. Called for nearly every drawing operation, so it must be cheap.
  virtual void PictureChanged() = 0;

 protected:
  ~Monitor() = default;
};

class VideoAdapter {
 public:
  explicit VideoAdapter(Monitor& monitor) : monitor_(monitor) {}

  VideoTraits& traits() { return traits_; }

  int VbeMajorVersion() const { return traits_.vbe_major_version; }
  std::optional<VideoModeInfo> ModeInfo(uint16_t number) const;
  std::optional<Edid> ReadEdid() const { return traits_.edid; }
  uint32_t ClosestPixelClock(uint32_t hertz) const;

  // Clears the screen. Memory handed out before is gone unless the mode is refused.
  bool SetMode(uint16_t number, const std::optional<Crtc>& crtc = std::nullopt);
  uint16_t CurrentMode() const { return mode_.number; }
  const std::optional<Crtc>& CurrentCrtc() const { return crtc_; }
  void SetPalette(size_t first, std::span<const PaletteEntry> entries);

  // The first for modes of whole bytes a pixel, the second for the planar ones. Call Flush after
  // writing to either.
  std::span<uint8_t> FrameBuffer() { return frame_buffer_; }
  VgaPlanes& planes() { return planes_; }
  void Flush() { monitor_.PictureChanged(); }

  // For the monitor, on any host thread. As on a real one, it may show a drawing half done.
  Picture Capture() const;

 private:
  VideoModeInfo Describe(const VideoMode& mode) const;
  void CaptureRow(int y, std::span<uint32_t> row) const;

  Monitor& monitor_;
  VideoTraits traits_;
  std::optional<Crtc> crtc_;

  mutable std::mutex mutex_;  // Keeps the mode, the palette and the memory's size from Capture.
  VideoMode mode_;
  VideoModeInfo info_;
  std::array<uint32_t, 256> palette_{};
  std::vector<uint8_t> frame_buffer_;
  VgaPlanes planes_;
};

}  // namespace platform

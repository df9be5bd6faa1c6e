#include "gui/graphics/graphics.h"

#include <algorithm>
#include <cmath>

#include "gui/graphics/event_queue.h"
#include "gui/graphics/exposure.h"
#include "gui/graphics/font_registry.h"
#include "gui/graphics/gtf.h"
#include "gui/graphics/keyboard_drivers.h"
#include "gui/graphics/mouse.h"
#include "gui/graphics/planar_surface.h"
#include "gui/graphics/pointer_sprite.h"
#include "gui/graphics/screen.h"
#include "platform/console/console.h"

using platform::VideoMode;
using platform::VideoModeInfo;

namespace {

constexpr int kMinVbeVersion = 2;
constexpr VideoMode kLastResort{.width = 640, .height = 480, .depth = 4};

bool started = false;

platform::VideoAdapter& adapter() { return platform::Console::Attached()->video(); }

const VideoMode* findMode(int width, int height, int depth) {
  const VideoMode* mode = std::ranges::find_if(platform::kVideoModes, [&](const VideoMode& entry) {
    return entry.width == width && entry.height == height && entry.depth == depth;
  });
  return mode == std::end(platform::kVideoModes) ? nullptr : mode;
}

void loadColorCube() {
  std::array<platform::PaletteEntry, 256> palette;
  for (GrPixel pixel = 0; pixel < palette.size(); ++pixel) {
    const GrColor color = GrColors8.toColor(pixel);
    const auto six_bits = [](uint8_t component) -> uint8_t { return component >> 2; };
    palette[pixel] = {six_bits(grRed(color)), six_bits(grGreen(color)), six_bits(grBlue(color))};
  }
  adapter().SetPalette(0, palette);
}

std::unique_ptr<GrSurface> frameBufferSurface(const VideoMode& mode, int pitch, int bytes) {
  if (mode.depth == 8) loadColorCube();
  return grCreatePackedSurface(adapter().FrameBuffer(), mode.width, mode.height, pitch,
                               {.depth = mode.depth, .bytes_per_pixel = bytes});
}

std::unique_ptr<GrSurface> grSetBiosMode(const VideoMode& mode) {
  if (!adapter().SetMode(mode.number)) return nullptr;
  if (!mode.IsPlanar()) return frameBufferSurface(mode, mode.width, 1);
  return std::make_unique<GrSurface4>(adapter().planes(), mode.width, mode.height);
}

bool suits(const VideoModeInfo& info, const VideoMode& mode) {
  constexpr uint16_t kNeeded =
      VideoModeInfo::kSupported | VideoModeInfo::kGraphics | VideoModeInfo::kLinearFrameBuffer;
  const int whole_bytes = (mode.depth + 7) / 8 * 8;
  const bool bits_suit =
      info.bits_per_pixel == whole_bytes || (mode.depth == 24 && info.bits_per_pixel == 32);
  return (info.attributes & kNeeded) == kNeeded && info.width == mode.width &&
         info.height == mode.height && info.planes == 1 && bits_suit &&
         info.pitch >= mode.width * info.bits_per_pixel / 8;
}

std::optional<platform::Crtc> crtcFor(const VideoMode& mode, int refresh) {
  const GrGtfTiming timing = grComputeGtfTiming(mode.width, mode.height, refresh);
  if (timing.horizontal_total == 0) return std::nullopt;
  platform::Crtc crtc;
  crtc.horizontal_total = timing.horizontal_total;
  crtc.horizontal_sync_start = timing.horizontal_active + timing.horizontal_front_porch;
  crtc.horizontal_sync_end = crtc.horizontal_sync_start + timing.horizontal_sync;
  crtc.vertical_total = timing.vertical_total;
  crtc.vertical_sync_start = timing.vertical_active + timing.vertical_front_porch;
  crtc.vertical_sync_end = crtc.vertical_sync_start + timing.vertical_sync;
  crtc.pixel_clock_hz = adapter().ClosestPixelClock(std::llround(timing.pixel_clock_mhz * 1e6));
  crtc.refresh_centihertz = refresh * 100;
  return crtc;
}

std::unique_ptr<GrSurface> grSetVesaMode(const VideoMode& mode, int refresh) {
  if (adapter().VbeMajorVersion() < kMinVbeVersion) return nullptr;
  const auto info = adapter().ModeInfo(mode.number);
  if (!info || !suits(*info, mode)) return nullptr;
  // An adapter that refuses the timing still gets to show the mode with its own.
  if (!adapter().SetMode(mode.number, crtcFor(mode, refresh)) && !adapter().SetMode(mode.number)) {
    return nullptr;
  }
  return frameBufferSurface(mode, info->pitch, info->bits_per_pixel / 8);
}

// A failure leaves the screen as it was, but for the pointer.
bool setMode(int width, int height, int depth, int refresh) {
  const VideoMode* mode = findMode(width, height, depth);
  if (!mode) return false;
  {
    const GrVideoGuard guard;
    grForgetPointerCursor();
    auto surface = mode->IsVesa() ? grSetVesaMode(*mode, refresh) : grSetBiosMode(*mode);
    if (!surface) return false;
    grSetScreenSurface(std::move(surface));
  }
  grMouseSetRange();
  grWmScreenChanged();
  return true;
}

void clearScreen() {
  const auto context = grCreateWindowContext(GrRegion(grScreenRect()), {});
  context->setForeground(kGrBlack);
  context->fillRect(grScreenRect());
}

}  // namespace

bool grInit(int width, int height, int depth, int refresh) {
  if (started || !platform::Console::Attached()) return false;
  grResetEventQueue();
  grLoadFonts();
  if (!setMode(width, height, depth, refresh)) {
    grUnloadFonts();
    return false;
  }
  grLockDisplay();
  started = true;
  clearScreen();
  grSetScreenRect();
  grCreateKeyboard();
  grMouseInit();
  return true;
}

void grShutdown() {
  if (!std::exchange(started, false)) return;
  grDestroyKeyboard();
  grMouseStop();
  grWmShutdown();
  grUnloadFonts();
  {
    const GrVideoGuard guard;
    grForgetPointerCursor();
    grSetScreenSurface(nullptr);
    adapter().SetMode(platform::kTextMode);
  }
  grUnlockDisplay();
}

bool grSetVideoMode(int& width, int& height, int& depth, int refresh) {
  if (!started) return false;
  if (setMode(width, height, depth, refresh)) return true;
  if (setMode(grScreenRect().width(), grScreenRect().height(), grScreenDepth(), 0)) return false;
  width = kLastResort.width;
  height = kLastResort.height;
  depth = kLastResort.depth;
  setMode(width, height, depth, 0);
  return false;
}

void grBeep() {
  if (platform::Console* console = platform::Console::Attached()) console->Beep();
}

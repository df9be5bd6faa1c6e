// The built-in pictures of themed widgets. A strip stacks one frame for each state downwards.
#pragma once

#include <map>
#include <memory>

#include "gui/base/geometry.h"
#include "gui/base/png.h"

class UiDC;
class UiImage;

struct UiStrip {
  const UiPngData& png;
  int frames;
};

// The order of the frames in most strips.
enum UiStripState { STRIP_NORMAL, STRIP_HOT, STRIP_PRESSED, STRIP_DISABLED, STRIP_STATES };

// Draws frames of strips. Each strip is decoded once for all painters, and is freed with the last
// of those that have drawn.
class UiStripPainter {
 public:
  // `mode` is that of uiDrawThemedFrame.
  void stretch(UiDC& dc, const UiRectangle& target, const UiStrip& strip, int frame, uint32_t mode);
  // At its own size, over what is there.
  void center(UiDC& dc, const UiRectangle& target, const UiStrip& strip, int frame);
  void release() { images_.reset(); }

 private:
  using Images = std::map<const uint8_t*, std::unique_ptr<UiImage>>;

  UiImage& imageOf(const UiDC& dc, const UiStrip& strip);

  std::shared_ptr<Images> images_;
};

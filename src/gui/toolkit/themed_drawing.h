// Drawing in the themed style: images stretched in nine parts, gradients and tiles.
#pragma once

#include <cstdint>

#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"

// A corner is drawn when both its row and its column are.
inline constexpr uint32_t THEMED_LEFT = 0x01;
inline constexpr uint32_t THEMED_TOP = 0x02;
inline constexpr uint32_t THEMED_RIGHT = 0x04;
inline constexpr uint32_t THEMED_BOTTOM = 0x08;
inline constexpr uint32_t THEMED_CENTER = 0x10;
inline constexpr uint32_t THEMED_ALL = 0x1F;
// On screens of 16 bits or less, compose in full colour and dither the result.
inline constexpr uint32_t THEMED_BUFFERED = 0x20;
// Blend over what is there, rather than over the device's background colour.
inline constexpr uint32_t THEMED_COPYSTRIPS = 0x40;

// The quarters of `source` go to the corners of `target`. The edges repeat its middle row and
// column, and the centre takes the colour of its middle pixel.
void uiDrawThemedFrame(UiDC& dc, const UiRectangle& target, UiImage* image,
                       const UiRectangle& source, uint32_t mode = THEMED_ALL);

// From the device's foreground colour to its background colour.
enum class UiGradient { kLeftToRight, kTopToBottom };
void uiFillGradient(UiDC& dc, const UiRectangle& rectangle,
                    UiGradient direction = UiGradient::kLeftToRight);

// Covers `target` with copies of `source`, in bands as tall as the image; the last band may reach
// below it.
void uiTileImage(UiDC& dc, const UiRectangle& target, UiImage* image, const UiRectangle& source);

// A full-colour image that stands in for a rectangle of a device, so that the screen changes in
// one step. Its own device has the same coordinates and colours.
class UiOffScreen {
 public:
  UiOffScreen(UiDC& target, const UiRectangle& rectangle);

  UiDC& dc() { return dc_; }
  // Starts from what the target shows now.
  void copyFromTarget() { target_.copyImage(rectangle_, &image_, 0, 0); }
  void present() { target_.drawImageBlended(rectangle_, &image_, 0, 0, kUiBlendCopy); }

 private:
  UiDC& target_;
  const UiRectangle rectangle_;
  UiImage image_;
  UiPaintDevice dc_;
};

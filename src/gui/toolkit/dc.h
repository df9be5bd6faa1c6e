// Drawing. Paint operations are given a UiDC; UiPaintDevice binds one to a window or an image for
// as long as it lives:
//
//   UiPaintDevice dc = UiPaintDevice::forDrawable(image);
//
// Coordinates are relative to the origin. Lines are solid and one pixel wide. Handing over an
// image, icon or font that is not created is fatal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "gui/base/color.h"
#include "gui/base/geometry.h"
#include "gui/base/string.h"
#include "gui/graphics/window.h"

class UiApp;
class UiDrawable;
class UiFont;
class UiIcon;
class UiImage;
class UiVisual;
class UiWindow;

enum UiFillStyle : uint32_t {
  FILL_SOLID,
  FILL_TILED,                 // drawn as solid
  FILL_STIPPLED,              // set bits in the foreground
  FILL_OPAQUESTIPPLED,        // and clear bits in the background
  FILL_BLENDED = 0xF0000000,  // fillRectangle honours the foreground's alpha
};

// Every function but BLT_COPY inverts what it covers, so drawing twice restores the picture.
enum UiFunction { BLT_COPY = 3, BLT_XOR = 6, BLT_INVERT = 10 };

// The built-in stipples grow denser from STIPPLE_NONE to STIPPLE_SOLID.
inline constexpr int STIPPLE_NONE = 0;
inline constexpr int STIPPLE_GRAY = 8;
inline constexpr int STIPPLE_SOLID = 16;

enum UiCapability {
  CAPABILITY_OFF_SCREEN = 0,
  CAPABILITY_CONSTANT_ALPHA = 3,
  CAPABILITY_TRUE_COLOR_IMAGE = 5,  // the device is on a 32-bit image
};

struct UiBlendMode {
  bool over_destination = false;  // else over the background colour
  bool dither = false;
  bool use_constant_alpha = false;  // else the image's own
  uint8_t alpha = kGrOpaque;
};
// Copies an image that was composed off the screen, whatever its alpha plane holds.
inline constexpr UiBlendMode kUiBlendCopy{.dither = true, .use_constant_alpha = true};

class UiDC {
 public:
  UiDC(const UiDC&) = delete;
  UiDC& operator=(const UiDC&) = delete;

  UiApp* getApp() const;
  UiVisual* getVisual() const;
  bool hasCapability(UiCapability capability) const;

  // A new device paints solid black on white in the application's normal font.
  void setForeground(UiColor color);
  UiColor getForeground() const { return foreground_; }
  void setBackground(UiColor color);
  UiColor getBackground() const { return background_; }
  void setFillStyle(UiFillStyle style);
  UiFillStyle getFillStyle() const { return fill_style_; }
  void setFunction(UiFunction function);
  UiFunction getFunction() const { return function_; }
  // The pattern starts at (dx, dy). A bitmap must be 8 by 8 pixels.
  void setStipple(int pattern, int dx = 0, int dy = 0);
  void setStipple(const GrBitmap& bitmap, int dx = 0, int dy = 0);
  void setTextFont(const UiFont* font);
  const UiFont* getTextFont() const { return font_; }

  // The clip never leaves the visible part of the drawable. Setting it replaces it.
  void setClipRegion(const UiRegion& region) { context_->setClipRegion(region.pixels()); }
  void setClipRectangle(const UiRectangle& rectangle) { setClipRegion(rectangle); }
  void intersectClipRegion(const UiRegion& region) { setClipRegion(getClipRegion() * region); }
  void intersectClipRectangle(const UiRectangle& rectangle) { intersectClipRegion(rectangle); }
  void clearClipRectangle() { context_->resetClip(); }
  UiRegion getClipRegion() const { return UiRegion(context_->getClipRegion()); }
  UiRectangle getClipRectangle() const { return UiRectangle::fromBox(context_->getClipBox()); }
  // On a window, false lets the device draw over the children. Resets the clip and the origin.
  void setClipChildren(bool clip);

  void setOrigin(UiPoint origin) { context_->setOrigin(origin.x, origin.y); }
  void translateOrigin(UiPoint by) { setOrigin(getOrigin() + by); }
  UiPoint getOrigin() const { return context_->getOrigin(); }

  UiColor readPixel(int x, int y) const { return context_->readPoint(x, y); }

  // In the relative forms, each point after the first is an offset from the one before.
  void drawPoint(int x, int y) { context_->drawPoint(x, y); }
  void drawPoints(std::span<const UiPoint> points);
  void drawPointsRelative(std::span<const UiPoint> points);
  // Includes both ends.
  void drawLine(int x1, int y1, int x2, int y2) { context_->drawLine(x1, y1, x2, y2); }
  void drawLines(std::span<const UiPoint> points);
  void drawLinesRelative(std::span<const UiPoint> points);
  void drawLineSegments(std::span<const UiSegment> segments);
  // The outline is w + 1 by h + 1 pixels.
  void drawRectangle(int x, int y, int w, int h);
  void drawRectangles(std::span<const UiRectangle> rectangles);
  // These three stay inside the rectangle. The dotted one leaves the fill style solid.
  void drawOutline(const UiRectangle& rectangle);
  void drawFocusRectangle(const UiRectangle& rectangle);
  void drawHashBox(const UiRectangle& rectangle, int border);
  void drawArc(int x, int y, int w, int h, int start, int extent);
  void drawArcs(std::span<const UiArc> arcs);

  void fillRectangle(const UiRectangle& rectangle);
  void fillRectangle(int x, int y, int w, int h) { fillRectangle({x, y, w, h}); }
  // Leaves `color` as the foreground.
  void fillRectangle(const UiRectangle& rectangle, UiColor color);
  // Overlaps are painted once.
  void fillRectangles(std::span<const UiRectangle> rectangles);
  void fillRegion(const UiRegion& region) { context_->fillRegion(region.pixels()); }
  void fillArc(int x, int y, int w, int h, int start, int extent);
  void fillArcs(std::span<const UiArc> arcs);
  // Convex ones only.
  void fillPolygon(std::span<const UiPoint> points) { context_->fillPolygon(points); }
  void fillPolygon(std::initializer_list<UiPoint> points) { context_->fillPolygon(points); }

  // `y` is the baseline. drawImageText first fills the text's box with the background.
  void drawText(int x, int y, const char16_t* text, int length);
  void drawText(int x, int y, const UiString& text) { drawText(x, y, text.text(), text.length()); }
  void drawImageText(int x, int y, const char16_t* text, int length);
  void drawImageText(int x, int y, const UiString& text) {
    drawImageText(x, y, text.text(), text.length());
  }

  // The forms with a rectangle fill it from the point (sx, sy) of the source on.
  void drawImage(const UiImage* image, int x, int y);
  void drawImage(const UiRectangle& target, const UiImage* image, int sx, int sy);
  // For images with IMAGE_ALPHA.
  void drawImageBlended(const UiImage* image, int x, int y, const UiBlendMode& mode);
  void drawImageBlended(const UiRectangle& target, const UiImage* image, int sx, int sy,
                        const UiBlendMode& mode);
  // Set bits in the foreground, clear bits in the background.
  void drawBitmap(const GrBitmap& bitmap, int x, int y) { context_->drawBitmap(x, y, bitmap); }
  void drawBitmap(const UiRectangle& target, const GrBitmap& bitmap, int sx, int sy);
  void drawIcon(const UiIcon* icon, int x, int y);
  void drawIcon(const UiRectangle& target, const UiIcon* icon, int sx, int sy);
  // Hatched in the selection's colour.
  void drawIconShaded(const UiIcon* icon, int x, int y);
  void drawIconShaded(const UiRectangle& target, const UiIcon* icon, int sx, int sy);
  // Etched into the surface.
  void drawIconSunken(const UiIcon* icon, int x, int y);
  void drawIconSunken(const UiRectangle& target, const UiIcon* icon, int sx, int sy);
  // The other way round: from the device to the point (x, y) of the image.
  void copyImage(const UiRectangle& source, UiImage* image, int x, int y) const;
  // Moves the device's own pixels in the rectangle by (dx, dy), within the clip.
  void copyArea(const UiRectangle& source, int dx, int dy) {
    context_->copyArea(GrRegion(source.box()), {dx, dy});
  }

 protected:
  // An empty clip stands for the whole drawable.
  UiDC(UiDrawable& drawable, UiWindow* window, const UiRectangle& clip);
  ~UiDC() = default;

 private:
  // Hands the recorded state, or only its pattern, to the context.
  void applyState();
  void applyPattern();
  void drawIconState(const UiIcon& icon, int state, int x, int y);

  UiDrawable& drawable_;
  UiWindow* window_;  // null on an image
  GrWindowContext context_;
  bool clips_children_ = true;
  const UiFont* font_ = nullptr;
  UiColor foreground_ = kUiBlack;
  UiColor background_ = kUiWhite;
  UiFillStyle fill_style_ = FILL_SOLID;
  UiFunction function_ = BLT_COPY;
  GrPattern stipple_{};
  UiPoint stipple_origin_;
};

class UiPaintDevice final : public UiDC {
 public:
  // The window must be created, and must not change while the device lives.
  static UiPaintDevice forWindow(UiWindow& window, const UiRectangle& clip = {});
  // Creates the drawable first.
  static UiPaintDevice forDrawable(UiDrawable& drawable);

 private:
  using UiDC::UiDC;
};

// Narrows a device's clip for a scope.
class [[nodiscard]] UiClipScope {
 public:
  UiClipScope(UiDC& dc, const UiRegion& region) : dc_(dc), saved_(dc.getClipRegion()) {
    dc.setClipRegion(saved_ * region);
  }
  UiClipScope(const UiClipScope&) = delete;
  UiClipScope& operator=(const UiClipScope&) = delete;
  ~UiClipScope() { dc_.setClipRegion(saved_); }

 private:
  UiDC& dc_;
  const UiRegion saved_;
};

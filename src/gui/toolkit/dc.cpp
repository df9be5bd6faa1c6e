/*
 * Paints on a window or an image through a graphics context that the device holds. The setters
 * record colours, function, fill style and stipple as well as handing them on, so that
 * applyState() can load them into a new context or undo what a method set on the context directly.
 * The font goes along with each text call instead, while clip and origin live in the context
 * alone. Icon methods check the icon first and then draw one of its bands or stencil its masks.
 */
#include "gui/toolkit/dc.h"

#include <algorithm>
#include <numeric>

#include "gui/base/report.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window.h"

namespace {

constexpr std::array<GrPattern, STIPPLE_SOLID + 1> kStipples = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x88},
    {0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00, 0x88},
    {0x00, 0x22, 0x00, 0xAA, 0x00, 0x22, 0x00, 0xAA},
    {0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA},
    {0x00, 0xAA, 0x44, 0xAA, 0x00, 0xAA, 0x44, 0xAA},
    {0x11, 0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA},
    {0x11, 0xAA, 0x55, 0xAA, 0x11, 0xAA, 0x55, 0xAA},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x55, 0xAA, 0x55, 0xEE, 0x55, 0xAA, 0x55, 0xEE},
    {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE},
    {0x55, 0xBB, 0x55, 0xFF, 0x55, 0xBB, 0x55, 0xFF},
    {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
    {0x55, 0xFF, 0xDD, 0xFF, 0x55, 0xFF, 0xDD, 0xFF},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF},
    kGrSolidPattern,
}};

// The bands of an icon with IMAGE_THREE_STATES.
enum IconState { kNormal, kShaded, kSunken };

// `operation` is the caller's own name, for the message. Some callers drop the result and want
// only the check.
GrImageDesc& backEndOf(const UiImage* image, const char* operation, const char* kind) {
  if (!image || !image->isCreated()) {
    uifatal("UiPaintDevice::%s: illegal %s specified.\n", operation, kind);
  }
  return *image->backEnd();
}

// The first point stays as it is and each later one adds its step: (10,10), (5,0), (0,5) become
// (10,10), (15,10), (15,15).
std::vector<UiPoint> absolute(std::span<const UiPoint> steps) {
  std::vector<UiPoint> points(steps.size());
  std::partial_sum(steps.begin(), steps.end(), points.begin());
  return points;
}

// A negative length counts as 0; cast directly, it would become a huge size.
std::u16string_view viewOf(const char16_t* text, int length) {
  return {text, static_cast<size_t>(std::max(length, 0))};
}

}  // namespace

UiPaintDevice UiPaintDevice::forWindow(UiWindow& window, const UiRectangle& clip) {
  return {window, &window, clip};
}

UiPaintDevice UiPaintDevice::forDrawable(UiDrawable& drawable) {
  // The constructor takes its context from the drawable, so the drawable must exist by then.
  drawable.create();
  return {drawable, nullptr, {}};
}

UiDC::UiDC(UiDrawable& drawable, UiWindow* window, const UiRectangle& clip)
    : drawable_(drawable), window_(window), context_(drawable.createContext()) {
  if (!getApp()) uifatal("Application object cannot be NULL\n");
  if (!context_) uifatal("UiPaintDevice::begin: drawable not created yet.\n");
  setTextFont(getApp()->getNormalFont());
  // A new context does not know the defaults recorded in the members, so they are handed over once
  // here.
  applyState();
  if (clip.w != 0 && clip.h != 0) setClipRectangle(clip);
}

UiApp* UiDC::getApp() const { return drawable_.getApp(); }

UiVisual* UiDC::getVisual() const { return drawable_.getVisual(); }

bool UiDC::hasCapability(UiCapability capability) const {
  if (capability == CAPABILITY_OFF_SCREEN) return !window_;
  if (capability != CAPABILITY_TRUE_COLOR_IMAGE) return true;
  const auto* image = dynamic_cast<const UiImage*>(&drawable_);
  return image && (image->backEnd()->flags() & GrImageDesc::kRgb32);
}

// Needed whenever the context no longer matches the members. It does not bring back a clip or an
// origin.
void UiDC::applyState() {
  setForeground(foreground_);
  setBackground(background_);
  setFunction(function_);
  applyPattern();
}

void UiDC::applyPattern() {
  // FILL_TILED and FILL_BLENDED take the solid branch too. A stipple set under those styles is
  // only recorded, and shows once a stippled style is chosen.
  if (fill_style_ == FILL_STIPPLED || fill_style_ == FILL_OPAQUESTIPPLED) {
    context_->setPattern(stipple_, stipple_origin_.x, stipple_origin_.y,
                         fill_style_ == FILL_STIPPLED);
  } else {
    context_->setPattern(kGrSolidPattern, 0, 0, /*transparent=*/true);
  }
}

void UiDC::setForeground(UiColor color) { context_->setForeground(foreground_ = color); }

void UiDC::setBackground(UiColor color) { context_->setBackground(background_ = color); }

void UiDC::setFillStyle(UiFillStyle style) {
  fill_style_ = style;
  applyPattern();
}

void UiDC::setFunction(UiFunction function) {
  function_ = function;
  // Both sets of functions are spaced alike, so the distance from copy carries over: BLT_XOR is 6
  // and becomes kGrFunctionCopy + 3.
  context_->setFunction(function - BLT_COPY + kGrFunctionCopy);
}

void UiDC::setStipple(int pattern, int dx, int dy) {
  stipple_ = kStipples[pattern];
  stipple_origin_ = {dx, dy};
  applyPattern();
}

void UiDC::setStipple(const GrBitmap& bitmap, int dx, int dy) {
  // The size check also keeps the copy below within the eight bytes of the pattern.
  if (bitmap.rect() != GrRect{0, 0, 8, 8})
    uifatal("UiPaintDevice::setStipple: illegal image size.\n");
  std::ranges::copy(bitmap.bits(), stipple_.begin());
  stipple_origin_ = {dx, dy};
  applyPattern();
}

void UiDC::setTextFont(const UiFont* font) {
  if (!font || !font->isCreated()) {
    uifatal("UiPaintDevice::setTextFont: illegal or NULL font specified.\n");
  }
  font_ = font;
}

void UiDC::setClipChildren(bool clip) {
  // clips_children_ starts out true to match the context made by the constructor, so a first call
  // with true changes nothing, and neither does any call on an image.
  if (!window_ || !window_->isCreated() || clip == clips_children_) return;
  clips_children_ = clip;
  context_ = clip ? window_->createContext() : grGetSubtreeContext(*window_->node());
  applyState();
}

void UiDC::drawPoints(std::span<const UiPoint> points) {
  for (const auto [x, y] : points) drawPoint(x, y);
}

void UiDC::drawPointsRelative(std::span<const UiPoint> points) { drawPoints(absolute(points)); }

void UiDC::drawLines(std::span<const UiPoint> points) {
  // Starting at 1 means that no points or a single one draw nothing. Neighbouring lines share a
  // point, which both of them draw.
  for (size_t i = 1; i < points.size(); ++i) {
    drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  }
}

void UiDC::drawLinesRelative(std::span<const UiPoint> points) { drawLines(absolute(points)); }

void UiDC::drawLineSegments(std::span<const UiSegment> segments) {
  for (const auto [x1, y1, x2, y2] : segments) drawLine(x1, y1, x2, y2);
}

// Each corner is drawn once, which matters when the function inverts.
void UiDC::drawRectangle(int x, int y, int w, int h) {
  // Each side stops one pixel short of the next corner. For w = 3 and h = 2 at (0,0) the sides run
  // (0,0) to (2,0), (3,0) to (3,1), (3,2) to (1,2) and (0,2) to (0,1): 10 pixels, none twice.
  drawLine(x, y, x + w - 1, y);
  drawLine(x + w, y, x + w, y + h - 1);
  drawLine(x + w, y + h, x + 1, y + h);
  drawLine(x, y + h, x, y + 1);
}

void UiDC::drawRectangles(std::span<const UiRectangle> rectangles) {
  for (const auto [x, y, w, h] : rectangles) drawRectangle(x, y, w, h);
}

void UiDC::drawOutline(const UiRectangle& rectangle) {
  context_->fillRegion((UiRegion(rectangle) - rectangle.shrunk(1)).pixels());
}

// The caller's fill style and stipple are not brought back, so a caller that was using a stipple
// must set it again.
void UiDC::drawFocusRectangle(const UiRectangle& rectangle) {
  setFillStyle(FILL_STIPPLED);
  setStipple(STIPPLE_GRAY);
  drawOutline(rectangle);
  setFillStyle(FILL_SOLID);
  setStipple(STIPPLE_NONE);
}

void UiDC::drawHashBox(const UiRectangle& rectangle, int border) {
  // Set on the context alone, so the recorded style and stipple survive and applyPattern() can
  // restore them.
  context_->setPattern(kStipples[STIPPLE_GRAY], border, border, /*transparent=*/true);
  fillRegion(UiRegion(rectangle) - rectangle.shrunk(border));
  applyPattern();
}

void UiDC::drawArc(int x, int y, int w, int h, int start, int extent) {
  context_->drawArc(x, y, w, h, start, extent);
}

void UiDC::drawArcs(std::span<const UiArc> arcs) {
  for (const auto& [box, start, extent] : arcs) drawArc(box.x, box.y, box.w, box.h, start, extent);
}

void UiDC::fillRectangle(const UiRectangle& rectangle) {
  // The other styles are small numbers that share no bits with FILL_BLENDED, so the test picks out
  // that style alone. The other fill methods do not make this test and ignore the foreground's
  // alpha.
  if (!(fill_style_ & FILL_BLENDED)) return context_->fillRect(rectangle.box());
  context_->blendImage(
      rectangle.box(), nullptr, 0, 0,
      {.over_destination = true, .dither = true, .constant_alpha = grAlpha(foreground_)});
}

void UiDC::fillRectangle(const UiRectangle& rectangle, UiColor color) {
  setForeground(color);
  fillRectangle(rectangle);
}

void UiDC::fillRectangles(std::span<const UiRectangle> rectangles) {
  // Joining the rectangles into one region first keeps an overlap from being inverted twice when
  // the function inverts.
  fillRegion(std::accumulate(rectangles.begin(), rectangles.end(), UiRegion()));
}

void UiDC::fillArc(int x, int y, int w, int h, int start, int extent) {
  context_->fillArc(x, y, w, h, start, extent);
}

void UiDC::fillArcs(std::span<const UiArc> arcs) {
  for (const auto& [box, start, extent] : arcs) fillArc(box.x, box.y, box.w, box.h, start, extent);
}

void UiDC::drawText(int x, int y, const char16_t* text, int length) {
  context_->drawText16(x, y, viewOf(text, length), *font_->backEnd(), /*transparent=*/true);
}

void UiDC::drawImageText(int x, int y, const char16_t* text, int length) {
  context_->drawText16(x, y, viewOf(text, length), *font_->backEnd(), /*transparent=*/false);
}

void UiDC::drawImage(const UiImage* image, int x, int y) {
  const GrImageDesc& source = backEndOf(image, __func__, "image");
  context_->drawImage(source.rect().moved({x, y}), source, 0, 0);
}

void UiDC::drawImage(const UiRectangle& target, const UiImage* image, int sx, int sy) {
  context_->drawImage(target.box(), backEndOf(image, __func__, "image"), sx, sy);
}

void UiDC::drawImageBlended(const UiImage* image, int x, int y, const UiBlendMode& mode) {
  drawImageBlended(image->area().moved({x, y}), image, 0, 0, mode);
}

void UiDC::drawImageBlended(const UiRectangle& target, const UiImage* image, int sx, int sy,
                            const UiBlendMode& mode) {
  GrBlendOptions options{.over_destination = mode.over_destination, .dither = mode.dither};
  // Without use_constant_alpha, mode.alpha is ignored and the option keeps its default.
  if (mode.use_constant_alpha) options.constant_alpha = mode.alpha;
  context_->blendImage(target.box(), &backEndOf(image, __func__, "image"), sx, sy, options);
}

void UiDC::copyImage(const UiRectangle& source, UiImage* image, int x, int y) const {
  context_->readImage(source.box(), backEndOf(image, __func__, "image"), x, y);
}

void UiDC::drawIconState(const UiIcon& icon, int state, int x, int y) {
  const GrRect box = GrRect::fromSize(x, y, icon.getWidth(), icon.getStateHeight());
  // The bands lie one below the other: with a state height of 16, kSunken is 2 and starts at row
  // 32. kNormal starts at row 0, so it also suits an icon that has no bands.
  const int sy = state * icon.getStateHeight();
  if (icon.hasOption(IMAGE_ALPHA) || !icon.shapeMask()) {
    context_->drawImage(box, *icon.backEnd(), 0, sy);
  } else {
    context_->drawMaskedImage(box, *icon.backEnd(), *icon.shapeMask(), 0, sy);
  }
}

void UiDC::drawIcon(const UiIcon* icon, int x, int y) {
  backEndOf(icon, __func__, "icon");
  drawIconState(*icon, kNormal, x, y);
}

void UiDC::drawIconShaded(const UiIcon* icon, int x, int y) {
  backEndOf(icon, __func__, "icon");
  if (icon->hasOption(IMAGE_THREE_STATES)) return drawIconState(*icon, kShaded, x, y);
  drawIconState(*icon, kNormal, x, y);
  if (!icon->shapeMask()) return;
  // The colour and pattern bypass the setters, so applyState() can restore the caller's. The
  // hatching starts at the icon's corner and so looks the same wherever the icon is drawn.
  context_->setForeground(getApp()->getSelbackColor());
  context_->setPattern(kStipples[STIPPLE_GRAY], x, y, /*transparent=*/true);
  context_->stencilBitmap(x, y, *icon->shapeMask());
  applyState();
}

void UiDC::drawIconSunken(const UiIcon* icon, int x, int y) {
  // An icon without an etch mask is passed on as null to end in the same fatal message. This holds
  // for icons with three states too.
  backEndOf(icon && icon->etchMask() ? icon : nullptr, __func__, "icon");
  if (icon->hasOption(IMAGE_THREE_STATES)) return drawIconState(*icon, kSunken, x, y);
  // The highlight goes first, one pixel right and down, so that the shadow covers it where they
  // overlap and only an edge stays visible.
  context_->setForeground(getApp()->getHiliteColor());
  context_->stencilBitmap(x + 1, y + 1, *icon->etchMask());
  context_->setForeground(getApp()->getShadowColor());
  context_->stencilBitmap(x, y, *icon->etchMask());
  applyState();
}

void UiDC::drawBitmap(const UiRectangle& target, const GrBitmap& bitmap, int sx, int sy) {
  const UiClipScope clip(*this, target);
  // Shifts the bitmap so that its point (sx, sy) lands on the target's corner: with target.x = 100
  // and sx = 16 it is drawn at 84, and the clip hides the 16 columns before 100.
  drawBitmap(bitmap, target.x - sx, target.y - sy);
}

void UiDC::drawIcon(const UiRectangle& target, const UiIcon* icon, int sx, int sy) {
  const UiClipScope clip(*this, target);
  drawIcon(icon, target.x - sx, target.y - sy);
}

void UiDC::drawIconShaded(const UiRectangle& target, const UiIcon* icon, int sx, int sy) {
  const UiClipScope clip(*this, target);
  drawIconShaded(icon, target.x - sx, target.y - sy);
}

void UiDC::drawIconSunken(const UiRectangle& target, const UiIcon* icon, int sx, int sy) {
  const UiClipScope clip(*this, target);
  // The clip also cuts off the highlight where it would reach a pixel beyond the target.
  drawIconSunken(icon, target.x - sx, target.y - sy);
}

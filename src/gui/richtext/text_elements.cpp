/*
 * Measures, places and draws the parts of a text that are not characters. Sizes come from the
 * measure calls, which lead to a window's default size for a control and to getWidth and getHeight
 * for the simpler elements. Images and icons make sure in paint that their picture is created.
 * Code here that changes the device's foreground, background or origin puts the old value back
 * before it returns. A control owns its window, while pictures are borrowed pointers.
 */
#include "gui/richtext/text_elements.h"

#include <algorithm>

#include "gui/richtext/text_layout.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/toolkit/window.h"

int CvTextPrimitive::measureWidth(const TextBlock* block, int unit) {
  // The test groups as (block || isMeasured()) ? computeWidth : 0, so without a block an element
  // has no width unless isMeasured says it can be measured alone.
  return block || isMeasured() ? computeWidth(block, unit) : 0;
}

int CvTextPrimitive::measureHeight(const TextBlock* block, int width, int unit) {
  return block || isMeasured() ? computeHeight(block, width, unit) : 0;
}

void CvTextPrimitive::setRect(const UiRectangle& rectangle) {
  x_ = rectangle.x;
  y_ = rectangle.y;
  width_ = rectangle.w;
  height_ = rectangle.h;
}

// ---- Pictures.

int CvTextGraphic::getWidth() const { return image_ ? image_->getWidth() : 0; }
int CvTextGraphic::getHeight() const { return image_ ? image_->getHeight() : 0; }

void CvTextGraphic::create() {
  if (image_ && !image_->isCreated()) image_->create();
}

namespace {

// A picture with an alpha plane of its own decides, pixel by pixel, how much of what lies under it
// shows: it is blended over what the painter put there. Any other is blended over the device's
// background colour. The option is the paint's, and is set again at every paint.
void blendFor(UiImage* image, bool opaque) {
  if (!image) return;
  const uint32_t options = image->getOptions() & ~IMAGE_OWNED;
  image->setOptions(opaque ? options & ~IMAGE_OPAQUE : options | IMAGE_OPAQUE);
}

}  // namespace

// Read from the picture's own alpha plane, which no paint changes.
bool CvTextGraphic::isOpaque() const { return image_ && image_->hasOption(IMAGE_ALPHA); }

void CvTextImage::paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t) {
  if (!image_) return;
  create();
  blendFor(image_, opaque);
  dc.drawImage(image_, rectangle.x, rectangle.y);
}

CvTextIcon::CvTextIcon(CvTextLayout* layout, TextBlock* block, UiIcon* icon, UiIcon* overlay)
    : CvTextGraphic(layout, block, icon), overlay_(overlay) {}

int CvTextIcon::getHeight() const {
  // The cast holds because the constructor accepts nothing but a UiIcon. The height comes from
  // getStateHeight, not from getHeight as in the base class.
  const auto* icon = static_cast<const UiIcon*>(image_);
  return icon ? icon->getStateHeight() : 0;
}

void CvTextIcon::create() {
  if (overlay_ && !overlay_->isCreated()) overlay_->create();
  CvTextGraphic::create();
}

bool CvTextIcon::isOpaque() const {
  return CvTextGraphic::isOpaque() || (overlay_ && overlay_->hasOption(IMAGE_ALPHA));
}

void CvTextIcon::paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t block_flags) {
  auto* icon = static_cast<UiIcon*>(image_);
  if (!icon) return;
  create();
  // The icon goes first so that the overlay ends up on top of it. Hovered is tested before
  // disabled, so a disabled icon in a hovered block is drawn shaded.
  for (UiIcon* drawn : {icon, overlay_}) {
    if (!drawn) continue;
    blendFor(drawn, opaque);
    if (block_flags & BLOCK_HOVERED) {
      dc.drawIconShaded(drawn, rectangle.x, rectangle.y);
    } else if (block_flags & BLOCK_DISABLED || disabled_ ||
               (block_ && block_->is(BLOCK_DISABLED))) {
      dc.drawIconSunken(drawn, rectangle.x, rectangle.y);
    } else {
      dc.drawIcon(drawn, rectangle.x, rectangle.y);
    }
  }
}

// ---- Rules and pads.

int CvTextLine::getWidth() const {
  if (!block_) return kTextFullWidth;
  return block_->width;
}

void CvTextLine::paint(UiDC& dc, const UiRectangle& rectangle, bool, uint32_t) {
  const TextBlock* block = block_;
  const int block_width = block ? block->rect.w : rectangle.w;
  // Held in 64 bits because the percentage multiplies before it divides: 50 percent of a 300 pixel
  // block is 300 * 50 / 100 = 150. A requested width of 0 or less leaves the full width.
  int64_t width = block_width;
  if (requested_width_ > 0) {
    width =
        options_ & kWidthPercent ? int64_t{block_width} * requested_width_ / 100 : requested_width_;
  }
  // Keeps the rule within its block. The inner max covers a negative block width, as clamp needs
  // an upper bound that is not below the lower one.
  width = std::clamp<int64_t>(width, 0, std::max(block_width, 0));
  int x = block ? block->rect.x : rectangle.x;
  const uint32_t align = block ? block->box & STYLE_ALIGN_MASK : 0;
  // With a rule of 150 in a block of 300, the spare 150 moves a centred rule right by 75 and a
  // right-aligned one by 150.
  if (align == STYLE_ALIGN_CENTER) x += static_cast<int>((block_width - width) / 2);
  if (align == STYLE_ALIGN_RIGHT) x += static_cast<int>(block_width - width);
  const int w = static_cast<int>(width);
  const int y = rectangle.y;
  const UiColor saved = dc.getForeground();
  if (color_.value() != 0) dc.setForeground(color_.value());
  switch (look_) {
    case kSolid:
      dc.fillRectangle(x, y, w, thickness_);
      break;
    case kGradient:
      uiFillGradient(dc, {x, y, w, thickness_});
      break;
    // Two gradients with swapped colours meet in the middle. The right half takes w - w / 2, so
    // that a width of 151 splits into 75 and 76 and no column is lost.
    case kCycleGradient: {
      const UiColor fore = dc.getForeground();
      const UiColor back = dc.getBackground();
      dc.setForeground(back);
      dc.setBackground(fore);
      uiFillGradient(dc, {x, y, w / 2, thickness_});
      dc.setForeground(fore);
      dc.setBackground(back);
      uiFillGradient(dc, {x + w / 2, y, w - w / 2, thickness_});
      break;
    }
    case kSunken:
      dc.setForeground(second_.value());
      dc.fillRectangle(x, y, w, 1);
      dc.setForeground(color_.value());
      dc.fillRectangle(x, y + 1, w, 1);
      break;
  }
  dc.setForeground(saved);
}

int CvTextVerticalPad::getWidth() const {
  if (!block_) return kTextFullWidth;
  return block_->width;
}

// Without a layout or block there is no unit height, and the plain count is returned. Otherwise 3
// units of 15 pixels give 45, limited in 64 bits before the cast.
int CvTextVerticalPad::getHeight() const {
  if (!layout_ || !block_) return units_;
  const int64_t height = int64_t{units_} * layout_->unitHeight(block_);
  return static_cast<int>(std::clamp<int64_t>(height, 0, CvTextLayout::kLargestSize * 64));
}

// ---- Controls.

CvTextControl::CvTextControl(CvTextLayout* layout, TextBlock* block, UiWindow* window)
    : CvTextPrimitive(layout, block), window_(window) {}

CvTextControl::~CvTextControl() { delete window_; }

int CvTextControl::computeWidth(const TextBlock*, int) {
  return window_ ? window_->getDefaultWidth() : 0;
}

int CvTextControl::computeHeight(const TextBlock*, int width, int) {
  return window_ ? window_->getDefaultHeight(width) : 0;
}

void CvTextControl::create() {
  // Called before the parent is created, this does nothing and has to be called again later.
  if (window_ && window_->getParent() && window_->getParent()->isCreated() &&
      !window_->isCreated()) {
    window_->create();
  }
}

// The window is destroyed in the toolkit before its object is deleted. Clearing the pointer keeps
// later calls and the destructor from touching it again.
void CvTextControl::detach() {
  if (!window_) return;
  if (window_->isCreated()) window_->destroy();
  delete window_;
  window_ = nullptr;
}

void CvTextControl::setRect(const UiRectangle& rectangle) {
  CvTextPrimitive::setRect(rectangle);
  if (window_) window_->position(rectangle.x, rectangle.y, rectangle.w, rectangle.h);
}

bool CvTextControl::isOpaque() const { return window_ && window_->hasFlag(FLAG_WINDOWLESS); }

// The control paints itself into whatever the text is painted into, at its place: into an image
// nothing else would paint it, and on the screen the toolkit paints the same pixels over it again.
void CvTextControl::paint(UiDC& dc, const UiRectangle& rectangle, bool, uint32_t) {
  if (!window_ || !window_->hasFlag(FLAG_CREATED) || !window_->shown()) return;
  const UiPoint origin = dc.getOrigin();
  // The window paints from its own 0, 0, so the origin moves to the element's corner and is put
  // back for whatever is painted next.
  dc.translateOrigin({rectangle.x, rectangle.y});
  window_->paintRegionTo(dc, {0, 0, rectangle.w, rectangle.h});
  dc.setOrigin(origin);
}

#include "gui/application/collapsible_group.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/toolkit/window_settings.h"
#include "pictures/application.h"
#include "platform/clock.h"
#include "runtime/scheduler/scheduler.h"

namespace {

constexpr char16_t kStateKey[] = u"GroupState";
constexpr int kPlainButtonSize = 16;
constexpr int kTitleIndent = 4;

// The pictures that all groups share, made by the first that is created and given back by the
// last that is destroyed.
struct SharedPictures {
  int count = 0;
  UiImage* header = nullptr;
  UiImage* collapse = nullptr;
  UiImage* expand = nullptr;
};
SharedPictures shared;
int em_width = 0;  // of "M" in the normal font, measured once

int buttonRow(uint32_t state) {
  if ((state & CvGroupBox::kHover) && (state & CvGroupBox::kPressed)) return 2;
  return state & CvGroupBox::kHover ? 1 : 0;
}

}  // namespace

// clang-format off
UI_DEFINE_CLASS(CvGroupBox, UiPacker,
    on<&CvGroupBox::onMotion>(SEL_MOTION),
    on<&CvGroupBox::onLeave>(SEL_LEAVE),
    on<&CvGroupBox::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&CvGroupBox::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&CvGroupBox::onDisplayChanged>(SEL_DISPLAY_CHANGED),
    on<&CvGroupBox::onUpdate>(SEL_UPDATE));
// clang-format on

CvGroupBox::CvGroupBox() = default;

CvGroupBox::CvGroupBox(UiComposite* parent, const UiString& title, uint32_t options,
                       const UiRectangle& bounds, const UiPadding& padding, int h_spacing,
                       int v_spacing)
    : UiPacker(parent, options, bounds, padding, h_spacing, v_spacing),
      title_(title),
      font_(getApp()->getStockFont(STOCK_BOLD_FONT)) {
  padding_.top += kHeaderHeight;
  setFlag(FLAG_ENABLED | FLAG_WINDOWLESS_CHILDREN);
  setFlag(FLAG_RECALC, false);
  setDefaultCursor(getApp()->getDefaultCursor(CURSOR_ARROW));
  setDragCursor(getApp()->getDefaultCursor(CURSOR_ARROW));
}

CvGroupBox::~CvGroupBox() { releasePictures(); }

// ---- Pictures, caches and settings.

void CvGroupBox::create() {
  if (!counted_) {
    counted_ = true;
    if (shared.count++ == 0) {
      UiApp* app = getApp();
      constexpr uint32_t kOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
      shared.header = app->getImageFromData(pictures::application::kGroupHeader, kOptions);
      shared.collapse = app->getImageFromData(pictures::application::kCollapseButton, kOptions);
      shared.expand = app->getImageFromData(pictures::application::kExpandButton, kOptions);
      for (UiImage* image : {shared.header, shared.collapse, shared.expand}) image->create();
    }
  }
  UiPacker::create();
  font_->create();
}

void CvGroupBox::destroy() {
  UiPacker::destroy();
  releasePictures();
  header_cache_.reset();
  body_cache_.reset();
}

void CvGroupBox::releasePictures() {
  if (!counted_) return;
  counted_ = false;
  if (--shared.count > 0) return;
  for (UiImage* image : {shared.header, shared.collapse, shared.expand}) {
    getApp()->releaseResource(image);
  }
  shared = {};
}

void CvGroupBox::saveSettings() {
  UiWindowSettings settings(*this);
  if (settings.valid()) settings.writeInt(kStateKey, static_cast<int>(state_));
}

bool CvGroupBox::loadSettings() {
  const UiWindowSettings settings(*this);
  if (!settings.valid()) return false;
  settings_loaded_ = true;
  setState(static_cast<uint32_t>(settings.readInt(kStateKey, static_cast<int>(state_))));
  return true;
}

UiResult CvGroupBox::onDisplayChanged(const UiMessage& message) {
  header_cache_.reset();
  body_cache_.reset();
  updateArea();
  return UiWindow::onDisplayChanged(message);
}

// ---- Size and layout.

int CvGroupBox::getDefaultWidth() {
  if (em_width == 0) em_width = getApp()->getNormalFont()->getTextWidth(u"M");
  return std::max(kWidthInEms * em_width, kLeastWidth);
}

int CvGroupBox::getDefaultHeight(int width) {
  if (isAnimating()) return height_;
  if (isCollapsed()) return kHeaderHeight;
  return UiPacker::getDefaultHeight(width);
}

void CvGroupBox::layout() {
  if (!isAnimating()) {
    if (header_cache_ && header_cache_->getWidth() != width_) header_cache_.reset();
    if (body_cache_ && (body_cache_->getWidth() != width_ ||
                        body_cache_->getHeight() != height_ - kHeaderHeight)) {
      body_cache_.reset();
    }
    UiPacker::layout();
  }
  setFlag(FLAG_DIRTY, false);
}

// While another group slides, this one paints whole, since it moves.
void CvGroupBox::paintRegion(const UiRectangle& rectangle, UiDC* dc) {
  if (isAnimating()) return;
  const bool whole = getParent() && command(getParent(), ID_GETINTVALUE) != 0;
  UiPacker::paintRegion(whole ? area() : rectangle, dc);
}

// ---- The state.

void CvGroupBox::invalidateHeader() {
  header_cache_.reset();
  updateArea(0, 0, width_, kHeaderHeight);
}

void CvGroupBox::setState(uint32_t state) {
  if (state == state_) return;
  UiCursor* cursor = getApp()->getDefaultCursor(state & kHover ? CURSOR_HAND : CURSOR_ARROW);
  setDefaultCursor(cursor);
  setDragCursor(cursor);
  const bool was_collapsed = isCollapsed();
  state_ = state;
  if (isCollapsed() == was_collapsed) {
    if (isCreated()) invalidateHeader();
    return;
  }
  const bool expanding = !isCollapsed();
  if (!expanding && isCreated()) animate(false);
  for (UiWindow* child : children()) command(child, ID_PARENT_SHOWN, uiToData(expanding));
  if (expanding && isCreated()) animate(true);
  recalc();
}

UiResult CvGroupBox::onUpdate(const UiMessage& message) {
  if (hasOption(GROUPBOX_AUTOHIDE)) {
    bool any = false;
    for (UiWindow* child : children()) any |= child->shown();
    if (any != shown()) any ? show() : hide();
  }
  return UiWindow::onUpdate(message);
}

// ---- The mouse.

UiResult CvGroupBox::onMotion(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (onHeader(event.windowY)) {
    setState(state_ | (event.has(STATE_LEFTBUTTON) ? kHover | kPressed : kHover));
  } else {
    setState(state_ & ~kHover);
  }
  return 0;
}

// The group holds the pointer while the button is down, so that it hears the release wherever it
// comes.
UiResult CvGroupBox::onLeftButtonPress(const UiMessage& message) {
  if (onHeader(message.event().windowY) && !isAnimating()) {
    grab();
    setState(state_ | kHover | kPressed);
  }
  return 0;
}

UiResult CvGroupBox::onLeftButtonRelease(const UiMessage& message) {
  if (grabbed()) ungrab();
  if (!onHeader(message.event().windowY)) {
    setState(state_ & ~kPressed);
  } else if (state_ & kPressed) {
    setState((state_ & ~kPressed) ^ kCollapsed);
  }
  return 0;
}

UiResult CvGroupBox::onLeave(const UiMessage&) {
  setState(state_ & ~(kHover | kPressed));
  return 0;
}

// ---- The slide.

// The body slides out of the header or into it, its lower part first, and fades with it where
// the screen can blend.
void CvGroupBox::animate(bool expanding) {
  UiWindow* owner = getParent();
  if (!owner) return;
  if (expanding) {
    resize(width_, UiPacker::getDefaultHeight(width_));
    UiPacker::layout();
    forceRefresh();
  }
  const int body = height_ - kHeaderHeight;
  invalidateHeader();
  update();
  if (body <= 0) return;

  const bool blend = getApp()->isThemed() &&
                     UiPaintDevice::forWindow(*this).hasCapability(CAPABILITY_CONSTANT_ALPHA);
  UiImage capture(getApp(), width_, height_, blend ? IMAGE_ALPHA : 0);
  {
    UiPaintDevice dc = UiPaintDevice::forDrawable(capture);
    UiPacker::paintRegion(area(), &dc);
  }
  setFlag(FLAG_RECALC);
  owner->handle(this, uiSelector(SEL_COLLAPSED));

  const auto start = platform::Uptime();
  for (int shown_rows = 0; shown_rows < body;) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::Uptime() - start);
    const int next = static_cast<int>(int64_t{elapsed.count()} * body / kAnimationMs);
    if (next == shown_rows) {
      ThreadSleep(1);
      continue;
    }
    if (next > body) break;
    const int s = expanding ? next : body - next;
    resize(width_, kHeaderHeight + s);
    owner->layout();
    owner->update();
    UiPaintDevice dc = UiPaintDevice::forWindow(*this);
    dc.setBackground(owner->getBackColor());
    dc.drawImage({0, 0, width_, kHeaderHeight}, &capture, 0, 0);
    const UiRectangle slice{0, kHeaderHeight, width_, s};
    if (blend) {
      dc.fillRectangle(slice, owner->getBackColor());
      dc.drawImageBlended(slice, &capture, 0, kHeaderHeight + body - s,
                          {.over_destination = true,
                           .use_constant_alpha = true,
                           .alpha = static_cast<uint8_t>(s * 255 / body)});
    } else {
      dc.drawImage(slice, &capture, 0, kHeaderHeight + body - s);
    }
    shown_rows = next;
  }
  setFlag(FLAG_RECALC, false);
  owner->handle(this, uiSelector(SEL_EXPANDED));
  recalc();
  updateArea();
}

// ---- The built-in look.

void CvGroupBox::renderHeader() {
  header_cache_ = std::make_unique<UiImage>(getApp(), width_, kHeaderHeight);
  UiPaintDevice dc = UiPaintDevice::forDrawable(*header_cache_);
  const UiColor ground = getParent() ? getParent()->getBackColor().value() : back_color_.value();
  dc.fillRectangle(header_cache_->area(), ground);
  dc.setBackground(ground);
  if (!shared.header) return;
  uiDrawThemedFrame(dc, {0, 0, width_, kHeaderHeight}, shared.header, shared.header->area(),
                    THEMED_ALL | THEMED_BUFFERED);
  UiImage* button = isCollapsed() ? shared.expand : shared.collapse;
  const UiRectangle row{0, buttonRow(state_) * kButtonSize, kButtonSize, kButtonSize};
  dc.drawImageBlended(
      {buttonX(kButtonSize), (kHeaderHeight - kButtonSize) / 2, kButtonSize, kButtonSize}, button,
      row.x, row.y, {.over_destination = true});
}

void CvGroupBox::renderBody() {
  const int h = height_ - kHeaderHeight;
  body_cache_ = std::make_unique<UiImage>(getApp(), width_, std::max(h, 1));
  UiPaintDevice dc = UiPaintDevice::forDrawable(*body_cache_);
  UiPNGImage gradient(getApp(), pictures::application::kGroupBody, IMAGE_ALPHA | IMAGE_OPAQUE);
  gradient.create();
  dc.setBackground(back_color_);
  uiDrawThemedFrame(dc, body_cache_->area(), &gradient, gradient.area(),
                    THEMED_ALL | THEMED_BUFFERED);
}

void CvGroupBox::paint(UiDC& dc, const UiRectangle& rectangle) {
  const UiRectangle header{0, 0, width_, kHeaderHeight};
  if (!(rectangle * header).empty()) {
    if (!header_cache_) renderHeader();
    dc.drawImage(header, header_cache_.get(), 0, 0);
    const UiClipScope clip(dc, rectangle * header);
    dc.setTextFont(font_);
    dc.setForeground(state_ & kHover ? kHotTitleColor : kTitleColor);
    const int baseline = (kHeaderHeight - font_->getFontHeight()) / 2 + font_->getFontAscent();
    dc.drawText(padding_.left + kTitleIndent, baseline, title_);
  }
  const UiRectangle body{0, kHeaderHeight, width_, height_ - kHeaderHeight};
  if (body.h > 0 && !(rectangle * body).empty()) {
    if (!body_cache_ || body_cache_->getHeight() != body.h) renderBody();
    dc.drawImage(body, body_cache_.get(), 0, 0);
  }
}

// ---- The plain look: a white header with a black double chevron.

void CvGroupBox::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  const UiRectangle header{0, 0, width_, kHeaderHeight};
  if (!(rectangle * header).empty()) {
    dc.fillRectangle(header, header_color_);
    dc.setForeground(colors_.border);
    dc.drawRectangle(0, 0, width_ - 1, kHeaderHeight - 1);
    const int x0 = buttonX(kPlainButtonSize);
    const int y0 = (kHeaderHeight - kPlainButtonSize) / 2;
    dc.setForeground(kUiBlack);
    if (isCollapsed()) {
      dc.drawLine(x0 + 4, y0 + 4, x0 + 8, y0 + 8);
      dc.drawLine(x0 + 8, y0 + 8, x0 + 12, y0 + 4);
      dc.drawLine(x0 + 4, y0 + 8, x0 + 8, y0 + 12);
      dc.drawLine(x0 + 8, y0 + 12, x0 + 12, y0 + 8);
    } else {
      dc.drawLine(x0 + 4, y0 + 8, x0 + 8, y0 + 4);
      dc.drawLine(x0 + 8, y0 + 4, x0 + 12, y0 + 8);
      dc.drawLine(x0 + 4, y0 + 12, x0 + 8, y0 + 8);
      dc.drawLine(x0 + 8, y0 + 8, x0 + 12, y0 + 12);
    }
    const UiRectangle button{x0, y0, kPlainButtonSize, kPlainButtonSize};
    if ((state_ & kHover) && (state_ & kPressed)) {
      drawBorder(dc, button, FRAME_SUNKEN);
    } else if (state_ & kHover) {
      drawBorder(dc, button, FRAME_RAISED);
    }
    const UiClipScope clip(dc, UiRectangle{0, 0, x0, kHeaderHeight} * rectangle);
    dc.setTextFont(font_);
    dc.setForeground(state_ & kHover ? kHotTitleColor : kTitleColor);
    const int baseline = (kHeaderHeight - font_->getFontHeight()) / 2 + font_->getFontAscent();
    dc.drawText(padding_.left + kTitleIndent, baseline, title_);
  }
  const UiRectangle body{0, kHeaderHeight - 1, width_, height_ - kHeaderHeight + 1};
  if (body.h > 1 && !(rectangle * body).empty()) {
    dc.fillRectangle(body, back_color_);
    dc.setForeground(colors_.border);
    dc.drawRectangle(body.x, body.y, body.w - 1, body.h - 1);
  }
}

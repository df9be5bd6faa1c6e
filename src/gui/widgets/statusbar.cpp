#include "gui/widgets/statusbar.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/widgets/strips.h"
#include "pictures/widgets.h"

namespace {

constexpr UiPadding kLinePadding{.left = 4, .right = 4, .top = 2, .bottom = 2};
constexpr int kNarrowestText = 8;
constexpr UiStrip kBackground{pictures::widgets::kStatusBar, 1};

}  // namespace

UI_DEFINE_CLASS(UiStatusline, UiLabel, on<&UiStatusline::onUpdate>(SEL_UPDATE),
                on<&UiStatusline::onDisplayChanged>(SEL_DISPLAY_CHANGED));

UiStatusline::UiStatusline(UiComposite* parent, UiObject* target, UiMessageId message)
    : UiLabel(parent, {}, nullptr, FRAME_LINE | JUSTIFY_LEFT | LAYOUT_FILL, {}, kLinePadding) {
  target_ = target;
  message_ = message;
  setLabelStyle(LABEL_SINGLE_LINE | LABEL_ELLIPSIS);
  adaptFrameToTheme();
}

void UiStatusline::adaptFrameToTheme() {
  if (getApp()->isThemed()) {
    setFrameStyle(FRAME_NONE);
  } else if (hasOption(FRAME_LINE) && !hasOption(FRAME_THICK)) {
    setBorderColor(getApp()->getShadowColor());
  }
}

// Paints at once, for a caller that is about to be busy.
void UiStatusline::setNormalText(const UiString& text) {
  if (text == normal_) return;
  if (getText() == normal_) setText(text);
  normal_ = text;
  updateRect(interior());
}

int UiStatusline::getDefaultWidth() { return kNarrowestText + insets().horizontal(); }

int UiStatusline::getDefaultHeight(int /*width*/) {
  return font_->getFontHeight() + insets().vertical();
}

UiResult UiStatusline::onUpdate(const UiMessage& message) {
  // Each source that is asked sets the text, and so asks for a new layout. Asking one that then
  // loses to another would keep the update passes going for ever.
  const bool asks_target = hasFlag(FLAG_UPDATE);
  setFlag(FLAG_UPDATE, false);
  UiLabel::onUpdate(message);
  setFlag(FLAG_UPDATE, asks_target);

  UiWindow* shell = getApp()->getFocusWindow();
  const bool answered = send(getApp()->getCursorWindow(), SEL_UPDATE, ID_QUERY_HELP) ||
                        (shell && send(shell->getKeyFocusWindow(), SEL_UPDATE, ID_QUERY_HELP)) ||
                        notify(SEL_UPDATE);
  if (!answered) setText(normal_);
  return 1;
}

UiResult UiStatusline::onDisplayChanged(const UiMessage& message) {
  adaptFrameToTheme();
  return UiLabel::onDisplayChanged(message);
}

void UiStatusline::save(UiStream& stream) const {
  UiLabel::save(stream);
  stream.save(normal_);
}

void UiStatusline::load(UiStream& stream) {
  UiLabel::load(stream);
  stream.load(normal_);
}

UI_DEFINE_CLASS(UiStatusbar, UiHorizontalFrame,
                on<&UiStatusbar::onDisplayChanged>(SEL_DISPLAY_CHANGED));

UiStatusbar::UiStatusbar() = default;

UiStatusbar::UiStatusbar(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                         const UiPadding& padding, int h_spacing, int v_spacing)
    : UiHorizontalFrame(parent, options, bounds, padding, h_spacing, v_spacing),
      corner_(new UiDragCorner(this)),
      line_(new UiStatusline(this)) {
  if (getApp()->isThemed()) setFlag(FLAG_WINDOWLESS_CHILDREN);
}

UiStatusbar::~UiStatusbar() = default;

void UiStatusbar::setCornerStyle(bool with_corner) {
  changeLayoutOptions(STATUSBAR_WITH_DRAGCORNER, with_corner ? STATUSBAR_WITH_DRAGCORNER : 0);
}

void UiStatusbar::destroy() {
  background_.reset();
  UiHorizontalFrame::destroy();
}

void UiStatusbar::layout() {
  if (getCornerStyle() && corner_->canResize()) {
    corner_->show();
    corner_->raise();
  } else {
    corner_->hide();
  }
  UiHorizontalFrame::layout();
}

void UiStatusbar::renderBackground() {
  background_ = std::make_unique<UiImage>(getApp(), width_, height_);
  UiPaintDevice dc = UiPaintDevice::forDrawable(*background_);
  dc.setBackground(back_color_);
  UiStripPainter().stretch(dc, area(), kBackground, 0, THEMED_ALL | THEMED_BUFFERED);
}

void UiStatusbar::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!background_ || background_->area() != area()) renderBackground();
  dc.drawImage(rectangle, background_.get(), rectangle.x, rectangle.y);
}

// The children stand on the themed background, and so have no windows of their own.
UiResult UiStatusbar::onDisplayChanged(const UiMessage& message) {
  background_.reset();
  if (getApp()->isThemed()) {
    setFlag(FLAG_WINDOWLESS_CHILDREN);
    for (UiWindow* child : children()) {
      child->markForRecreate();
      if (hasFlag(FLAG_CREATED)) child->create();
    }
  }
  return UiHorizontalFrame::onDisplayChanged(message);
}

void UiStatusbar::save(UiStream& stream) const {
  UiHorizontalFrame::save(stream);
  stream.save(corner_, line_);
}

void UiStatusbar::load(UiStream& stream) {
  UiHorizontalFrame::load(stream);
  stream.load(corner_, line_);
}

#include "gui/bars/toolbar_grip.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/axis.h"
#include "gui/toolkit/dc.h"

namespace {

constexpr int kBarWidth = 3;
constexpr int kBarDistance = 4;

}  // namespace

UI_DEFINE_CLASS(UiToolbarGrip, UiWindow, on<&UiToolbarGrip::onCrossing>(SEL_ENTER),
                on<&UiToolbarGrip::onCrossing>(SEL_LEAVE),
                on<&UiToolbarGrip::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiToolbarGrip::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiToolbarGrip::onMotion>(SEL_MOTION));

UiToolbarGrip::UiToolbarGrip(UiComposite* parent, UiObject* target, UiMessageId message,
                             uint32_t options, const UiRectangle& bounds)
    : UiWindow(parent, options, bounds),
      hilite_color_(getApp()->getHiliteColor()),
      shadow_color_(getApp()->getShadowColor()) {
  setFlag(FLAG_SHOWN);
  target_ = target;
  message_ = message;
  back_color_ = getApp()->getBaseColor();
  if (hasOption(TOOLBARGRIP_SEPARATOR)) {
    setFlag(FLAG_ENABLED, false);
    std::swap(hilite_color_, shadow_color_);
  }
}

int UiToolbarGrip::getDefaultWidth() { return kBarWidth + (isDoubleBar() ? kBarDistance : 0); }

void UiToolbarGrip::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  const UiAxis axis{height_ >= width_};
  const int length = axis.turn(area()).w;
  const auto fill = [&](const UiRectangle& box, UiColor color) {
    dc.fillRectangle(axis.turn(box), color);
  };
  for (int y = 0; y < getDefaultWidth(); y += kBarDistance) {
    fill({0, y, length, kBarWidth}, shadow_color_);
    fill({0, y, length - 1, kBarWidth - 1}, hilite_color_);
    fill({1, y + 1, length - 2, 1}, isActive() ? active_color_ : back_color_);
  }
}

void UiToolbarGrip::onCrossing(const UiMessage& message) {
  const bool entering = message.type() == SEL_ENTER;
  entering ? onEnter(message) : onLeave(message);
  if (!isEnabled() || hasFlag(FLAG_TRYDRAG | FLAG_DRAGGING)) return;
  setFlag(FLAG_ACTIVE, entering);
  updateArea();
}

void UiToolbarGrip::onLeftButtonPress() {
  if (!isEnabled()) return;
  grab();
  setFlag(FLAG_TRYDRAG);
  setFlag(FLAG_UPDATE, false);
}

bool UiToolbarGrip::onMotion(const UiMessage& message) {
  if (hasFlag(FLAG_DRAGGING)) {
    send(this, SEL_DRAGGED, 0, message.data);
    return true;
  }
  if (!hasFlag(FLAG_TRYDRAG) || !message.event().movedFar) return false;
  setFlag(FLAG_DRAGGING, send(this, SEL_BEGINDRAG, 0, message.data) != 0);
  setFlag(FLAG_TRYDRAG, false);
  return true;
}

void UiToolbarGrip::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return;
  if (hasFlag(FLAG_DRAGGING)) send(this, SEL_ENDDRAG, 0, message.data);
  ungrab();
  setFlag(FLAG_TRYDRAG | FLAG_DRAGGING, false);
  setFlag(FLAG_UPDATE);
}

void UiToolbarGrip::save(UiStream& stream) const {
  UiWindow::save(stream);
  stream.save(hilite_color_, shadow_color_, active_color_);
}

void UiToolbarGrip::load(UiStream& stream) {
  UiWindow::load(stream);
  stream.load(hilite_color_, shadow_color_, active_color_);
}

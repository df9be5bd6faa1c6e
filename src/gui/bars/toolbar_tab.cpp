#include "gui/bars/toolbar_tab.h"

#include "gui/base/stream.h"
#include "gui/toolkit/axis.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/themed_drawing.h"
#include "pictures/toolbar.h"

namespace {

constexpr UiStrip kExpandedStrip{pictures::toolbar::kExpandedTab, STRIP_STATES};
constexpr UiStrip kCollapsedStrip{pictures::toolbar::kCollapsedTab, STRIP_STATES};
constexpr UiStrip kGripDot{pictures::toolbar::kGripDot, 1};

constexpr int kThickness = 9;
constexpr int kLengthWithoutBar = 24;
constexpr int kDotSize = 3;
constexpr int kDotStep = kDotSize + 2;
constexpr int kThemedArrowRoom = 7;
constexpr int kPlainArrowRoom = 10;

}  // namespace

UI_DEFINE_CLASS(UiToolbarTab, UiFrame, on<&UiToolbarTab::onUpdate>(SEL_UPDATE),
                on<&UiToolbarTab::onCrossing>(SEL_ENTER), on<&UiToolbarTab::onCrossing>(SEL_LEAVE),
                on<&UiToolbarTab::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiToolbarTab::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiToolbarTab::onKeyPress>(SEL_KEYPRESS),
                on<&UiToolbarTab::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiToolbarTab::onUngrabbed>(SEL_UNGRABBED),
                on<&UiToolbarTab::onCmdCollapse>(SEL_COMMAND, ID_COLLAPSE, ID_UNCOLLAPSE),
                on<&UiToolbarTab::onUpdCollapse>(SEL_UPDATE, ID_COLLAPSE, ID_UNCOLLAPSE));

UiToolbarTab::UiToolbarTab(UiComposite* parent, UiObject* target, UiMessageId message,
                           uint32_t options, const UiRectangle& bounds)
    : UiFrame(parent, options, bounds, UiPadding::all(2)) {
  setFlag(FLAG_ENABLED | FLAG_BUFFERED);
  target_ = target;
  message_ = message;
}

void UiToolbarTab::collapse(bool collapsed) {
  if (collapsed == collapsed_) return;
  if (UiWindow* bar = toolbar()) collapsed ? bar->hide() : bar->show();
  changeLayout(collapsed_, collapsed);
}

void UiToolbarTab::setTabStyle(uint32_t style) {
  if (replaceOptions(TOOLBARTAB_VERTICAL, style)) updateArea();
}

int UiToolbarTab::defaultLength() const {
  UiWindow* bar = toolbar();
  if (!bar) return kLengthWithoutBar;
  return hasOption(TOOLBARTAB_VERTICAL) ? bar->getDefaultWidth() : bar->getDefaultHeight(0);
}

int UiToolbarTab::getDefaultWidth() { return standsUpright() ? kThickness : defaultLength(); }

int UiToolbarTab::getDefaultHeight(int) { return standsUpright() ? defaultLength() : kThickness; }

void UiToolbarTab::drawBackground(UiDC& dc, const UiRectangle&) {
  drawPlainFace(dc);
  drawPlainMarks(dc);
}

void UiToolbarTab::drawPlainFace(UiDC& dc) const {
  const bool sunken = isEnabled() && down_;
  const UiColor face = sunken ? colors_.hilite : isUnderCursor() ? active_color_ : back_color_;
  if (hasOption(FRAME_LINE)) {
    drawRelief(dc, area(), sunken ? FRAME_SUNKEN : FRAME_RAISED, face);
  } else {
    dc.fillRectangle(area(), face);
  }
}

// Two rows of dots, and an arrow at the end where the bar begins.
void UiToolbarTab::drawPlainMarks(UiDC& dc) const {
  const UiAxis axis{standsUpright()};
  const int length = axis.turn(area()).w;
  const bool from_far_end = hasOption(axis.farHint());
  const auto dot = [&](UiPoint point) {
    dc.fillRectangle(axis.turn(UiRectangle{point.x, point.y, 1, 1}), colors_.hilite);
    dc.fillRectangle(axis.turn(UiRectangle{point.x + 1, point.y + 1, 1, 1}), colors_.shadow);
  };
  const int start = from_far_end ? 3 : kPlainArrowRoom;
  for (int offset = 0; offset < length - kPlainArrowRoom - 5; offset += axis.vertical ? 3 : 4) {
    dot({start + offset, axis.vertical ? 5 : 2});
    dot({start + offset + 1, axis.vertical ? 2 : 5});
  }
  for (int step = 0; step < 3; ++step) {
    const int x = from_far_end ? length - 5 - step : 4 + step;
    dc.fillRectangle(axis.turn(UiRectangle{x, 2 + step, 1, 5 - 2 * step}), colors_.border);
  }
}

void UiToolbarTab::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (hasOption(TOOLBARTAB_VERTICAL)) return drawBackground(dc, rectangle);
  dc.setBackground(back_color_);
  if (dc.hasCapability(CAPABILITY_TRUE_COLOR_IMAGE) ||
      dc.hasCapability(CAPABILITY_CONSTANT_ALPHA)) {
    dc.fillRectangle(area(), back_color_);
    return drawThemed(dc, THEMED_ALL | THEMED_COPYSTRIPS);
  }
  UiOffScreen image(dc, area());
  drawThemed(image.dc(), THEMED_ALL);
  image.present();
}

void UiToolbarTab::drawThemed(UiDC& dc, uint32_t mode) {
  const int frame = down_             ? STRIP_PRESSED
                    : !isEnabled()    ? STRIP_DISABLED
                    : isUnderCursor() ? STRIP_HOT
                                      : STRIP_NORMAL;
  strips_.stretch(dc, area(), collapsed_ ? kCollapsedStrip : kExpandedStrip, frame, mode);

  const UiAxis axis{!collapsed_};
  const UiRectangle row = axis.turn(area());
  const int room = row.w - kThemedArrowRoom;
  const int first = room % kDotStep / 2 + 2 + kDotStep;
  for (int dot = 0; dot < room / kDotStep; ++dot) {
    strips_.center(dc, axis.turn(UiRectangle{first + dot * kDotStep, 0, kDotSize, row.h}), kGripDot,
                   0);
  }
}

void UiToolbarTab::setPressed(bool pressed) {
  down_ = pressed;
  setFlag(FLAG_PRESSED, pressed);
  setFlag(FLAG_UPDATE, !pressed);
  updateArea();
}

void UiToolbarTab::finishPress(bool toggle) {
  setPressed(false);
  if (!toggle) return;
  collapse(!collapsed_);
  notify(SEL_COMMAND, uiToData(collapsed_));
}

// Others may show and hide the bar too.
void UiToolbarTab::onUpdate(const UiMessage& message) {
  UiFrame::onUpdate(message);
  if (const UiWindow* bar = toolbar()) changeLayout(collapsed_, !bar->shown());
}

void UiToolbarTab::onCrossing(const UiMessage& message) {
  const bool entering = message.type() == SEL_ENTER;
  entering ? onEnter(message) : onLeave(message);
  if (isEnabled() && hasFlag(FLAG_PRESSED)) down_ = entering;
  updateArea();
}

bool UiToolbarTab::onLeftButtonPress(const UiMessage& message) {
  if (onButtonPress(message) || !isEnabled() || hasFlag(FLAG_PRESSED)) return false;
  setPressed(true);
  return true;
}

bool UiToolbarTab::onLeftButtonRelease(const UiMessage& message) {
  const bool on_the_tab = down_;
  if (onButtonRelease(message) || !isEnabled() || !hasFlag(FLAG_PRESSED)) return false;
  finishPress(on_the_tab);
  return true;
}

bool UiToolbarTab::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled() || hasFlag(FLAG_PRESSED)) return false;
  if (forward(message)) return true;
  if (message.event().mainKey() != KC_SPACE) return false;
  setPressed(true);
  return true;
}

bool UiToolbarTab::onKeyRelease(const UiMessage& message) {
  if (!isEnabled() || !hasFlag(FLAG_PRESSED)) return false;
  if (forward(message)) return true;
  if (message.event().mainKey() != KC_SPACE) return false;
  finishPress(true);
  return true;
}

void UiToolbarTab::onUngrabbed(const UiMessage& message) {
  forwardHandled(message);
  setPressed(false);
}

void UiToolbarTab::onUpdCollapse(const UiMessage& message) {
  command(message.sender, collapsed_ == (message.id() == ID_COLLAPSE) ? ID_CHECK : ID_UNCHECK);
}

void UiToolbarTab::save(UiStream& stream) const {
  UiFrame::save(stream);
  stream.save(active_color_);
}

void UiToolbarTab::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(active_color_);
}

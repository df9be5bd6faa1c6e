#include "gui/containers/tab_item.h"

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/themed_drawing.h"
#include "pictures/tabs.h"

namespace {

constexpr UiStrip kTabStrip{pictures::tabs::kTab, STRIP_STATES};
constexpr int kCurrentTabFrame = STRIP_PRESSED;
constexpr UiStrip kPageStrip{pictures::tabs::kTabPage, 1};

constexpr int kTabBorder = 2;
constexpr int kFocusInset = 2;
constexpr int kPagePadding = 4;
constexpr int kPageShadow = 2;

}  // namespace

UI_DEFINE_CLASS(UiTabItem, UiLabel, on<&UiTabItem::onFocusChange>(SEL_FOCUSIN),
                on<&UiTabItem::onFocusChange>(SEL_FOCUSOUT),
                on<&UiTabItem::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiTabItem::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiTabItem::onUngrabbed>(SEL_UNGRABBED), on<&UiTabItem::onKey>(SEL_KEYPRESS),
                on<&UiTabItem::onKey>(SEL_KEYRELEASE),
                on<&UiTabItem::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&UiTabItem::onHotKeyRelease>(SEL_KEYRELEASE, ID_HOTKEY));

UiTabItem::UiTabItem(UiTabBar* parent, const UiString& text, UiIcon* icon, uint32_t options,
                     const UiRectangle& bounds, const UiPadding& padding)
    : UiLabel(parent, text, icon, options, bounds, padding) {
  border_ = kTabBorder;
}

void UiTabItem::setTabOrientation(uint32_t style) {
  if (!replaceOptions(TABITEM_ORIENTATION_MASK, style)) return;
  recalc();
  updateArea();
}

void UiTabItem::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  drawOutline(dc);
  drawContents(dc, rectangle);
}

void UiTabItem::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (getTabOrientation() != TABITEM_TOP) return drawBackground(dc, rectangle);
  const auto* bar = dynamic_cast<UiTabBar*>(getParent());
  const bool current = bar && bar->indexOfTab(this) == bar->getCurrent();
  const int frame = !isEnabled() ? STRIP_DISABLED : current ? kCurrentTabFrame : STRIP_NORMAL;
  dc.setBackground(back_color_);
  strips_.stretch(dc, area(), kTabStrip, frame, THEMED_ALL | THEMED_BUFFERED);
  drawContents(dc, rectangle);
}

// Three sides with cut corners; the side towards the page stays open.
void UiTabItem::drawOutline(UiDC& dc) const {
  const auto draw = [&](UiColor color, std::initializer_list<UiSegment> lines) {
    dc.setForeground(color);
    dc.drawLineSegments(lines);
  };
  const int right = width_ - 1, bottom = height_ - 1;
  switch (getTabOrientation()) {
    case TABITEM_TOP:
      draw(colors_.hilite, {{0, 2, 0, bottom}, {0, 2, 2, 0}, {2, 0, right - 2, 0}});
      draw(colors_.shadow, {{right - 1, 1, right - 1, bottom}});
      draw(colors_.border, {{right - 1, 1, right, 2}, {right, 2, right, bottom - 1}});
      draw(colors_.hilite, {{right, bottom, right, bottom}});
      break;
    case TABITEM_LEFT:
      draw(colors_.hilite, {{2, 0, right, 0}, {0, 2, 1, 1}, {0, bottom - 1, 0, 2}});
      draw(colors_.shadow, {{2, bottom - 1, right, bottom - 1}});
      draw(colors_.border, {{3, bottom, right, bottom}});
      break;
    case TABITEM_RIGHT:
      draw(colors_.hilite, {{0, 0, right - 2, 0}, {right - 2, 0, right, 3}});
      draw(colors_.shadow,
           {{right - 1, 2, right - 1, bottom - 1}, {0, bottom - 1, right - 1, bottom - 1}});
      draw(colors_.border, {{0, bottom, right - 2, bottom},
                            {right, 3, right, bottom - 3},
                            {right - 2, bottom, right, bottom - 3}});
      break;
    default:
      draw(colors_.hilite, {{0, 0, 0, bottom - 3}, {0, bottom - 3, 1, bottom - 1}});
      draw(colors_.shadow, {{2, bottom - 1, right - 2, bottom - 1},
                            {right - 1, 0, right - 1, bottom - 2},
                            {right - 1, 0, right, 0}});
      draw(colors_.border, {{3, bottom, right - 3, bottom},
                            {right - 3, bottom, right, bottom - 3},
                            {right, 1, right, bottom - 3}});
  }
}

void UiTabItem::drawContents(UiDC& dc, const UiRectangle& rectangle) {
  dc.setBackground(back_color_);
  drawLabelIcon(dc);
  if (getText().empty()) return;
  drawCaption(dc, rectangle);
  if (isEnabled() && hasFocus()) drawFocusRectangle(dc, interior().shrunk(kFocusInset));
}

void UiTabItem::setPressed(bool pressed) {
  setFlag(FLAG_PRESSED, pressed);
  setFlag(FLAG_UPDATE, !pressed);
}

void UiTabItem::onFocusChange(const UiMessage& message) {
  message.type() == SEL_FOCUSIN ? onFocusIn(message) : onFocusOut(message);
  updateArea(interior());
}

bool UiTabItem::onLeftButtonPress(const UiMessage& message) {
  if (onButtonPress(message) || !isEnabled()) return false;
  open(message);
  setPressed(true);
  return true;
}

bool UiTabItem::onLeftButtonRelease(const UiMessage& message) {
  if (onButtonRelease(message) || !isEnabled()) return false;
  setPressed(false);
  return true;
}

void UiTabItem::onUngrabbed(const UiMessage& message) {
  forwardHandled(message);
  setPressed(false);
}

bool UiTabItem::onKey(const UiMessage& message) {
  const bool press = message.type() == SEL_KEYPRESS;
  if (press) setFlag(FLAG_HINT, false);
  if (!isEnabled()) return false;
  if (forward(message)) return true;
  if (message.event().mainKey() != KC_SPACE) return false;
  if (press) open(message);
  return true;
}

void UiTabItem::onHotKeyPress(const UiMessage& message) {
  send(this, SEL_FOCUS_SELF, 0, message.data);
  setFlag(FLAG_HINT, false);
  if (isEnabled()) open(message);
}

UI_DEFINE_CLASS(UiTabFrame, UiPacker);

UiTabFrame::UiTabFrame(UiComposite* parent, uint32_t options, const UiRectangle& bounds)
    : UiPacker(parent, options, bounds, UiPadding::all(kPagePadding), kPagePadding, kPagePadding) {}

void UiTabFrame::layout() {
  if (getApp()->isThemed()) {
    padding_.right = padding_.bottom = kPagePadding + kPageShadow;
  } else {
    padding_ = UiPadding::all(kPagePadding);
  }
  UiPacker::layout();
}

void UiTabFrame::paint(UiDC& dc, const UiRectangle&) {
  dc.setBackground(back_color_);
  strips_.stretch(dc, area(), kPageStrip, 0, THEMED_ALL | THEMED_BUFFERED);
}

#include "gui/menus/menu_button.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/control.h"
#include "gui/widgets/layout_axis.h"

namespace {

constexpr int kThemedSize = 15;
constexpr int kArrowBase = 11;
constexpr int kArrowLength = 5;

UiSpan attach(uint32_t attachment, UiSpan button, int size) {
  switch (attachment) {
    case MENUBUTTON_ATTACH_BOTH:
      return button;
    case MENUBUTTON_ATTACH_END:
      return {button.end() - size, size};
    case MENUBUTTON_ATTACH_CENTER:
      return {button.centered(size), size};
    default:
      return {button.start, size};
  }
}

}  // namespace

// clang-format off
UI_DEFINE_CLASS(UiMenuButton, UiLabel,
    on<&UiMenuButton::onUpdate>(SEL_UPDATE),
    on<&UiMenuButton::onEnter>(SEL_ENTER),
    on<&UiMenuButton::onLeave>(SEL_LEAVE),
    on<&UiMenuButton::onMotion>(SEL_MOTION),
    on<&UiMenuButton::onFocusChange>(SEL_FOCUSIN),
    on<&UiMenuButton::onFocusChange>(SEL_FOCUSOUT),
    on<&UiMenuButton::onUngrabbed>(SEL_UNGRABBED),
    on<&UiMenuButton::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiMenuButton::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiMenuButton::onKeyPress>(SEL_KEYPRESS),
    on<&UiMenuButton::onKeyRelease>(SEL_KEYRELEASE),
    on<&UiMenuButton::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
    on<&UiMenuButton::onCmdPost>(SEL_COMMAND, ID_POST),
    on<&UiMenuButton::onCmdUnpost>(SEL_COMMAND, ID_UNPOST));
// clang-format on

UiMenuButton::UiMenuButton(UiComposite* parent, const UiString& text, UiIcon* icon, UiPopup* pane,
                           uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiLabel(parent, text, icon, options, bounds, padding), pane_(pane) {
  setFlag(FLAG_BUFFERED);
}

// An open popup would be left pointing at its grab holder.
UiMenuButton::~UiMenuButton() { close(); }

void UiMenuButton::changeOptions(uint32_t mask, uint32_t bits) {
  if (replaceOptions(mask, bits)) updateArea();
}

void UiMenuButton::create() {
  UiLabel::create();
  if (pane_) pane_->create();
}

void UiMenuButton::detach() {
  UiLabel::detach();
  if (pane_) pane_->detach();
}

void UiMenuButton::destroy() {
  close();
  UiLabel::destroy();
}

void UiMenuButton::killFocus() {
  UiLabel::killFocus();
  command(this, ID_UNPOST);
}

bool UiMenuButton::contains(int x, int y) const {
  return uiOpenerContains(*this, open_ ? pane_ : nullptr, {x, y});
}

// ---- Size and look.

UiPoint UiMenuButton::glyphSize() {
  if (icon_) return {getIconWidth(), getIconSpaceHeight()};
  if (hasOption(MENUBUTTON_NOARROWS)) return {};
  return opensSideways() ? UiPoint{kArrowLength, kArrowBase} : UiPoint{kArrowBase, kArrowLength};
}

int UiMenuButton::getDefaultWidth() {
  if (hasOption(MENUBUTTON_THEMED)) return kThemedSize;
  const int gap = hasOption(ICON_BEFORE_TEXT | ICON_AFTER_TEXT) && !label_.empty() ? kIconGap : 0;
  const bool spans_pane = pane_ && !opensSideways() && getAttachment() == MENUBUTTON_ATTACH_BOTH;
  return std::max(glyphSize().x + gap + insets().horizontal(),
                  spans_pane ? pane_->getDefaultWidth() : 0);
}

int UiMenuButton::getDefaultHeight(int /*width*/) {
  if (hasOption(MENUBUTTON_THEMED)) return kThemedSize;
  const bool spans_pane = pane_ && opensSideways() && getAttachment() == MENUBUTTON_ATTACH_BOTH;
  return std::max(glyphSize().y + insets().vertical(),
                  spans_pane ? pane_->getDefaultHeight(pane_->getDefaultWidth()) : 0);
}

UiPoint UiMenuButton::glyphCorner() {
  const auto justified = [&](UiSpan room, int size, uint32_t start, uint32_t end, uint32_t last) {
    if (hasOption(end) && (!hasOption(start) || hasOption(last))) return room.end() - size;
    return hasOption(start) ? room.start : room.centered(size);
  };
  const UiPoint size = glyphSize();
  const int shift = open_ ? 1 : 0;
  return {shift + justified(uiColumns(contentArea()), size.x, JUSTIFY_LEFT, JUSTIFY_RIGHT,
                            ICON_AFTER_TEXT),
          shift + justified(uiRows(contentArea()), size.y, JUSTIFY_TOP, JUSTIFY_BOTTOM,
                            ICON_BELOW_TEXT)};
}

void UiMenuButton::drawFace(UiDC& dc) {
  const bool pushed = isEnabled() && open_;
  const bool flat = hasOption(MENUBUTTON_TOOLBAR) && !(isEnabled() && (open_ || isUnderCursor()));
  const UiColor face = pushed ? colors_.hilite : back_color_;
  if (flat || !hasOption(FRAME_LINE)) return dc.fillRectangle(area(), face);
  drawRelief(dc, area(), pushed ? FRAME_SUNKEN : FRAME_RAISED, face);
}

void UiMenuButton::drawArrow(UiDC& dc, UiPoint corner) {
  const auto triangle = [&](UiPoint a, UiPoint b, UiPoint c) {
    dc.fillPolygon({corner + a, corner + b, corner + c});
  };
  dc.setForeground(isEnabled() ? text_color_ : colors_.shadow);
  switch (getPopupStyle()) {
    case MENUBUTTON_RIGHT:
      return triangle({0, 0}, {0, 10}, {5, 5});
    case MENUBUTTON_LEFT:
      return triangle({5, 0}, {5, 10}, {0, 5});
    case MENUBUTTON_UP:
      return triangle({5, -1}, {0, 5}, {11, 5});
    default:
      return triangle({1, 0}, {5, 5}, {10, 0});
  }
}

void UiMenuButton::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  drawFace(dc);
  if (icon_) {
    const UiPoint shift = glyphCorner() - getIconBox().origin();
    dc.translateOrigin(shift);
    drawLabelIcon(dc);
    dc.translateOrigin(-shift);
  } else if (!hasOption(MENUBUTTON_NOARROWS)) {
    drawArrow(dc, glyphCorner());
  }
  if (label_.empty()) return;
  drawCaption(dc, rectangle);
  if (isEnabled() && hasFocus()) drawFocusRectangle(dc, interior().shrunk(2));
}

void UiMenuButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (hasOption(MENUBUTTON_THEMED) && getApp()->getTheme()->drawMenuButton(dc, *this)) return;
  drawBackground(dc, rectangle);
}

// ---- Opening and closing.

UiRectangle UiMenuButton::popupBounds() {
  const UiRectangle button = area().moved(translateToRoot({}));
  const int width = pane_->getAutoSize() ? pane_->getDefaultWidth() : pane_->getWidth();
  const bool measured = pane_->getAutoSize() || getPopupStyle() == MENUBUTTON_DOWN;
  const int height = measured ? pane_->getDefaultHeight(std::max(width, pane_->getDefaultWidth()))
                              : pane_->getHeight();
  if (opensSideways()) {
    const int x = getPopupStyle() == MENUBUTTON_RIGHT ? button.right() + offset_.x
                                                      : button.x - offset_.x - width;
    return uiRectangleOf({x, width}, attach(getAttachment(), uiRows(button), height))
        .moved({0, offset_.y});
  }
  const int below = button.bottom() + offset_.y;
  const bool above =
      getPopupStyle() == MENUBUTTON_UP || below + height > getTopmostAncestor()->getHeight();
  return uiRectangleOf(attach(getAttachment(), uiColumns(button), width),
                       {above ? button.y - offset_.y - height : below, height})
      .moved({offset_.x, 0});
}

UiResult UiMenuButton::onCmdPost(const UiMessage&) {
  if (pane_ && open_) {
    pane_->place(popupBounds());
  } else if (pane_) {
    pane_->forceRefresh();  // The entries take their state before they are measured.
    const UiRectangle at = popupBounds();
    pane_->openAt(this, at.x, at.y, at.w, at.h);
    setState(true);
    uiGrabWhenOutside(*this);
    grabKeyboard();
  }
  command(target_, ID_POST);
  return 1;
}

void UiMenuButton::close() {
  if (!open_) return;
  setState(false);
  if (isAlive(pane_)) pane_->dismiss();
  uiReleaseGrabs(*this);
  setPressed(false);  // The release may go to the popup.
}

UiResult UiMenuButton::onCmdUnpost(const UiMessage& message) {
  close();
  command(target_, ID_UNPOST, message.data);
  return 1;
}

void UiMenuButton::toggle() {
  if (open_ || isEnabled()) command(this, open_ ? ID_UNPOST : ID_POST);
}

// ---- Input.

void UiMenuButton::setPressed(bool pressed) {
  setFlag(FLAG_PRESSED, pressed);
  setFlag(FLAG_UPDATE, !pressed);
}

void UiMenuButton::showHover() {
  if (isEnabled() && (hasOption(MENUBUTTON_TOOLBAR) || getApp()->getTheme()->trackHover())) {
    updateArea();
  }
}

UiResult UiMenuButton::onUpdate(const UiMessage& message) {
  uiUpdateOrWithdraw(*this, message, MENUBUTTON_AUTOHIDE, MENUBUTTON_AUTOGRAY);
  return 1;
}

UiResult UiMenuButton::onEnter(const UiMessage& message) {
  UiLabel::onEnter(message);
  showHover();
  return 1;
}

UiResult UiMenuButton::onLeave(const UiMessage& message) {
  UiLabel::onLeave(message);
  if (open_ && message.event().code == CROSSING_NORMAL) uiGrabWhenOutside(*this);
  showHover();
  return 1;
}

UiResult UiMenuButton::onMotion(const UiMessage& message) {
  if (!open_ || !pane_) return 0;
  const bool in_pane = pane_->contains(message.event().rootX, message.event().rootY);
  if (in_pane == grabbed()) in_pane ? ungrab() : grab();
  return 1;
}

UiResult UiMenuButton::onFocusChange(const UiMessage& message) {
  message.type() == SEL_FOCUSIN ? onFocusIn(message) : onFocusOut(message);
  updateArea(interior());
  return 1;
}

UiResult UiMenuButton::onUngrabbed(const UiMessage& message) {
  forward(message);
  setPressed(false);
  return command(this, ID_UNPOST);
}

UiResult UiMenuButton::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (forward(message)) return 1;
  if (open_ || !area().contains(message.event().windowPoint())) return command(this, ID_UNPOST);
  if (!isEnabled()) return 1;
  setPressed(true);
  return command(this, ID_POST);
}

UiResult UiMenuButton::onLeftButtonRelease(const UiMessage& message) {
  setPressed(false);
  if (!isEnabled()) return 0;
  if (!forward(message) && message.event().movedFar) command(this, ID_UNPOST);
  return 1;
}

UiResult UiMenuButton::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if ((paneIsShown() && pane_->handle(message)) || forward(message)) return 1;
  // Return on a highlighted entry was the entry's, even where a disabled one let it pass.
  const bool on_entry = paneIsShown() && pane_->findActiveChild();
  if (message.event().mainKey() == KC_RETURN && !on_entry) toggle();
  return 1;
}

UiResult UiMenuButton::onKeyRelease(const UiMessage& message) {
  if (paneIsShown() && pane_->handle(message)) return 1;
  return isEnabled() && (forward(message) || message.event().mainKey() == KC_SPACE);
}

UiResult UiMenuButton::onHotKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  toggle();
  return 1;
}

void UiMenuButton::save(UiStream& stream) const {
  UiLabel::save(stream);
  stream.save(pane_, offset_.x, offset_.y);
}

void UiMenuButton::load(UiStream& stream) {
  UiLabel::load(stream);
  stream.load(pane_, offset_.x, offset_.y);
}

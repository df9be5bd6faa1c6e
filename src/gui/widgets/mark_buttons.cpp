#include "gui/widgets/mark_buttons.h"

#include <string_view>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/widgets/control.h"

namespace {

// s shadow, b border, h highlight, - base, o face, * dot
constexpr std::string_view kRadioMark[] = {
    "    ssss    ",  //
    "  ssbbbbss  ",  //
    " sbboooobbh ",  //
    " sboooooo-h ",  //
    "sbooo**ooo-h",  //
    "sboo****oo-h",  //
    "sboo****oo-h",  //
    "sbooo**ooo-h",  //
    " sboooooo-h ",  //
    " sb-oooo--h ",  //
    "  hh----hh  ",  //
    "    hhhh    ",
};

constexpr UiSegment kTick[] = {{3, 5, 5, 7}, {3, 6, 5, 8}, {3, 7, 5, 9},
                               {5, 7, 9, 3}, {5, 8, 9, 4}, {5, 9, 9, 5}};

}  // namespace

UI_DEFINE_CLASS(UiMarkButton, UiLabel, on<&UiMarkButton::onUpdate>(SEL_UPDATE),
                on<&UiMarkButton::onFocusChange>(SEL_FOCUSIN),
                on<&UiMarkButton::onFocusChange>(SEL_FOCUSOUT),
                on<&UiMarkButton::onCrossing>(SEL_ENTER), on<&UiMarkButton::onCrossing>(SEL_LEAVE),
                on<&UiMarkButton::onUngrabbed>(SEL_UNGRABBED),
                on<&UiMarkButton::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiMarkButton::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiMarkButton::onKeyPress>(SEL_KEYPRESS),
                on<&UiMarkButton::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiMarkButton::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&UiMarkButton::onHotKeyRelease>(SEL_KEYRELEASE, ID_HOTKEY),
                on<&UiMarkButton::onCmdCheck>(SEL_COMMAND, ID_CHECK),
                on<&UiMarkButton::onCmdUncheck>(SEL_COMMAND, ID_UNCHECK),
                on<&UiMarkButton::onCmdIndeterminate>(SEL_COMMAND, ID_INDETERMINATE),
                on<&UiMarkButton::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiMarkButton::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiMarkButton::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE));

UiMarkButton::UiMarkButton(UiComposite* parent, const UiString& text, UiObject* target,
                           UiMessageId message, uint32_t options, const UiRectangle& bounds,
                           const UiPadding& padding)
    : UiLabel(parent, text, nullptr, options, bounds, padding),
      face_color_(getApp()->getBackColor()) {
  target_ = target;
  message_ = message;
}

void UiMarkButton::setStyle(uint32_t style) {
  if (replaceOptions(kStyleMask, style)) updateArea();
}

void UiMarkButton::disable() {
  cancelPress();
  UiLabel::disable();
}

int UiMarkButton::markSize() const {
  return getApp()->getTheme()->getMarkSize(kind()).value_or(UiTheme::kPlainMarkSize);
}

void UiMarkButton::onCmdSetValue(const UiMessage& message) {
  setCheck(static_cast<UiCheck>(message.integer()));
}

void UiMarkButton::onCmdSetIntValue(const UiMessage& message) {
  setCheck(static_cast<UiCheck>(message.as<uint8_t>()));
}

void UiMarkButton::onUpdate(const UiMessage& message) {
  uiUpdateOrWithdraw(*this, message, CHECKBUTTON_AUTOHIDE, CHECKBUTTON_AUTOGRAY);
}

// ---- Pressing.

void UiMarkButton::repaintMark() {
  if (getApp()->getTheme()->trackHover()) updateArea(getIconBox());
}

void UiMarkButton::beginPress() {
  before_press_ = check_;
  setCheck(pressedValue(check_));
  setFlag(FLAG_PRESSED);
  setFlag(FLAG_UPDATE, false);
  repaintMark();
}

bool UiMarkButton::endPress() {
  setFlag(FLAG_PRESSED, false);
  setFlag(FLAG_UPDATE);
  repaintMark();
  return check_ != before_press_;
}

void UiMarkButton::cancelPress() {
  if (hasFlag(FLAG_PRESSED) && endPress()) setCheck(before_press_);
}

void UiMarkButton::release(const UiMessage& message) {
  const bool changed = endPress();
  if (!forward(message) && changed) reportChange();
}

// After the focus has gone, the release of a key that holds the button will go elsewhere.
void UiMarkButton::onFocusChange(const UiMessage& message) {
  if (message.type() == SEL_FOCUSOUT && !grabbed()) cancelPress();
  updateArea(interior());
  message.type() == SEL_FOCUSIN ? onFocusIn(message) : onFocusOut(message);
}

void UiMarkButton::onCrossing(const UiMessage& message) {
  const bool inside = message.type() == SEL_ENTER;
  inside ? onEnter(message) : onLeave(message);
  if (isEnabled() && hasFlag(FLAG_PRESSED)) {
    setCheck(inside ? pressedValue(before_press_) : before_press_);
  }
  repaintMark();
}

void UiMarkButton::onUngrabbed(const UiMessage& message) {
  cancelPress();
  forward(message);
}

bool UiMarkButton::onLeftButtonPress(const UiMessage& message) {
  send(this, SEL_FOCUS_SELF, 0, message.data);
  setFlag(FLAG_HINT, false);
  if (!isEnabled() || hasFlag(FLAG_PRESSED)) return false;
  grab();
  if (!forward(message)) beginPress();
  return true;
}

bool UiMarkButton::onLeftButtonRelease(const UiMessage& message) {
  if (grabbed()) ungrab();
  if (!isEnabled()) cancelPress();
  if (!hasFlag(FLAG_PRESSED)) return false;
  release(message);
  return true;
}

bool UiMarkButton::takesKeys(const UiEvent& event) const {
  return isEnabled() && !event.has(STATE_CONTROL | STATE_ALT);
}

bool UiMarkButton::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!takesKeys(message.event()) || hasFlag(FLAG_PRESSED)) return false;
  if (forward(message)) return true;
  if (!isActivationKey(message.event())) return false;
  beginPress();
  return true;
}

bool UiMarkButton::onKeyRelease(const UiMessage& message) {
  if (!takesKeys(message.event()) || !hasFlag(FLAG_PRESSED)) return false;
  if (!isActivationKey(message.event())) return forward(message);
  release(message);
  return true;
}

void UiMarkButton::onHotKeyPress(const UiMessage& message) {
  send(this, SEL_FOCUS_SELF, 0, message.data);
  setFlag(FLAG_HINT, false);
  if (isEnabled() && !hasFlag(FLAG_PRESSED)) beginPress();
}

void UiMarkButton::onHotKeyRelease() {
  if (isEnabled() && hasFlag(FLAG_PRESSED) && endPress()) reportChange();
}

// ---- Drawing.

void UiMarkButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawMark(dc, *this, kind(), check_)) {
    drawBackground(dc, rectangle);
  }
}

void UiMarkButton::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
  drawMark(dc, getIconBox().origin());
  drawCaption(dc, rectangle, /*etch=*/{1, 1});
  if (isEnabled() && hasFocus()) {
    if (!label_.empty()) {
      drawFocusRectangle(dc, getTextBox().grown(1));
    } else if (kind() == MARK_CHECK) {
      drawFocusRectangle(dc, getIconBox().grown(2));
    }
  }
  drawFrame(dc, area());
}

void UiMarkButton::save(UiStream& stream) const {
  UiLabel::save(stream);
  stream.save(face_color_);
}

void UiMarkButton::load(UiStream& stream) {
  UiLabel::load(stream);
  stream.load(face_color_);
}

UI_DEFINE_CLASS(UiCheckButton, UiMarkButton);

void UiCheckButton::drawMark(UiDC& dc, UiPoint at) {
  const bool grayed = !isEnabled() || getCheck() == CHECK_MAYBE;
  const UiRectangle box{at.x, at.y, UiTheme::kPlainMarkSize, UiTheme::kPlainMarkSize};
  dc.fillRectangle(box, grayed ? colors_.base : face_color_);
  drawDoubleSunkenRectangle(dc, box);
  if (getCheck() == CHECK_OFF) return;
  dc.setForeground(grayed ? colors_.shadow : text_color_);
  for (const auto& [x1, y1, x2, y2] : kTick)
    dc.drawLine(at.x + x1, at.y + y1, at.x + x2, at.y + y2);
}

UI_DEFINE_CLASS(UiRadioButton, UiMarkButton, on<&UiRadioButton::onRadioUncheck>(SEL_RADIO_UNCHECK));

// The other buttons' targets hear first, and may delete this one.
void UiRadioButton::reportChange() {
  send(getParent(), SEL_RADIO_CHECKED);
  if (isAlive(this)) UiMarkButton::reportChange();
}

bool UiRadioButton::onRadioUncheck() {
  if (getCheck() == CHECK_OFF) return false;
  setCheck(CHECK_OFF);
  return notify(SEL_COMMAND, uiToData(CHECK_OFF));
}

void UiRadioButton::drawMark(UiDC& dc, UiPoint at) {
  const UiColor face = isEnabled() ? face_color_ : colors_.base;
  const UiColor dot = isEnabled() ? text_color_ : colors_.shadow;
  const std::pair<char, UiColor> palette[] = {
      {'s', colors_.shadow}, {'b', colors_.border}, {'h', colors_.hilite},
      {'-', colors_.base},   {'o', face},           {'*', getCheck() == CHECK_OFF ? face : dot}};
  for (const auto& [symbol, color] : palette) {
    dc.setForeground(color);
    for (int y = 0; y < std::ssize(kRadioMark); ++y) {
      for (int x = 0; x < std::ssize(kRadioMark[y]); ++x) {
        if (kRadioMark[y][x] == symbol) dc.drawPoint(at.x + x, at.y + y);
      }
    }
  }
}

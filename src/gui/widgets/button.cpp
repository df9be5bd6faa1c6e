/*
 * Turns pointer, key and hot key messages into presses and clicks, and draws the button in a plain
 * or a themed look. Pointer and key presses start in beginPress and end in endPress; release wraps
 * the latter and adds the command that makes a click. FLAG_PRESSED tells that a press is under
 * way, while state_ tells how the button looks. The two differ when the pointer is dragged out
 * during a press or when the program has engaged the button.
 */
#include "gui/widgets/button.h"

#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/theme.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/widgets/control.h"
#include "pictures/widgets.h"

namespace {

constexpr UiStrip kPushButton{pictures::widgets::kPushButton, 5};
constexpr UiStrip kToolButton{pictures::widgets::kToolButton, 6};
// Only the push button strip is asked for this frame, because themedFrame returns for toolbar
// buttons before it considers the default look.
constexpr int kDefaultButtonFrame = STRIP_STATES;

}  // namespace

// Key messages are mapped twice: with ID_HOTKEY they come from the hot key, which clicks at once,
// and without it from a key that presses and releases the button.
UI_DEFINE_CLASS(UiButton, UiLabel, on<&UiButton::onUpdate>(SEL_UPDATE),
                on<&UiButton::onEnter>(SEL_ENTER), on<&UiButton::onLeave>(SEL_LEAVE),
                on<&UiButton::onFocusIn>(SEL_FOCUSIN), on<&UiButton::onFocusOut>(SEL_FOCUSOUT),
                on<&UiButton::onUngrabbed>(SEL_UNGRABBED),
                on<&UiButton::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiButton::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiButton::onKeyPress>(SEL_KEYPRESS),
                on<&UiButton::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiButton::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&UiButton::onHotKeyRelease>(SEL_KEYRELEASE, ID_HOTKEY),
                on<&UiButton::onCmdCheck>(SEL_COMMAND, ID_CHECK),
                on<&UiButton::onCmdUncheck>(SEL_COMMAND, ID_UNCHECK),
                on<&UiButton::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiButton::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiButton::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE));

UiButton::UiButton(UiComposite* parent, const UiString& text, UiIcon* icon, UiObject* target,
                   UiMessageId message, uint32_t options, const UiRectangle& bounds,
                   const UiPadding& padding)
    : UiLabel(parent, text, icon, options, bounds, padding) {
  target_ = target;
  message_ = message;
  // The protected default constructor sets the same two flags, so a change here belongs there too.
  setFlag(FLAG_BUFFERED | FLAG_CONSUMES_RETURN);
  setFlag(FLAG_DEFAULT, hasOption(BUTTON_DEFAULT | BUTTON_INITIAL));
  if (hasOption(BUTTON_INITIAL)) setInitial();
  if (hasOption(BUTTON_LINK)) back_color_ = kUiWhite;
}

void UiButton::setButtonStyle(uint32_t style) {
  // The mask 0x7800000 covers the four styles from BUTTON_AUTOGRAY to BUTTON_DEFAULT.
  // BUTTON_INITIAL (0x8000000) and BUTTON_LINK (0x10000000) lie outside it and cannot be switched
  // here.
  if (replaceOptions(BUTTON_STYLE_MASK, style)) updateArea();
}

void UiButton::create() {
  UiLabel::create();
  if (hasOption(BUTTON_DEFAULT)) setDefault(DEFAULT_ON);
}

void UiButton::destroy() {
  strips_.release();
  UiLabel::destroy();
}

void UiButton::enable() {
  UiLabel::enable();
  if (hasOption(BUTTON_AUTOHIDE)) command(this, ID_SHOW);
}

// A disabled button would never see its release.
void UiButton::disable() {
  if (hasOption(BUTTON_AUTOHIDE)) command(this, ID_HIDE);
  // This ends the press without a click, since endPress sends no command.
  if (hasFlag(FLAG_PRESSED)) endPress();
  UiLabel::disable();
}

void UiButton::setFocus() {
  UiLabel::setFocus();
  if (hasOption(BUTTON_DEFAULT)) setDefault(DEFAULT_ON);
  updateArea();
}

void UiButton::killFocus() {
  UiLabel::killFocus();
  if (hasOption(BUTTON_DEFAULT)) setDefault(DEFAULT_REPAINT);
  updateArea();
}

void UiButton::onCmdSetValue(const UiMessage& message) {
  setState(static_cast<UiButtonState>(message.integer()));
}

void UiButton::onCmdSetIntValue(const UiMessage& message) {
  // Here the data refers to an int32_t, whereas ID_SETVALUE carries the number itself.
  setState(static_cast<UiButtonState>(message.as<int32_t>()));
}

UiResult UiButton::onUpdate(const UiMessage& message) {
  uiUpdateOrWithdraw(*this, message, BUTTON_AUTOHIDE, BUTTON_AUTOGRAY);
  return 1;
}

// ---- Pressing.

void UiButton::showPressed(bool down) {
  // An engaged button keeps its state through the whole press, so release still finds it in and
  // clicks.
  if (state_ != STATE_ENGAGED) setState(down ? STATE_DOWN : STATE_UP);
}

void UiButton::beginPress() {
  showPressed(true);
  setFlag(FLAG_PRESSED);
  // FLAG_UPDATE stays cleared until endPress sets it again, so whatever ends a press must go
  // through endPress and not just clear FLAG_PRESSED.
  setFlag(FLAG_UPDATE, false);
}

void UiButton::endPress() {
  showPressed(false);
  setFlag(FLAG_PRESSED, false);
  setFlag(FLAG_UPDATE);
}

void UiButton::release(const UiMessage& message) {
  // Read before endPress, which puts the state back to STATE_UP. If the pointer was dragged out,
  // trackPointer has already set STATE_UP, so was_in is false and no command follows.
  const bool was_in = state_ != STATE_UP;
  endPress();
  if (!forward(message) && was_in) notify(SEL_COMMAND, getUserData());
}

void UiButton::trackPointer(bool inside) {
  if (!isEnabled()) return;
  if (hasFlag(FLAG_PRESSED) && state_ != STATE_ENGAGED) {
    showPressed(inside);
  } else if (hasOption(BUTTON_LINK)) {
    setUnderlined(inside);
    UiCursor* cursor = getApp()->getDefaultCursor(inside ? CURSOR_HAND : CURSOR_ARROW);
    setDefaultCursor(cursor);
    setDragCursor(cursor);
  }
  // Hovering changes the face of a toolbar button even when state_ stays the same, so it needs a
  // repaint of its own.
  if (hasOption(BUTTON_TOOLBAR) || getApp()->getTheme()->trackHover()) updateArea();
}

UiResult UiButton::onEnter(const UiMessage& message) {
  UiLabel::onEnter(message);
  trackPointer(/*inside=*/true);
  return 1;
}

UiResult UiButton::onLeave(const UiMessage& message) {
  UiLabel::onLeave(message);
  trackPointer(/*inside=*/false);
  return 1;
}

UiResult UiButton::onFocusIn(const UiMessage& message) {
  updateArea();
  return UiLabel::onFocusIn(message);
}

// The release of a key that holds the button will go elsewhere.
UiResult UiButton::onFocusOut(const UiMessage& message) {
  // A press by the pointer goes on, because the grab still brings its release here.
  if (hasFlag(FLAG_PRESSED) && !grabbed()) endPress();
  updateArea();
  return UiLabel::onFocusOut(message);
}

UiResult UiButton::onUngrabbed(const UiMessage& message) {
  // Losing the grab cancels the press: endPress is called instead of release, so no command is
  // sent.
  endPress();
  return forwardHandled(message);
}

UiResult UiButton::onLeftButtonPress(const UiMessage& message) {
  send(this, SEL_FOCUS_SELF, 0, message.data);
  setFlag(FLAG_HINT, false);
  // A button already held by a key ignores the pointer, so one press cannot start inside another.
  if (!isEnabled() || hasFlag(FLAG_PRESSED)) return 0;
  grab();
  if (!forward(message)) beginPress();
  return 1;
}

UiResult UiButton::onLeftButtonRelease(const UiMessage& message) {
  // The grab is given up before the flag is tested, because a target that took the press itself
  // leaves the button grabbed but without FLAG_PRESSED.
  if (grabbed()) ungrab();
  if (!hasFlag(FLAG_PRESSED)) return 0;
  if (!isEnabled()) {
    endPress();
    return 0;
  }
  release(message);
  return 1;
}

bool UiButton::isActivationKey(const UiEvent& event) const {
  return isEnabled() && !event.has(STATE_CONTROL | STATE_ALT) &&
         (event.mainKey() == KC_RETURN || event.mainKey() == KC_SPACE);
}

UiResult UiButton::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isActivationKey(message.event())) return 0;
  // Repeated key presses while the key is held find FLAG_PRESSED set. They are still consumed, but
  // do not start or forward a second press.
  if (!hasFlag(FLAG_PRESSED) && !forward(message)) beginPress();
  return 1;
}

UiResult UiButton::onKeyRelease(const UiMessage& message) {
  if (!isActivationKey(message.event())) return 0;
  if (hasFlag(FLAG_PRESSED)) release(message);
  return 1;
}

UiResult UiButton::onHotKeyPress(const UiMessage& /*message*/) {
  setFlag(FLAG_HINT, false);
  // A hot key clicks as it goes down and never calls beginPress. During a press by other means it
  // does nothing, so that press yields at most its own click.
  if (isEnabled() && !hasFlag(FLAG_PRESSED)) notify(SEL_COMMAND, getUserData());
  return 1;
}

UiResult UiButton::onHotKeyRelease(const UiMessage& /*message*/) {
  if (isEnabled() && hasFlag(FLAG_PRESSED)) endPress();
  return 1;
}

// ---- Drawing.

void UiButton::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  drawPlainFace(dc);
  drawContents(dc, rectangle);
}

void UiButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  drawThemedFace(dc);
  drawContents(dc, rectangle);
}

void UiButton::drawPlainFace(UiDC& dc) {
  // A disabled button is drawn raised and in its normal colour, even while it is engaged.
  const bool engaged = isEnabled() && state_ == STATE_ENGAGED;
  const bool in = isEnabled() && state_ != STATE_UP;
  const UiColor face = engaged ? colors_.hilite : back_color_;
  const uint32_t relief = in ? FRAME_SUNKEN : FRAME_RAISED;
  const bool toolbar = hasOption(BUTTON_TOOLBAR);
  const bool at_rest = !engaged && !(isEnabled() && isUnderCursor());

  if (!hasOption(FRAME_SUNKEN | FRAME_RAISED) || (toolbar && at_rest)) {
    dc.fillRectangle(area(), face);
  } else if (isDefault() && !toolbar) {
    // The relief is one pixel smaller than the button and moves up and left when pressed. At 80 by
    // 24 it is {1, 1, 79, 23} when up and {0, 0, 79, 23} when in. It touches two outer edges
    // either way, so the border has to be drawn after it.
    const int corner = in ? 0 : 1;
    drawRelief(dc, {corner, corner, width_ - 1, height_ - 1}, relief, face);
    drawBorderRectangle(dc, area());
  } else {
    drawRelief(dc, area(), relief, face);
  }
}

// Whether Return would press this button.
bool UiButton::looksDefault() {
  UiWindow* shell = getShell();
  if (shell != getApp()->getFocusWindow()) return false;
  const UiWindow* typing = shell->getKeyFocusWindow();
  // When another button has the focus, its FLAG_CONSUMES_RETURN takes this look away from the
  // default button, as Return would go to the focused one.
  return hasFocus() || (isDefault() && !(typing && typing->hasFlag(FLAG_CONSUMES_RETURN)));
}

std::optional<int> UiButton::themedFrame() {
  const bool toolbar = hasOption(BUTTON_TOOLBAR);
  if (!toolbar && getFrameStyle() == FRAME_NONE) return {};
  // The order sets the priority: pressed or engaged wins over hot, and hot over disabled. A
  // toolbar button that is neither in nor under the pointer shows no frame.
  if (state_ != STATE_UP) return STRIP_PRESSED;
  if (isEnabled() && isUnderCursor()) return STRIP_HOT;
  if (toolbar) return {};
  if (!isEnabled()) return STRIP_DISABLED;
  return looksDefault() ? kDefaultButtonFrame : STRIP_NORMAL;
}

void UiButton::drawThemedFace(UiDC& dc) {
  dc.setBackground(back_color_);
  if (const std::optional<int> frame = themedFrame()) {
    const bool blends = isWindowless() && dc.hasCapability(CAPABILITY_CONSTANT_ALPHA);
    strips_.stretch(dc, area(), hasOption(BUTTON_TOOLBAR) ? kToolButton : kPushButton, *frame,
                    THEMED_ALL | THEMED_BUFFERED | (blends ? THEMED_COPYSTRIPS : 0));
  } else if (hasOption(BUTTON_LINK) || !isWindowless()) {
    // A windowless button with no frame that is not a link skips this fill, so what lies beneath
    // it stays visible.
    dc.fillRectangle(area(), back_color_);
  }
}

void UiButton::drawContents(UiDC& dc, const UiRectangle& rectangle) {
  drawLabelIcon(dc, /*shaded=*/isActive() || isUnderCursor());
  drawCaption(dc, rectangle);
  // The rectangle surrounds the caption, so a button with only an icon gets none.
  if (isEnabled() && hasFocus() && !label_.empty()) drawFocusRectangle(dc, getTextBox().grown(1));
}

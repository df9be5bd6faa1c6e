/*
 * Turns mouse, key and dialog input on a colour swatch into reports to its target. Presses and
 * releases are first offered to the target as they come. When it declines, the well sends itself a
 * higher message such as SEL_CLICKED or SEL_COMMAND, whose handler passes it on with the stored
 * colour. rgba_ is the colour that counts, and well_ caches its two blended halves for painting,
 * so later changes go through setRGBA, which keeps both in step and repaints. Reports from the
 * colour dialog arrive under their own id and end in the same setter.
 */
#include "gui/colors/color_well.h"

#include "gui/colors/color_selector.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/widgets/control.h"
#include "texts/color_selector.h"

// SEL_CHANGED and SEL_COMMAND are told apart by id: 0 is the well's own report, ID_COLORDIALOG
// comes from the open dialog, and the two SET ids are orders from outside that store a colour
// without telling the target.
UI_DEFINE_CLASS(
    UiColorWell, UiFrame, on<&UiColorWell::onMotion>(SEL_MOTION),
    on<&UiColorWell::onFocusChange>(SEL_FOCUSIN), on<&UiColorWell::onFocusChange>(SEL_FOCUSOUT),
    on<&UiColorWell::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiColorWell::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiColorWell::onMiddleButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiColorWell::onMiddleButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiColorWell::onKeyPress>(SEL_KEYPRESS), on<&UiColorWell::onKeyRelease>(SEL_KEYRELEASE),
    on<&UiColorWell::onUngrabbed>(SEL_UNGRABBED), on<&UiColorWell::onChanged>(SEL_CHANGED, 0),
    on<&UiColorWell::onCommand>(SEL_COMMAND, 0), on<&UiColorWell::onClicked>(SEL_CLICKED),
    on<&UiColorWell::onDoubleClicked>(SEL_DOUBLECLICKED),
    on<&UiColorWell::onTripleClicked>(SEL_TRIPLECLICKED),
    on<&UiColorWell::onSelectionChange>(SEL_SELECTION_GAINED),
    on<&UiColorWell::onSelectionChange>(SEL_SELECTION_LOST),
    on<&UiColorWell::onQueryTip>(SEL_UPDATE, ID_QUERY_HINT),
    on<&UiColorWell::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP),
    on<&UiColorWell::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
    on<&UiColorWell::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
    on<&UiColorWell::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
    on<&UiColorWell::onDialogChanged>(SEL_CHANGED, UiColorWell::ID_COLORDIALOG),
    on<&UiColorWell::onDialogCommand>(SEL_COMMAND, UiColorWell::ID_COLORDIALOG));

namespace {

constexpr uint32_t kTakesReturn = FLAG_CONSUMES_RETURN;

// Blends each channel with a grey background by alpha; adding 127 before the division rounds to
// the nearest whole. Red 200 with alpha 128 gives (255 * 127 + 200 * 128 + 127) / 255 = 227 over
// white and 100 over black.
UiColor over(UiColor color, unsigned background) {
  const unsigned alpha = grAlpha(color);
  const auto channel = [&](unsigned value) {
    return (background * (255 - alpha) + value * alpha + 127) / 255;
  };
  return uiRgb(channel(grRed(color)), channel(grGreen(color)), channel(grBlue(color)));
}

bool isReturn(uint32_t code) { return code == KC_RETURN || code == KC_KP_ENTER; }

}  // namespace

UiColorWell::UiColorWell(UiComposite* parent, UiColor color, UiObject* target, UiMessageId message,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding), rgba_(color) {
  setFlag(FLAG_ENABLED | FLAG_MARKED | kTakesReturn);
  target_ = target;
  message_ = message;
  // The initialiser stores rgba_ without setRGBA, so the two halves have to be worked out here.
  computeWell();
  setDefaultCursor(getApp()->getDefaultCursor(CURSOR_HAND));
}

UiColorWell::UiColorWell() { setFlag(FLAG_ENABLED | FLAG_MARKED | kTakesReturn); }

void UiColorWell::computeWell() {
  well_[0] = over(rgba_, 255);
  well_[1] = over(rgba_, 0);
}

void UiColorWell::setRGBA(UiColor color) {
  // Alpha is replaced before the comparison, so a translucent version of the opaque colour already
  // stored counts as no change and causes no repaint.
  if (isOpaqueOnly()) color = uiWithAlpha(color, kGrOpaque);
  if (color == rgba_) return;
  rgba_ = color;
  computeWell();
  updateArea();
}

void UiColorWell::setOpaqueOnly(bool opaque) {
  if (opaque) {
    // The option must be set first, because setRGBA looks at it to strip the alpha of the colour
    // already held. That alpha is lost: switching the option off later does not bring it back.
    replaceOptions(COLORWELL_OPAQUEONLY, COLORWELL_OPAQUEONLY);
    setRGBA(rgba_);
  } else {
    replaceOptions(COLORWELL_OPAQUEONLY, 0);
  }
}

void UiColorWell::create() {
  UiFrame::create();
  getApp()->registerDragType(u"application/x-color");
}

void UiColorWell::detach() { UiFrame::detach(); }

void UiColorWell::drawBackground(UiDC& dc, const UiRectangle&) {
  const int w = width_;
  const int h = height_;
  const UiPadding& p = padding_;
  // A windowless well lies on what its parent painted.
  if (!isWindowless()) {
    // Clears only a ring 3 pixels wide inside the padding, plus the padding itself. The sunken
    // frame and the two triangles cover the rest.
    dc.setForeground(back_color_);
    dc.fillRectangle(0, 0, w, p.top + 3);
    dc.fillRectangle(0, p.top + 3, p.left + 3, h - p.top - p.bottom - 6);
    dc.fillRectangle(w - p.right - 3, p.top + 3, p.right + 3, h - p.top - p.bottom - 6);
    dc.fillRectangle(0, h - p.bottom - 3, w, p.bottom + 3);
  }
  if (hasSelection()) {
    dc.setForeground(getBorderColors().border);
    dc.drawRectangle(p.left + 1, p.top + 1, w - p.right - p.left - 3, h - p.bottom - p.top - 3);
  }
  // The colour starts 5 pixels in: 3 for the ring that holds the focus and selection outlines, 2
  // for the sunken frame. A well of 19 by 19 without padding is thus coloured from 5 to 14 both
  // ways.
  const int left = p.left + 5;
  const int top = p.top + 5;
  const int right = w - p.right - 5;
  const int bottom = h - p.bottom - 5;
  dc.setForeground(well_[0]);
  // The two triangles share the diagonal from bottom left to top right, so together they fill the
  // square.
  dc.fillPolygon({{left, top}, {left, bottom}, {right, top}});
  dc.setForeground(well_[1]);
  dc.fillPolygon({{left, bottom}, {right, bottom}, {right, top}});
  drawDoubleSunkenRectangle(
      dc, {p.left + 3, p.top + 3, w - p.right - p.left - 6, h - p.bottom - p.top - 6});
  if (hasFocus()) {
    drawFocusRectangle(dc, {p.left, p.top, w - p.right - p.left, h - p.bottom - p.top});
  }
}

void UiColorWell::save(UiStream& stream) const {
  UiFrame::save(stream);
  // The blended halves are stored along with the colour, so load needs no computeWell. Both
  // functions must keep the same order of fields.
  stream.save(well_[0], well_[1], rgba_, tip_, help_);
}

void UiColorWell::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(well_[0], well_[1], rgba_, tip_, help_);
}

// ---- Messages.

UiResult UiColorWell::onFocusChange(const UiMessage& message) {
  message.type() == SEL_FOCUSIN ? UiFrame::onFocusIn(message) : UiFrame::onFocusOut(message);
  updateArea();
  return 1;
}

UiResult UiColorWell::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (isEnabled()) {
    grab();
    // Only a first click that the target declines clears FLAG_UPDATE. The release sets it again,
    // and so does onUngrabbed when the grab ends some other way.
    if (!offer(message) && message.event().clickCount == 1) setFlag(FLAG_UPDATE, false);
  }
  return 1;
}

UiResult UiColorWell::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 1;
  if (grabbed()) ungrab();
  setFlag(FLAG_UPDATE);
  // A target that takes the release suppresses everything below: no click, no command and no
  // dialog.
  if (offer(message)) return 1;
  const UiEvent& event = message.event();
  switch (event.clickCount) {
    case 1:
      tellSelf(SEL_CLICKED, rgba_);
      // A command needs the pointer to be let go on the very pixel where it was pressed. After a
      // drag the well still reports the click, but not the command.
      if (event.windowX == event.pressX && event.windowY == event.pressY) {
        tellSelf(SEL_COMMAND, rgba_);
      }
      break;
    case 2:
      tellSelf(SEL_DOUBLECLICKED, rgba_);
      break;
    case 3:
      tellSelf(SEL_TRIPLECLICKED, rgba_);
      break;
    default:
      break;
  }
  return 1;
}

UiResult UiColorWell::onMiddleButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  grab();
  offer(message);
  return 1;
}

UiResult UiColorWell::onMiddleButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (grabbed()) ungrab();
  return offer(message);
}

UiResult UiColorWell::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  if (offer(message)) return 1;
  const uint32_t code = message.event().code;
  if (isReturn(code) || code == KC_SPACE) {
    // The press only holds back updates; the action itself waits for onKeyRelease.
    setFlag(FLAG_UPDATE, false);
    return 1;
  }
  return 0;
}

UiResult UiColorWell::onKeyRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  setFlag(FLAG_UPDATE);
  if (offer(message)) return 1;
  const uint32_t code = message.event().code;
  // Return stands in for a double click and so can open the dialog, while the space bar does what
  // a single click without movement does.
  if (isReturn(code)) {
    tellSelf(SEL_DOUBLECLICKED, rgba_);
    return 1;
  }
  if (code == KC_SPACE) {
    tellSelf(SEL_CLICKED, rgba_);
    tellSelf(SEL_COMMAND, rgba_);
    return 1;
  }
  return 0;
}

UiResult UiColorWell::onUngrabbed(const UiMessage& message) {
  forward(message);
  setFlag(FLAG_UPDATE);
  return 1;
}

UiResult UiColorWell::onChanged(const UiMessage& message) {
  const auto color = static_cast<UiColor>(message.integer());
  // Repeating the current colour tells the target nothing, which keeps a cancelled dialog without
  // changes from sending a needless SEL_CHANGED.
  if (color == rgba_) return 1;
  setRGBA(color);
  if (target_) tellTarget(SEL_CHANGED);
  return 1;
}

// Sends the stored rgba_ and ignores the colour in the incoming message, so whoever wants to
// report a new colour has to store it first.
UiResult UiColorWell::onCommand() { return tellTarget(SEL_COMMAND); }

UiResult UiColorWell::onClicked() {
  // The selection is claimed only if the target did not take the click and the well does not hold
  // it already.
  if (!tellTarget(SEL_CLICKED) && !hasSelection()) {
    const UiDragType types[] = {kUiStringType, getApp()->registerDragType(u"application/x-color")};
    acquireSelection(types);
  }
  return 1;
}

// The dialog follows the user live; Cancel brings the old colour back.
UiResult UiColorWell::onDoubleClicked() {
  // The target can take the double click and so replace the dialog with something of its own.
  if (tellTarget(SEL_DOUBLECLICKED) || hasOption(COLORWELL_SOURCEONLY)) return 1;
  const UiColor old = rgba_;
  UiColorDialog dialog(this, texts::color_selector::kChooseColor);
  dialog.setTarget(this);
  dialog.setMessage(ID_COLORDIALOG);
  dialog.setRGBA(old);
  dialog.setOpaqueOnly(isOpaqueOnly());
  if (dialog.execute(PLACEMENT_OWNER) == 0) {
    // SEL_CHANGED has to come first: it puts the old colour back into rgba_, which onCommand then
    // reports. In the reverse order the target would get the dialog's last colour as the final
    // one.
    tellSelf(SEL_CHANGED, old);
    tellSelf(SEL_COMMAND, old);
  }
  return 1;
}

UiResult UiColorWell::onTripleClicked() { return tellTarget(SEL_TRIPLECLICKED); }

UiResult UiColorWell::onSelectionChange(const UiMessage& message) {
  forward(message);
  updateArea();
  return 1;
}

bool UiColorWell::onQueryTip(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, tip_);
}

bool UiColorWell::onQueryHelp(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, help_);
}

UiResult UiColorWell::onDialogChanged(const UiMessage& message) {
  // FLAG_UPDATE stays off while the user drags in the dialog, until onDialogCommand reports the
  // completed change and sets it again.
  setFlag(FLAG_UPDATE, false);
  setRGBA(static_cast<UiColor>(message.integer()));
  notify(SEL_CHANGED, message.data);
  return 1;
}

UiResult UiColorWell::onDialogCommand(const UiMessage& message) {
  setRGBA(static_cast<UiColor>(message.integer()));
  notify(SEL_COMMAND, message.data);
  setFlag(FLAG_UPDATE);
  return 1;
}

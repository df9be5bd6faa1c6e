// A label's text, state and messages. label_layout.cpp places and draws its contents.
#include "gui/widgets/label.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/control.h"

namespace {

// Positions of the parts between tabs, counted from 0.
enum TextPart { kCaption, kTip, kHelp };

// "&Open\tOpens a file" gives "Open": the first part, without the mark.
UiString captionOf(const UiString& text) { return text.sectionStripped(kCaption, u'\t', u'&'); }

}  // namespace

UI_DEFINE_CLASS(UiLabel, UiFrame, on<&UiLabel::onHotKeyPress>(SEL_KEYPRESS, ID_HOTKEY),
                on<&UiLabel::onHandled>(SEL_KEYRELEASE, ID_HOTKEY),
                on<&UiLabel::onCmdSetStringValue>(SEL_COMMAND, ID_SETSTRINGVALUE),
                on<&UiLabel::onCmdGetStringValue>(SEL_COMMAND, ID_GETSTRINGVALUE),
                on<&UiLabel::onQueryHint>(SEL_UPDATE, ID_QUERY_HINT),
                on<&UiLabel::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP),
                on<&UiLabel::onStockChanged>(SEL_STOCK_CHANGED),
                on<&UiLabel::onDisplayChanged>(SEL_DISPLAY_CHANGED));

UiLabel::UiLabel(UiComposite* parent, const UiString& text, UiIcon* icon, uint32_t options,
                 const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding),
      label_(captionOf(text)),
      icon_(icon),
      font_(getApp()->getNormalFont()),
      text_color_(getApp()->getForeColor()),
      hotkey_(uihotkeyfromlabel(text)),
      hotoff_(uihotkeyoffset(text)),
      tip_(text.section(kTip, u'\t')),
      help_(text.section(kHelp, u'\t')) {}

void UiLabel::create() {
  // Only on the first call, so that the hot key is not registered twice.
  if (!hasFlag(FLAG_CREATED)) {
    if (hotkey_) addHotKey(hotkey_);
    // Until now the font may have measured everything as 0.
    word_layout_.reset();
    setFlag(FLAG_RECALC);
  }
  UiFrame::create();
  font_->create();
  if (icon_) icon_->create();
}

void UiLabel::detach() {
  UiFrame::detach();
  font_->detach();
  if (icon_) icon_->detach();
}

void UiLabel::destroy() {
  // Undoes the registration made in create(), before the base takes the window down.
  if (hotkey_) removeHotKey(hotkey_);
  UiFrame::destroy();
}

void UiLabel::enable() { uiSetEnabled(*this, true); }

void UiLabel::disable() { uiSetEnabled(*this, false); }

void UiLabel::setText(const UiString& text) {
  const UiString caption = captionOf(text);
  if (caption == label_) return;
  const bool registered = hasFlag(FLAG_CREATED);
  // The old key must go before hotkey_ is overwritten, or it could no longer be named. Before
  // creation nothing is registered, and create() adds whichever key is then current.
  if (registered && hotkey_) removeHotKey(hotkey_);
  hotkey_ = uihotkeyfromlabel(text);
  hotoff_ = uihotkeyoffset(text);
  if (registered && hotkey_) addHotKey(hotkey_);
  // The word layout was filled with the old caption. wordLayout() makes a new one at the next use.
  word_layout_.reset();
  changeLayout(label_, caption);
}

void UiLabel::setTipText(const UiString& text) {
  tip_ = text;
  setFlag(FLAG_HINT, false);
}

void UiLabel::setHelpText(const UiString& text) {
  help_ = text;
  setFlag(FLAG_HELP, false);
}

void UiLabel::setIcon(UiIcon* icon) {
  // A window that exists needs its icon ready for the next paint; otherwise create() sees to it.
  if (icon && hasFlag(FLAG_CREATED)) icon->create();
  changeLayout(icon_, icon);
}

void UiLabel::setFont(UiFont* font) {
  if (uiRequireFont(*this, font) == font_) return;
  if (hasFlag(FLAG_CREATED)) font->create();
  // The word layout was made with the old font, so it has to go before anything measures again.
  word_layout_.reset();
  changeLayout(font_, font);
}

void UiLabel::setJustify(uint32_t mode) {
  if (!replaceOptions(JUSTIFY_MASK, mode)) return;
  // Justifying moves the contents but leaves the default size alone, so placing them anew is
  // enough. setIconPosition() does change that size, as stacked contents add up in height, and
  // calls recalc().
  setFlag(FLAG_RECALC);
  updateArea();
}

void UiLabel::setIconPosition(uint32_t mode) {
  if (!replaceOptions(ICON_POSITION_MASK, mode)) return;
  recalc();
  updateArea();
}

void UiLabel::setLabelStyle(uint32_t style) { changeLayout(label_style_, style); }

void UiLabel::onHotKeyPress(const UiMessage& message) {
  // The search starts after the label, goes down through nested focus containers by their first
  // child, and then takes the first enabled sibling that accepts the focus. `control` ends up null
  // when there is none.
  UiWindow* control = getNext();
  while (control && control->isFocusContainer()) control = control->getFirst();
  while (control && !(control->isEnabled() && control->canFocus())) control = control->getNext();
  send(control, SEL_FOCUS_SELF, 0, message.data);
}

void UiLabel::onCmdSetStringValue(const UiMessage& message) {
  setText(uiStringArgument(*this, message));
}

void UiLabel::onCmdGetStringValue(const UiMessage& message) {
  // Assigns through the returned reference, so the caption lands in the string that the message
  // refers to.
  uiStringArgument(*this, message) = label_;
}

UiResult UiLabel::onQueryHint(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, tip_);
}

UiResult UiLabel::onQueryHelp(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, help_);
}

// Stock fonts change in place, so the measured words are stale.
UiResult UiLabel::onStockChanged(const UiMessage& message) {
  // Dropped before the base handler, so that any measuring it causes starts afresh.
  word_layout_.reset();
  return UiFrame::onStockChanged(message);
}

UiResult UiLabel::onDisplayChanged(const UiMessage& message) {
  word_layout_.reset();
  return UiFrame::onDisplayChanged(message);
}

void UiLabel::save(UiStream& stream) const {
  UiFrame::save(stream);
  // The hot key and its offset are stored by themselves because label_ no longer has the "&" to
  // derive them from. The boxes and the shown line are left out, as placeContents() computes them.
  // load() must read in this same order.
  stream.save(label_, icon_, font_, hotkey_, hotoff_, text_color_, tip_, help_);
}

void UiLabel::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(label_, icon_, font_, hotkey_, hotoff_, text_color_, tip_, help_);
}

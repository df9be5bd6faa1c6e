/*
 * Keeps a whole number inside a range and shows it in a text field beside two arrows. Arrow
 * commands and the Up and Down keys go through step(), which wraps or stops the result and hands
 * it to setValue(); typed text arrives from the field as SEL_CHANGED and goes straight into
 * value_. Code that writes value_ has to keep it between low_ and high_. The field's setText()
 * sends no message, so showing a value does not loop back into onChgEntry(). The setters are
 * silent too: the target hears only from the message handlers.
 */
#include "gui/lists/spinner.h"

#include <string>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/arrow_button.h"

// The field and both arrows have the spinner as their target and are told apart by ID alone, so
// the IDs passed in the constructor must match these entries.
UI_DEFINE_CLASS(UiSpinner, UiPacker, on<&UiSpinner::onKeyPress>(SEL_KEYPRESS),
                on<&UiSpinner::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiSpinner::onUpdUp>(SEL_UPDATE, UiSpinner::ID_INCREMENT),
                on<&UiSpinner::onUpdDown>(SEL_UPDATE, UiSpinner::ID_DECREMENT),
                on<&UiSpinner::onCmdUp>(SEL_COMMAND, UiSpinner::ID_INCREMENT),
                on<&UiSpinner::onCmdDown>(SEL_COMMAND, UiSpinner::ID_DECREMENT),
                on<&UiSpinner::onCmdEntry>(SEL_COMMAND, UiSpinner::ID_ENTRY),
                on<&UiSpinner::onChgEntry>(SEL_CHANGED, UiSpinner::ID_ENTRY),
                on<&UiSpinner::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiSpinner::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiSpinner::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
                on<&UiSpinner::onCmdSetIntRange>(SEL_COMMAND, ID_SETINTRANGE),
                on<&UiSpinner::onCmdGetIntRange>(SEL_COMMAND, ID_GETINTRANGE));

namespace {

constexpr uint32_t kArrowOptions = FRAME_RAISED | FRAME_THICK | ARROW_REPEAT;

bool isUpKey(uint32_t code) { return code == KC_UP || code == KC_KP_UP; }
bool isDownKey(uint32_t code) { return code == KC_DOWN || code == KC_KP_DOWN; }

}  // namespace

UiSpinner::UiSpinner(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                     uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiPacker(parent, options, bounds) {
  setFlag(FLAG_SHOWN | FLAG_ENABLED);
  target_ = target;
  message_ = message;
  field_ = new UiTextField(this, columns, this, ID_ENTRY, TEXTFIELD_INTEGER_INPUT | JUSTIFY_RIGHT,
                           {}, padding);
  up_ = new UiArrowButton(this, this, ID_INCREMENT, kArrowOptions | ARROW_UP);
  down_ = new UiArrowButton(this, this, ID_DECREMENT, kArrowOptions | ARROW_DOWN);
  low_ = hasOption(SPIN_NO_MIN) ? INT32_MIN : 0;
  high_ = hasOption(SPIN_NO_MAX) ? INT32_MAX : 100;
  value_ = 0;
  // setValue(0) would not do here: value_ is already 0, so it would return before writing the
  // text.
  showValue();
}

// The locale's grouping would make a text that the field's own filter refuses.
void UiSpinner::showValue() { field_->setText(UiString::fromUtf8(std::to_string(value_))); }

// The early return also leaves the text alone, so a typed text is not rewritten when it already
// stands for this value. std::clamp needs low_ <= high_, which setRange() and load() ensure.
void UiSpinner::setValue(int32_t value) {
  value = std::clamp(value, low_, high_);
  if (value == value_) return;
  value_ = value;
  showValue();
}

void UiSpinner::setRange(int32_t low, int32_t high) {
  if (low > high) uifatal("%s::setRange: trying to set negative range.\n", getClassName());
  if (low == low_ && high == high_) return;
  low_ = low;
  high_ = high;
  // Only a value that the new range moves is written again: under 0 to 20, 50 becomes 20 and is
  // shown, while 15 keeps its text.
  const int32_t before = value_;
  value_ = std::clamp(value_, low_, high_);
  if (value_ != before) showValue();
}

void UiSpinner::setIncrement(int32_t increment) {
  if (increment < 1) {
    uifatal("%s::setIncrement: negative or zero increment specified.\n", getClassName());
  }
  increment_ = increment;
}

void UiSpinner::step(int64_t delta) {
  if (low_ >= high_) return;
  int64_t next = int64_t{value_} + delta;
  if (hasOption(SPIN_CYCLIC)) {
    const int64_t span = int64_t{high_} - low_ + 1;
    // The % operator keeps the sign of its left side, hence the added span and the second %. With
    // 0 to 100 the span is 101: one down from 0 gives -1, then 100; one up from 100 gives 101,
    // then 0.
    next = low_ + ((next - low_) % span + span) % span;
  }
  setValue(static_cast<int32_t>(std::clamp<int64_t>(next, low_, high_)));
}

void UiSpinner::setCyclic(bool cyclic) { replaceOptions(SPIN_CYCLIC, cyclic ? SPIN_CYCLIC : 0); }

bool UiSpinner::isTextVisible() const { return field_->shown(); }

void UiSpinner::setTextVisible(bool visible) {
  if (replaceOptions(SPIN_NO_TEXT, visible ? 0 : SPIN_NO_TEXT)) recalc();
}

void UiSpinner::setSpinnerStyle(uint32_t style) {
  if (!replaceOptions(SPIN_STYLE_MASK, style)) return;
  // An open end only widens the range, so value_ still fits and needs no clamp.
  if (style & SPIN_NO_MIN) low_ = INT32_MIN;
  if (style & SPIN_NO_MAX) high_ = INT32_MAX;
  recalc();
}

UiFont* UiSpinner::getFont() const { return field_->getFont(); }
void UiSpinner::setFont(UiFont* font) { field_->setFont(font); }
bool UiSpinner::isEditable() const { return field_->isEditable(); }
void UiSpinner::setEditable(bool editable) { field_->setEditable(editable); }
void UiSpinner::setHelpText(const UiString& text) { field_->setHelpText(text); }
void UiSpinner::setTipText(const UiString& text) { field_->setTipText(text); }

// ---- Geometry and look.

void UiSpinner::layout() {
  const int b = getBorderWidth();
  const int inner = getHeight() - 2 * b;
  // Both arrows get the rounded-down half, one measured from the top and one from the bottom, so
  // an odd row stays free between them. Height 25 with border 2 gives inner 21 and half 10: the
  // arrows start at 2 and 13, and row 12 is left over.
  const int half = inner / 2;
  if (hasOption(SPIN_NO_TEXT)) {
    up_->place({b, b, getWidth() - 2 * b, half});
    down_->place({b, getHeight() - half - b, getWidth() - 2 * b, half});
  } else {
    const int text_width = getWidth() - kArrowWidth - 2 * b;
    field_->place({b, b, text_width, inner});
    up_->place({b + text_width, b, kArrowWidth, half});
    down_->place({b + text_width, getHeight() - half - b, kArrowWidth, half});
  }
  UiWindow::layout();
}

int UiSpinner::getDefaultWidth() {
  return (hasOption(SPIN_NO_TEXT) ? 0 : field_->getDefaultWidth()) + kArrowWidth +
         2 * getBorderWidth();
}

int UiSpinner::getDefaultHeight(int /*width*/) {
  return field_->getDefaultHeight(field_->getDefaultWidth()) + 2 * getBorderWidth();
}

void UiSpinner::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawComboFrame(dc, *this)) drawBackground(dc, rectangle);
}

void UiSpinner::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(field_, up_, down_, low_, high_, increment_, value_);
}

void UiSpinner::load(UiStream& stream) {
  UiPacker::load(stream);
  stream.load(field_, up_, down_, low_, high_, increment_, value_);
  // std::clamp needs ordered bounds, so high_ is raised before value_ is clamped: a stored range
  // of 10 to 5 becomes 10 to 10.
  high_ = std::max(high_, low_);
  increment_ = std::max(increment_, 1);
  value_ = std::clamp(value_, low_, high_);
}

// ---- Messages.

UiResult UiSpinner::onKeyPress(const UiMessage& message) {
  if (!isEnabled()) return 0;
  // The target sees the key first, and a non-zero answer keeps it from both stepping and typing.
  if (target_ && notify(SEL_KEYPRESS, message.data)) return 1;
  const uint32_t code = message.event().code;
  if (isUpKey(code) || isDownKey(code)) {
    isUpKey(code) ? increment() : decrement();
    tellCommand();
    return 1;
  }
  return field_->handle(message.sender, message.selector, message.data);
}

UiResult UiSpinner::onKeyRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  if (target_ && notify(SEL_KEYRELEASE, message.data)) return 1;
  const uint32_t code = message.event().code;
  // The press of such a key never reached the field, so its release is kept back as well.
  if (isUpKey(code) || isDownKey(code)) return 1;
  return field_->handle(message.sender, message.selector, message.data);
}

void UiSpinner::onUpdUp(const UiMessage& message) {
  const bool can = isEnabled() && (hasOption(SPIN_CYCLIC) || value_ < high_);
  send(message.sender, SEL_COMMAND, can ? ID_ENABLE : ID_DISABLE);
}

void UiSpinner::onUpdDown(const UiMessage& message) {
  const bool can = isEnabled() && (hasOption(SPIN_CYCLIC) || low_ < value_);
  send(message.sender, SEL_COMMAND, can ? ID_ENABLE : ID_DISABLE);
}

UiResult UiSpinner::onCmdUp() {
  if (!isEnabled()) return 0;
  increment();
  tellCommand();
  return 1;
}

UiResult UiSpinner::onCmdDown() {
  if (!isEnabled()) return 0;
  decrement();
  tellCommand();
  return 1;
}

// The text stays as typed, also where the value was clamped.
void UiSpinner::onCmdEntry() {
  // As value_ is always in range, this class's own setValue() returns at once; the call matters
  // for a class that overrides it.
  setValue(value_);
  tellCommand();
}

// A text that reads as no number leaves the value as it was.
void UiSpinner::onChgEntry(const UiMessage& /*message*/) {
  const std::optional<int32_t> typed = field_->getText().toLong();
  if (!typed) return;
  // The text is not corrected while the user types. With 10 to 100, typing 5 sets the value to 10,
  // and a following 0 makes the text 50 and the value 50; writing 10 back in between would have
  // turned that into 100.
  const int32_t value = std::clamp(*typed, low_, high_);
  if (value == value_) return;
  value_ = value;
  notify(SEL_CHANGED, uiToData(value_));
}

void UiSpinner::onCmdSetIntRange(const UiMessage& message) {
  const auto& range = message.as<int32_t[2]>();
  setRange(range[0], range[1]);
}

void UiSpinner::onCmdGetIntRange(const UiMessage& message) {
  auto& range = message.as<int32_t[2]>();
  range[0] = low_;
  range[1] = high_;
}

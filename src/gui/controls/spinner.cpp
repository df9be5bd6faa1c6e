/*
 * Builds a composite of a text field and two arrow buttons, and the 64-bit value behind it. The
 * children send their commands to the spinner itself, where the base class turns them into
 * increment, decrement or setFromText; the derived class computes the new value, clamps it and
 * stores it. Storing tells the target at once but only schedules the display:
 * processPendingChanges later rewrites the text, the step and the limit flags. The update handlers
 * of the arrows read those flags to switch the arrows on and off.
 */
#include "gui/controls/spinner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "gui/lists/text_field.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/arrow_button.h"

namespace {

constexpr uint32_t kUpArrow = ARROW_REPEAT | ARROW_UP | FRAME_RAISED;
constexpr uint32_t kDownArrow = ARROW_REPEAT | ARROW_DOWN | FRAME_RAISED;

bool isUpKey(uint32_t code) { return code == KC_UP || code == KC_KP_UP; }
bool isDownKey(uint32_t code) { return code == KC_DOWN || code == KC_KP_DOWN; }
// Releases of these keys are swallowed by onKeyRelease, although the presses of left and right do
// go to the field.
bool isArrowKey(uint32_t code) {
  return isUpKey(code) || isDownKey(code) || code == KC_LEFT || code == KC_RIGHT ||
         code == KC_KP_LEFT || code == KC_KP_RIGHT;
}

// A size is written with a unit and perhaps a fraction, so only a plain number restricts the field
// to integer input. Without arrows the field is read-only as well.
uint32_t fieldOptions(uint32_t options) {
  uint32_t field = options & SPINNER_FIELD_OPTIONS;
  if (!(options & SPINNER_SIZE)) field |= TEXTFIELD_INTEGER_INPUT;
  if (options & SPINNER_NO_ARROWS) field |= TEXTFIELD_READ_ONLY;
  return field | FRAME_NONE;
}

// A double that may lie beyond what 64 bits hold, toward zero.
int64_t clampedToInteger(double value) {
  // As a double this literal becomes 2 to the 63rd, one more than INT64_MAX. The test must
  // therefore include equality: casting that value would be undefined, while the next smaller
  // double still fits.
  constexpr double kLimit = 9223372036854775807.0;
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return INT64_MAX;
  if (value <= -kLimit) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

// clang-format off
UI_DEFINE_CLASS(CvBaseSpinner, UiPacker,
    on<&CvBaseSpinner::onKeyPress>(SEL_KEYPRESS),
    on<&CvBaseSpinner::onKeyRelease>(SEL_KEYRELEASE),
    on<&CvBaseSpinner::onFocusSelf>(SEL_FOCUS_SELF),
    on<&CvBaseSpinner::onFocusOut>(SEL_FOCUSOUT),
    on<&CvBaseSpinner::onCmdUp>(SEL_COMMAND, CvBaseSpinner::ID_UP),
    on<&CvBaseSpinner::onCmdDown>(SEL_COMMAND, CvBaseSpinner::ID_DOWN),
    on<&CvBaseSpinner::onUpdUp>(SEL_UPDATE, CvBaseSpinner::ID_UP),
    on<&CvBaseSpinner::onUpdDown>(SEL_UPDATE, CvBaseSpinner::ID_DOWN),
    on<&CvBaseSpinner::onCmdText>(SEL_COMMAND, CvBaseSpinner::ID_TEXT),
    on<&CvBaseSpinner::onChgText>(SEL_CHANGED, CvBaseSpinner::ID_TEXT));
// clang-format on

CvBaseSpinner::CvBaseSpinner(UiComposite* parent, int columns, UiObject* target,
                             UiMessageId message, uint32_t options, const UiRectangle& bounds,
                             const UiPadding& padding)
    : UiPacker(parent, options, bounds) {
  target_ = target;
  message_ = message;
  setFlag(FLAG_SHOWN | FLAG_ENABLED);
  // The spinner is the target of its own children, and the ids choose the handlers in the table
  // above.
  field_ = new UiTextField(this, columns, this, ID_TEXT, fieldOptions(options), {}, padding);
  up_ = new UiArrowButton(this, this, ID_UP, kUpArrow);
  down_ = new UiArrowButton(this, this, ID_DOWN, kDownArrow);
  // The text and the arrows follow the value at the update pass after it changed.
  setFlag(FLAG_CHANGE_UPDATES);
}

bool CvBaseSpinner::canFocus() const { return field_->canFocus(); }

void CvBaseSpinner::enable() {
  if (hasFlag(FLAG_ENABLED)) return;
  UiPacker::enable();
  updateArea();
}

void CvBaseSpinner::disable() {
  if (!hasFlag(FLAG_ENABLED)) return;
  UiPacker::disable();
  updateArea();
}

void CvBaseSpinner::layout() {
  const int b = border_;
  const int h = height_ - 2 * b;
  // With an odd inner height the arrows leave one row free between them: height 25 and border 2
  // give 21 rows, so two arrows of 10 at y 2 and y 13.
  const int arrow_height = h / 2;
  int arrow_width = 0;
  if (hasArrows()) {
    arrow_width = up_->getDefaultWidth();
    up_->show();
    down_->show();
  } else {
    up_->hide();
    down_->hide();
  }
  int arrow_x = b;
  if (!hasText()) {
    field_->hide();
    // Without the field the arrows start at the border and share the whole inner width.
    arrow_width = width_ - 2 * b;
  } else {
    field_->show();
    // With width 100, border 2 and arrows 13 wide the field gets 83 pixels and the arrows start at
    // 85. Without arrows their width stays 0 and the field takes everything.
    const int text_width = width_ - arrow_width - 2 * b;
    field_->position(b, b, text_width, h);
    arrow_x = b + text_width;
  }
  if (hasArrows()) {
    up_->position(arrow_x, b, arrow_width, arrow_height);
    down_->position(arrow_x, height_ - arrow_height - b, arrow_width, arrow_height);
  }
  setFlag(FLAG_DIRTY, false);
}

int CvBaseSpinner::getDefaultWidth() {
  const int text = hasText() ? field_->getDefaultWidth() : 0;
  return text + (hasArrows() ? 2 * border_ + kArrowRoom : 0);
}

int CvBaseSpinner::getDefaultHeight(int width) {
  return field_->getDefaultHeight(width) + 2 * border_;
}

void CvBaseSpinner::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawComboFrame(dc, *this)) UiPacker::drawBackground(dc, rectangle);
}

UiResult CvBaseSpinner::onKeyPress(const UiMessage& message) {
  if (!isEnabled()) return 0;
  const uint32_t code = message.event().code;
  if (isUpKey(code)) {
    // The step goes through the same command as a click on the arrow. The key counts as handled
    // even when the arrow is disabled at the limit, so the field does not see it.
    if (up_->hasFlag(FLAG_ENABLED)) command(this, ID_UP, message.data);
    return 1;
  }
  if (isDownKey(code)) {
    if (down_->hasFlag(FLAG_ENABLED)) command(this, ID_DOWN, message.data);
    if (target_) notify(SEL_COMMAND, message.data);
    return 1;
  }
  return field_->handle(message);
}

UiResult CvBaseSpinner::onKeyRelease(const UiMessage& message) {
  if (!hasFlag(FLAG_ENABLED)) return 0;
  const uint32_t code = message.event().code;
  if (isArrowKey(code)) return 1;
  if (code == KC_RETURN || code == KC_KP_ENTER) {
    command(this, ID_TEXT);
    return 1;
  }
  return field_->handle(message);
}

UiResult CvBaseSpinner::onFocusSelf(const UiMessage& message) { return field_->handle(message); }

UiResult CvBaseSpinner::onFocusOut(const UiMessage& message) {
  // A message without a sender is reported as handled and not passed to the field.
  return message.sender ? field_->handle(message) : 1;
}

UiResult CvBaseSpinner::onCmdUp(const UiMessage&) {
  if (!isEnabled() || !up_->isEnabled()) return 0;
  // The field's pending edit is committed before the step, which starts from the stored value; the
  // other way round the step would ignore what was just typed.
  field_->commitPendingChange();
  increment();
  return 1;
}

UiResult CvBaseSpinner::onCmdDown(const UiMessage&) {
  if (!isEnabled() || !down_->isEnabled()) return 0;
  field_->commitPendingChange();
  decrement();
  return 1;
}

UiResult CvBaseSpinner::onUpdUp(const UiMessage& message) {
  // For CvSpinner the limit is a flag set in processPendingChanges, so the arrow follows the value
  // only after that has run.
  command(message.sender, !isEnabled() || isAtHigh() ? ID_DISABLE : ID_ENABLE);
  return 1;
}

UiResult CvBaseSpinner::onUpdDown(const UiMessage& message) {
  command(message.sender, !isEnabled() || isAtLow() ? ID_DISABLE : ID_ENABLE);
  return 1;
}

UiResult CvBaseSpinner::onCmdText() {
  setFromText(field_->getText());
  return 1;
}

UiResult CvBaseSpinner::onChgText() {
  setDefault(DEFAULT_ON);
  return 1;
}

// ---- The value.

UI_DEFINE_CLASS(CvSpinner, CvBaseSpinner);

CvSpinner::CvSpinner(UiComposite* parent, int columns, UiObject* target, UiMessageId message,
                     uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : CvBaseSpinner(parent, columns, target, message, options, bounds, padding) {}

// The value is stored before the target is told, so a handler that calls getValue() reads the new
// one. There is no comparison with the old value: storing the same number notifies again.
void CvSpinner::storeValue(int64_t value) {
  value_ = value;
  if (target_) notify(SEL_CHANGED, uiToData(static_cast<uint32_t>(value)));
  pending_changes_ = ~0u;
  getApp()->refresh(this);
}

// Return hands the text over at its press and again at its release, once the value may show:
// a text that shows the value as it stands is no new value, and reading it back, cut to its
// digits, would round it once more.
void CvSpinner::setFromText(const UiString& text) {
  // formatValue overwrites the unit and the digits as a side effect. They are put back because
  // parseValue hands size_unit_ to ParseSize, and that must be the unit of the text on display.
  const DaProcessor::SizeUnit unit = size_unit_;
  const int digits = size_digits_;
  const bool shown = text == formatValue(getValue());
  size_unit_ = unit;
  size_digits_ = digits;
  if (!shown) setValue(parseValue(text));
}

void CvSpinner::setValue(int64_t value) {
  // std::clamp needs its bounds in order. If high lies below low, the upper bound becomes low, so
  // a range of 10 to 0 turns every value into 10.
  storeValue(std::clamp(value, low_, std::max(low_, high_)));
}

UiString CvSpinner::formatValue(int64_t value) {
  if (!hasOption(SPINNER_SIZE)) return UiString::fromUtf8(std::to_string(value));
  const double size = static_cast<double>(value);
  // The unit and digits are kept in the object, where a later parseValue finds the unit.
  size_unit_ = DaProcessor::ChooseSizeUnit(size);
  size_digits_ = DaProcessor::SizeFractionDigits(size, size_unit_);
  return UiString(DaProcessor::FormatSize(size, size_unit_, size_digits_));
}

int64_t CvSpinner::parseValue(const UiString& text) {
  if (hasOption(SPINNER_SIZE)) {
    const Processor::ParsedNumber parsed =
        DaProcessor::ParseSize(Processor::String(text.view()), size_unit_);
    return clampedToInteger(parsed.value);
  }
  std::string digits = text.toUtf8();
  const size_t first = digits.find_first_not_of(" \t");
  // An empty or blank text means the low end of the range, as does one without a number further
  // down.
  if (first == std::string::npos) return low_;
  digits = digits.substr(first, digits.find_last_not_of(" \t") - first + 1);
  int64_t value = 0;
  // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over: " +42 "
  // is trimmed to "+42" and read as 42.
  const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
  // Reading stops at the first character that is no digit, and where it stopped is not looked at:
  // "12ab" gives 12.
  const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value);
  // A number beyond 64 bits becomes the nearest extreme, which setValue then brings into the
  // range.
  if (error == std::errc::result_out_of_range) return digits[0] == '-' ? INT64_MIN : INT64_MAX;
  return error == std::errc() ? value : low_;
}

void CvSpinner::processPendingChanges(uint32_t) {
  // The division drops the fraction: 250 gives a step of 2, while 40 gives 0, which is raised to 1
  // so that the arrows still move the value.
  increment_ = value_ / 100;
  if (increment_ == 0) increment_ = 1;
  if (hasArrows()) {
    at_low_ = value_ <= low_;
    at_high_ = value_ >= high_;
  }
  field_->setText(formatValue(value_));
  setFlag(FLAG_DEFAULT, false);
}

UI_DEFINE_CLASS(CvSizeSpinner, CvSpinner);

CvSizeSpinner::CvSizeSpinner(UiComposite* parent, int columns, UiObject* target,
                             UiMessageId message, uint32_t options, const UiRectangle& bounds,
                             const UiPadding& padding)
    : CvSpinner(parent, columns, target, message, options, bounds, padding) {
  // Until setRange is called, setValue turns every value into 0; the defaults of the base class
  // would let larger ones through.
  low_ = 0;
  high_ = 0;
}

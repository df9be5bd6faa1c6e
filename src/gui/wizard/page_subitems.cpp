#include "gui/wizard/page_subitems.h"

#include "gui/controls/follow_box.h"
#include "gui/controls/size_slider.h"
#include "gui/editor/text.h"
#include "gui/lists/spinner.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/slider.h"
#include "gui/wizard/page_items.h"
#include "texts/wizard.h"

namespace {

constexpr UiPadding kPadding = UiPadding::all(2);
constexpr uint32_t kRowOptions = JUSTIFY_LEFT | LAYOUT_FILL_X | 0x8;
constexpr uint32_t kFrameBits = FRAME_SUNKEN | FRAME_RAISED;
constexpr uint32_t kTextReadOnlyOption = 0x100000;
constexpr uint32_t kDescriptionViewOptions = 0x318C00;
constexpr uint32_t kTickRowOptions = JUSTIFY_LEFT | LAYOUT_FILL_X;
constexpr uint32_t kTickLabelOptions = JUSTIFY_TOP | LAYOUT_FILL_X;

// Where a text view or editor goes: into a frame of its own when it has a border.
UiComposite* framedParent(UiComposite* parent, uint32_t options, uint32_t& control_options) {
  if (!(options & kFrameBits)) {
    control_options = options;
    return parent;
  }
  auto* frame = new UiVerticalFrame(parent, (options & LAYOUT_HINT_MASK) | kFrameBits, {}, {});
  control_options = (options | LAYOUT_FILL) & ~FRAME_SUNKEN;
  return frame;
}

// A mark button whose options place no icon gets the usual place, beside its text.
uint32_t markOptions(uint32_t options) {
  return (options & ICON_POSITION_MASK) ? options : options | UiMarkButton::kUsualOptions;
}

int32_t controlInteger(UiWindow* control) {
  int32_t value = 0;
  control->handle(nullptr, uiSelector(SEL_COMMAND, ID_GETINTVALUE), &value);
  return value;
}

}  // namespace

CvWizardBaseSubitem::CvWizardBaseSubitem(int id, const UiString& title, const UiString& description,
                                         uint32_t control_options, void* variable)
    : id_(id),
      title_(title),
      description_(description),
      control_options_(control_options),
      variable_(variable),
      row_options_(kRowOptions) {}

UiComposite* CvWizardBaseSubitem::createTitle(UiComposite* parent) {
  if (title_.empty()) return parent;
  auto* row = new UiHorizontalFrame(parent, row_options_, {}, {}, 4, 4);
  new UiLabel(row, title_, nullptr, JUSTIFY_LEFT, {}, kPadding);
  return row;
}

void CvWizardBaseSubitem::enable() {
  if (control_ && !control_->isEnabled()) control_->enable();
}

void CvWizardBaseSubitem::disable() {
  if (control_ && control_->isEnabled()) control_->disable();
}

// ---- Text.

CvWizardTextField::CvWizardTextField(UiString* variable, int columns, const UiString& title,
                                     uint32_t control_options, int max_length)
    : CvWizardBaseSubitem(-1, title, UiString(), control_options, variable),
      columns_(columns),
      max_length_(max_length) {}

void CvWizardTextField::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  auto* field = new UiTextField(parent, columns_, target, selector, control_options_, {}, kPadding);
  field->setMaxLength(max_length_);
  control_ = field;
}

bool CvWizardTextField::store(void* variable) {
  auto* field = static_cast<UiTextField*>(control_);
  auto* text = static_cast<UiString*>(variable);
  if (!field || !text || *text == field->getText()) return false;
  *text = field->getText();
  return true;
}

void CvWizardTextField::load(void*) {
  auto* field = static_cast<UiTextField*>(control_);
  auto* text = static_cast<UiString*>(variable_);
  if (field && text && field->getText() != *text) field->setText(*text);
}

CvWizardDescription::CvWizardDescription(CvWizardBaseItem* first, int32_t* variable,
                                         uint32_t control_options)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), control_options, variable), first_(first) {}

void CvWizardDescription::createControl(UiComposite* parent, UiObject*, uint32_t) {
  auto* box = new UiGroupBox(parent, UiString(texts::kWizardDescription), control_options_, {},
                             {4, 0, 0, 0}, 4, 4);
  view_ = new CvTextView(box, nullptr, 0, kDescriptionViewOptions);
  view_->setBackColor(parent->getApp()->getBaseColor());
  control_ = box;
}

void CvWizardDescription::load(void*) {
  if (!control_ || !view_ || !variable_) return;
  const int32_t chosen = *static_cast<int32_t*>(variable_);
  for (CvWizardBaseItem* item = first_; item; item = item->getNext()) {
    for (CvWizardBaseSubitem* subitem = item->firstSubitem(); subitem;
         subitem = subitem->getNext()) {
      if (subitem != this && subitem->id() == chosen) {
        view_->setText(subitem->getDescription());
        return;
      }
    }
  }
}

CvWizardStatic::CvWizardStatic(const UiString& text, UiIcon* icon, uint32_t control_options,
                               UiColor text_color, UiColor back_color)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), control_options, nullptr),
      text_(text),
      icon_(icon),
      text_color_(text_color),
      back_color_(back_color) {}

void CvWizardStatic::createControl(UiComposite* parent, UiObject*, uint32_t) {
  auto* label = new UiLabel(parent, text_, icon_, control_options_);
  if (text_color_ != kNoColor) label->setTextColor(text_color_);
  if (back_color_ != kNoColor) label->setBackColor(back_color_);
  control_ = label;
}

CvWizardTextView::CvWizardTextView(const UiString& markup, uint32_t control_options)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), control_options, nullptr), markup_(markup) {}

CvWizardTextView::CvWizardTextView(UiString* variable, uint32_t control_options)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), control_options, variable) {
  if (variable) markup_ = *variable;
}

void CvWizardTextView::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  uint32_t options = 0;
  UiComposite* holder = framedParent(parent, control_options_, options);
  view_ = new CvTextView(holder, target, selector, options);
  view_->setMaximumLines(maximum_lines_);
  view_->setText(markup_);
  control_ = view_;
}

void CvWizardTextView::setMaximumLines(int lines) {
  maximum_lines_ = lines;
  if (control_ && view_) view_->setMaximumLines(lines);
}

void CvWizardTextView::load(void*) {
  if (variable_) setText(*static_cast<UiString*>(variable_));
}

void CvWizardTextView::setText(const UiString& markup) {
  if (markup == markup_) return;
  markup_ = markup;
  if (control_ && view_) view_->setText(markup_);
}

CvWizardText::CvWizardText(UiString* variable, uint32_t control_options)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), control_options, variable) {}

void CvWizardText::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  uint32_t options = 0;
  UiComposite* holder = framedParent(parent, control_options_, options);
  auto* editor = new UiText(holder, target, selector, options);
  editor->setInitial();
  editor->limit_length = limited_;
  editor->max_length = limited_ ? max_length_ : 0;
  control_ = editor;
}

bool CvWizardText::store(void* variable) {
  auto* editor = static_cast<UiText*>(control_);
  auto* text = static_cast<UiString*>(variable);
  if (!editor || !text) return false;
  const UiString now = editor->getText();
  if (now == *text) return false;
  *text = now;
  return true;
}

void CvWizardText::refresh() {
  auto* editor = static_cast<UiText*>(control_);
  auto* text = static_cast<UiString*>(variable_);
  if (!editor || !text) return;
  UiString value = *text;
  if (limited_ && value.length() > max_length_) value = value.mid(0, max_length_);
  editor->setText(value);
}

void CvWizardText::enable() {
  if (auto* editor = static_cast<UiText*>(control_)) {
    editor->setEditable(!(control_options_ & kTextReadOnlyOption));
  }
}

void CvWizardText::disable() {
  if (auto* editor = static_cast<UiText*>(control_)) editor->setEditable(false);
}

// ---- Integers.

CvWizardChoose::CvWizardChoose(int id, const UiString& title, const UiString& description,
                               uint32_t control_options, int32_t* variable)
    : CvWizardBaseSubitem(id, title, description, control_options, variable) {}

bool CvWizardChoose::store(void* variable) {
  auto* value = static_cast<int32_t*>(variable);
  if (!control_ || !value) return false;
  const int32_t now = controlInteger(control_);
  if (now == *value) return false;
  *value = now;
  return true;
}

void CvWizardChoose::load(void*) {
  auto* value = static_cast<int32_t*>(variable_);
  if (!control_ || !value) return;
  int32_t copy = *value;
  control_->handle(nullptr, uiSelector(SEL_COMMAND, ID_SETINTVALUE), &copy);
}

void CvWizardRadio::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  auto* button = new UiRadioButton(parent, title_, target, selector, markOptions(control_options_),
                                   {}, kPadding);
  if (!tip_.empty()) button->setTipText(tip_);
  control_ = button;
}

bool CvWizardRadio::store(void* variable) {
  auto* button = static_cast<UiRadioButton*>(control_);
  auto* value = static_cast<int32_t*>(variable);
  if (!button || !value || button->getCheck() != CHECK_ON || *value == id_) return false;
  *value = id_;
  return true;
}

void CvWizardRadio::load(void*) {
  auto* button = static_cast<UiRadioButton*>(control_);
  auto* value = static_cast<int32_t*>(variable_);
  if (!button || !value) return;
  button->handle(nullptr, uiSelector(SEL_COMMAND, *value == id_ ? ID_CHECK : ID_UNCHECK));
}

bool CvWizardRadio::isChosen(void* variable) {
  auto* value = static_cast<int32_t*>(variable);
  return chosen_ || (value && *value == id_);
}

void CvWizardCheck::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new UiCheckButton(parent, title_, target, selector, markOptions(control_options_), {},
                               kPadding);
}

void CvWizardSlider::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  auto* column = new UiVerticalFrame(parent, LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
  auto* slider = new UiSlider(column, target, selector, control_options_ & ~WIZARD_SLIDER_NO_TICKS);
  if (!(control_options_ & WIZARD_SLIDER_NO_TICKS) && maximum >= minimum &&
      maximum - minimum <= 100) {
    auto* ticks = new UiHorizontalFrame(column, kTickRowOptions, {}, {2, 2, 0, 20}, 4, 4);
    for (int32_t value = minimum; value <= maximum; ++value) {
      new UiLabel(ticks, UiString::fromInt(value), nullptr, kTickLabelOptions);
    }
  }
  slider->setRange(minimum, maximum);
  slider->setIncrement(increment);
  control_ = slider;
}

void CvWizardSizer::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new CvSizer(parent, target, selector, control_options_);
}

void CvWizardSpinner::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  auto* spinner = new UiSpinner(parent, columns, target, selector, control_options_, {}, kPadding);
  spinner->setRange(minimum, maximum);
  control_ = spinner;
}

void CvWizardProgressBar::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new UiProgressBar(parent, target, selector, control_options_, {}, kPadding);
}

void CvWizardFollowBox::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new CvFollowBox(parent, target, selector, control_options_);
}

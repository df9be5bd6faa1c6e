/*
 * Lets the user end archive volumes automatically or at a fixed size, writing the choice straight
 * into an int64_t that the caller owns. attachToItem wraps the caller's pointer, setUserData
 * unwraps it, and setup builds the controls from the value found there. From then on that value is
 * the page's only record of the choice: the radio marks, the combo box and the description are
 * derived from it. Text in the combo box reaches it only when a radio is chosen or Next is
 * pressed.
 */
#include "app/wizards/backup_split_page.h"

#include "app/wizards/option_page.h"
#include "framework/text/size_format.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/wizard_dialog.h"
#include "texts/backup_wizard.h"
#include "texts/wizard.h"

UI_DEFINE_CLASS(CvFileSplitComboBox, UiComboBox);
// Both ranges end at ID_FIXED, so messages of the combo box, ID_SIZE, reach neither handler.
UI_DEFINE_CLASS(CvBackupSplitPage, CvWizardPage,
                on<&CvBackupSplitPage::onUpdChoice>(SEL_UPDATE, CvBackupSplitPage::ID_AUTOMATIC,
                                                    CvBackupSplitPage::ID_FIXED),
                on<&CvBackupSplitPage::onCmdChoice>(SEL_COMMAND, CvBackupSplitPage::ID_AUTOMATIC,
                                                    CvBackupSplitPage::ID_FIXED));

namespace {

// The text is both the row's label and the key by which size() finds the bytes again.
struct Preset {
  TextId text;
  int64_t bytes;
};
// The CD sizes count megabytes of 1048576 bytes: 650 * 1048576 = 681574400.
constexpr Preset kPresets[] = {
    {texts::kSplitZip100, 100431872},
    {texts::kSplitCd650, 681574400},
    {texts::kSplitCd700, 734003200},
    {texts::kSplitDvd, 4660039516},
};
constexpr int kVisibleRows = 4;
constexpr int kColumns = 28;
constexpr int kSignificant = 5;

// The choices: the mark before the text, both at the top left of the row.
constexpr uint32_t kRadioOptions = UiMarkButton::kUsualOptions | JUSTIFY_TOP;
constexpr uint32_t kComboOptions = 0x3000;
constexpr uint32_t kIntroOptions = 0x100400;
constexpr uint32_t kDescriptionOptions = 0x100C00;
// The wizard's help keys of the controls.
enum : uint32_t { HELP_SIZE = 1, HELP_FIXED = 2, HELP_AUTOMATIC = 3 };

int64_t bounded(double value) {
  // Negated so that NaN, which fails every comparison, gives 0 as zero and negative numbers do.
  if (!(value > 0)) return 0;
  // Tested before the cast, which is undefined for a double beyond int64_t. The limit, 2^60, is
  // also below kAutomatic, so no typed size can be taken for the automatic choice.
  if (value >= double(CvFileSplitComboBox::kLargest)) return CvFileSplitComboBox::kLargest;
  return static_cast<int64_t>(value);
}

using SplitData = CvOptionPageData<int64_t>;

}  // namespace

// ---- The combo box.

CvFileSplitComboBox::CvFileSplitComboBox(UiComposite* parent, UiObject* target, UiMessageId message,
                                         uint32_t options)
    : UiComboBox(parent, kColumns, kVisibleRows, target, message, options | FRAME_SUNKEN, {},
                 UiPadding::all(2)) {
  for (const Preset& preset : kPresets) appendItem(UiString(preset.text));
  setNumVisible(kVisibleRows);
}

void CvFileSplitComboBox::setSize(int64_t size) {
  size = size < 0 ? 0 : std::min(size, kLargest);
  // An unchanged size leaves the field's text alone. The test for empty text lets a first
  // setSize(0) through, since size_ starts at 0.
  if (size == size_ && !getText().empty()) return;
  size_ = size;
  setText(UiString(DaProcessor::FormatSize(
      double(size), DaProcessor::SizeUnit::kAutomatic,
      DaProcessor::SizeFractionDigits(double(size), DaProcessor::ChooseSizeUnit(double(size)),
                                      kSignificant))));
}

int64_t CvFileSplitComboBox::size() const {
  const UiString text = getText();
  // Labels are compared first, so an untouched preset gives its exact bytes instead of going
  // through the parser.
  for (const Preset& preset : kPresets) {
    if (text == UiString(preset.text)) return preset.bytes;
  }
  const Processor::ParsedNumber parsed =
      DaProcessor::ParseSize(Processor::String(text.view()), DaProcessor::SizeUnit::kMegabytes);
  // Nothing was read as a number, as with an empty field; onNext refuses the 0.
  if (parsed.end == 0) return 0;
  return bounded(parsed.value);
}

// ---- The page.

void CvBackupSplitPage::attachToItem(CvWizardPageRecord& record, int64_t* size) {
  // The page writes through this pointer, so the variable must outlive it.
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<SplitData>(size));
}

void CvBackupSplitPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  // Data of another type leaves size_ as it was; while it is null the handlers do nothing.
  if (auto* user = dynamic_cast<SplitData*>(data.get())) size_ = std::get<0>(user->fields);
}

bool CvBackupSplitPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  if (auto* frame = dynamic_cast<UiPacker*>(setup.frame)) frame->setPadLeft(0);
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {}, 4, 4);
  auto* intro = new CvTextView(outer, nullptr, 0, kIntroOptions);
  intro->setText(UiString(texts::kSplitIntroduction));
  auto* choice = new UiVerticalFrame(outer, LAYOUT_FILL_X, {}, {40, 0, 10, 10}, 0, 10);
  auto* automatic = new UiRadioButton(choice, UiString(texts::kSplitAutomatic), this, ID_AUTOMATIC,
                                      kRadioOptions, {}, UiPadding::all(2));
  registerHelp(HELP_AUTOMATIC, automatic, UiString(texts::kSplitAutomaticHelp));
  auto* fixed_frame = new UiVerticalFrame(choice, 0, {}, {}, 4, 4);
  auto* fixed = new UiRadioButton(fixed_frame, UiString(texts::kSplitFixed), this, ID_FIXED,
                                  kRadioOptions, {}, UiPadding::all(2));
  registerHelp(HELP_FIXED, fixed, UiString(texts::kSplitFixedHelp));
  combo_box_ = new CvFileSplitComboBox(fixed_frame, this, ID_SIZE, kComboOptions);
  registerHelp(HELP_SIZE, combo_box_, UiString(texts::kSplitSizeHelp));
  // Without a bound value the page shows the automatic choice.
  const bool is_automatic = !size_ || *size_ == kAutomatic;
  automatic->setCheck(is_automatic ? CHECK_ON : CHECK_OFF);
  fixed->setCheck(is_automatic ? CHECK_OFF : CHECK_ON);
  if (size_ && !is_automatic) combo_box_->setSize(*size_);
  auto* group = new UiGroupBox(outer, UiString(texts::kWizardDescription), FRAME_LINE | LAYOUT_FILL,
                               {}, UiPadding::all(4), 4, 4);
  description_ = new CvTextView(group, nullptr, 0, kDescriptionOptions);
  // Comes last because refresh() returns early until both the combo box and the description exist.
  refresh();
  return true;
}

void CvBackupSplitPage::refresh() {
  if (!size_ || !combo_box_ || !description_) return;
  if (*size_ != kAutomatic) {
    if (!combo_box_->isEnabled()) combo_box_->enable();
    combo_box_->setSize(*size_);
    description_->setText(UiString(texts::kSplitFixedText));
  } else {
    // The text is not cleared here, so choosing the fixed size again can read it back.
    combo_box_->disable();
    description_->setText(UiString(texts::kSplitAutomaticText));
  }
}

UiResult CvBackupSplitPage::onUpdChoice(const UiMessage& message) {
  if (!size_) return 0;
  const bool automatic = *size_ == kAutomatic;
  // Exactly one radio is checked: with 734003200 stored, ID_AUTOMATIC gets false and ID_FIXED
  // true.
  const bool checked = message.id() == ID_AUTOMATIC ? automatic : !automatic;
  return cvShowOptionCheck(message, checked);
}

// Choosing the fixed size with an empty field stores 0, which still counts as fixed, so the combo
// box is enabled for typing.
UiResult CvBackupSplitPage::onCmdChoice(const UiMessage& message) {
  if (!size_ || !combo_box_) return 0;
  *size_ = message.id() == ID_FIXED ? combo_box_->size() : kAutomatic;
  refresh();
  return 1;
}

bool CvBackupSplitPage::onNext() {
  if (!size_ || !combo_box_) return CvWizardPage::onNext();
  if (*size_ != kAutomatic) {
    // Read again here, because typing after the radio was chosen has not changed the stored value.
    const int64_t size = combo_box_->size();
    if (size == 0) {
      MessageBoxRequest::show(getDialog(), MessageBoxRequest::kError,
                              UiString(texts::kSplitSizeInvalid));
      // The page stays open and the stored value is unchanged.
      return false;
    }
    *size_ = size;
  }
  return CvWizardPage::onNext();
}

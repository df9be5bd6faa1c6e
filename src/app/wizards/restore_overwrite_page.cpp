#include "app/wizards/restore_overwrite_page.h"

#include "gui/richtext/text_view.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/option_pages.h"

namespace {

struct Choice {
  TextId label;
  TextId help;
};
constexpr Choice kChoices[] = {
    {texts::kOverwriteAlways, texts::kOverwriteAlwaysHelp},
    {texts::kOverwriteOlder, texts::kOverwriteOlderHelp},
    {texts::kOverwriteNever, texts::kOverwriteNeverHelp},
};
constexpr UiMessageId kLastRadio = ID_OPTION_FIRST + std::size(kChoices) - 1;

int32_t valueOf(const UiMessage& message) { return int32_t(message.id() - ID_OPTION_FIRST); }

}  // namespace

UI_DEFINE_CLASS(CvRestoreOverwritePage, CvWizardPage,
                on<&CvRestoreOverwritePage::onCmdRadio>(SEL_COMMAND, ID_OPTION_FIRST, kLastRadio),
                on<&CvRestoreOverwritePage::onUpdRadio>(SEL_UPDATE, ID_OPTION_FIRST, kLastRadio));

void CvRestoreOverwritePage::attachToItem(CvWizardPageRecord& record, int32_t* overwrite) {
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<UserData>(overwrite));
}

void CvRestoreOverwritePage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) overwrite_ = std::get<0>(user->fields);
}

bool CvRestoreOverwritePage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !overwrite_) return false;
  auto* column = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {10, 10, 8, 4}, 4, 4);
  auto* intro = new CvTextView(column, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
  intro->setMargins(2, 0, 0, 0);
  intro->setText(UiString(texts::kOverwriteIntro));

  auto* group =
      new UiGroupBox(column, UiString(), FRAME_LINE | LAYOUT_FILL_X, {}, {30, 10, 10, 10}, 4, 4);
  for (size_t value = 0; value < std::size(kChoices); ++value) {
    const UiMessageId id = UiMessageId(ID_OPTION_FIRST + value);
    radios_[value] = new UiRadioButton(group, UiString(kChoices[value].label), this, id,
                                       UiMarkButton::kUsualOptions, {}, UiPadding::all(2));
    registerHelp(uint32_t(value + 1), radios_[value], UiString(kChoices[value].help));
  }

  auto* described = new UiGroupBox(column, UiString(texts::kOverwriteDescription),
                                   FRAME_LINE | LAYOUT_FILL, {}, {0, 4, 4, 4}, 4, 4);
  description_ = new CvTextView(described, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL);
  updateDescription();
  return true;
}

void CvRestoreOverwritePage::updateDescription() {
  if (!description_ || !overwrite_) return;
  switch (*overwrite_) {
    case kOverwrite:
      description_->setText(UiString(texts::kOverwriteAlwaysText));
      break;
    case kOverwriteOlder:
      description_->setText(UiString(texts::kOverwriteOlderText));
      break;
    default:
      description_->setText(UiString(texts::kOverwriteNeverText));
      break;
  }
}

// A command with zero data changes nothing.
UiResult CvRestoreOverwritePage::onCmdRadio(const UiMessage& message) {
  if (message.data && overwrite_) {
    *overwrite_ = valueOf(message);
    updateDescription();
  }
  return 1;
}

UiResult CvRestoreOverwritePage::onUpdRadio(const UiMessage& message) {
  return cvShowOptionCheck(message, overwrite_ && *overwrite_ == valueOf(message));
}

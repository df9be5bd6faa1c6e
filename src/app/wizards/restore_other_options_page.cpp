#include "app/wizards/restore_other_options_page.h"

#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/option_pages.h"

namespace {

// The verification box keeps its number when the current-date box is not offered.
constexpr uint32_t kCurrentDateItem = 1;
constexpr uint32_t kVerifyItem = 2;

}  // namespace

UI_DEFINE_CLASS(CvWizardRestoreOtherOptionsPage, CvWizardPage,
                on<&CvWizardRestoreOtherOptionsPage::onCmdCurrentDate>(SEL_COMMAND,
                                                                       ID_OPTION_FIRST),
                on<&CvWizardRestoreOtherOptionsPage::onUpdCurrentDate>(SEL_UPDATE, ID_OPTION_FIRST),
                on<&CvWizardRestoreOtherOptionsPage::onCmdVerify>(SEL_COMMAND, ID_OPTION_SECOND),
                on<&CvWizardRestoreOtherOptionsPage::onUpdVerify>(SEL_UPDATE, ID_OPTION_SECOND));

void CvWizardRestoreOtherOptionsPage::attachToItem(CvWizardPageRecord& record,
                                                   Stelvarin::RestoreAdditionalOptions* options) {
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<UserData>(options));
}

void CvWizardRestoreOtherOptionsPage::setUserData(
    const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) options_ = std::get<0>(user->fields);
}

bool CvWizardRestoreOtherOptionsPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !options_) return false;
  UiVerticalFrame* frame = cvBuildOptionFrame(setup, texts::kRestoreOptionsIntro);
  const int32_t* governor = options_->current_date_governor;
  if (!governor || *governor == 0) {
    current_date_box_ = cvAddOptionCheck(*this, frame, texts::kCurrentDate, ID_OPTION_FIRST,
                                         kCurrentDateItem, texts::kCurrentDateHelp);
  }
  verify_box_ = cvAddOptionCheck(*this, frame, texts::kVerifyBeforeRestore, ID_OPTION_SECOND,
                                 kVerifyItem, texts::kVerifyBeforeRestoreHelp);
  return true;
}

UiResult CvWizardRestoreOtherOptionsPage::onCmdCurrentDate(const UiMessage& message) {
  if (options_) options_->current_date = message.data ? 1 : 0;
  return 0;
}

UiResult CvWizardRestoreOtherOptionsPage::onUpdCurrentDate(const UiMessage& message) {
  return cvShowOptionCheck(message, options_ && options_->current_date);
}

UiResult CvWizardRestoreOtherOptionsPage::onCmdVerify(const UiMessage& message) {
  if (options_) options_->verify_before_restore = message.data ? 1 : 0;
  return 0;
}

UiResult CvWizardRestoreOtherOptionsPage::onUpdVerify(const UiMessage& message) {
  return cvShowOptionCheck(message, options_ && options_->verify_before_restore);
}

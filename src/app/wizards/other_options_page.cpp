#include "app/wizards/other_options_page.h"

#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/option_pages.h"

namespace {

constexpr uint32_t kVerifyItem = 1;
constexpr uint32_t kPromptItem = 2;

}  // namespace

UI_DEFINE_CLASS(CvWizardOtherOptionsPage, CvWizardPage,
                on<&CvWizardOtherOptionsPage::onCmdVerify>(SEL_COMMAND, ID_OPTION_FIRST),
                on<&CvWizardOtherOptionsPage::onUpdVerify>(SEL_UPDATE, ID_OPTION_FIRST),
                on<&CvWizardOtherOptionsPage::onCmdPrompt>(SEL_COMMAND, ID_OPTION_THIRD),
                on<&CvWizardOtherOptionsPage::onUpdPrompt>(SEL_UPDATE, ID_OPTION_THIRD));

void CvWizardOtherOptionsPage::attachToItem(CvWizardPageRecord& record,
                                            Stelvarin::BackupAdditionalOptions* options) {
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<UserData>(options));
}

void CvWizardOtherOptionsPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) options_ = std::get<0>(user->fields);
}

bool CvWizardOtherOptionsPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !options_) return false;
  UiVerticalFrame* frame = cvBuildOptionFrame(setup, texts::kBackupOptionsIntro);
  verify_box_ = cvAddOptionCheck(*this, frame, texts::kVerifyAfterCreation, ID_OPTION_FIRST,
                                 kVerifyItem, texts::kVerifyAfterCreationHelp);
  if ((options_->flags & kRemovableTarget) && options_->first_medium_prompt != kPromptNotOffered) {
    prompt_box_ = cvAddOptionCheck(*this, frame, texts::kFirstMediumPrompt, ID_OPTION_THIRD,
                                   kPromptItem, texts::kFirstMediumPromptHelp);
  }
  return true;
}

UiResult CvWizardOtherOptionsPage::onCmdVerify(const UiMessage& message) {
  if (options_) options_->verify_after_creation = message.data ? 1 : 0;
  return 0;
}

UiResult CvWizardOtherOptionsPage::onUpdVerify(const UiMessage& message) {
  return cvShowOptionCheck(message, options_ && options_->verify_after_creation);
}

// The box asks whether to prompt, the byte whether not to.
UiResult CvWizardOtherOptionsPage::onCmdPrompt(const UiMessage& message) {
  if (options_) options_->first_medium_prompt = message.data ? 0 : 1;
  return 0;
}

UiResult CvWizardOtherOptionsPage::onUpdPrompt(const UiMessage& message) {
  return cvShowOptionCheck(message, options_ && options_->first_medium_prompt == 0);
}

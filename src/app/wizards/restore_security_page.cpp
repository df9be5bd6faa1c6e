/*
 * Shows one check box bound to a byte that belongs to the caller. attachToItem wraps the byte's
 * address in the page's user data and setUserData takes it out again; then the command handler
 * writes the byte and the update handler shows the tick from it. The page keeps only the address,
 * so the byte must outlive it.
 */
#include "app/wizards/restore_security_page.h"

#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/option_pages.h"

UI_DEFINE_CLASS(CvRestoreSecurityPage, CvWizardPage,
                on<&CvRestoreSecurityPage::onCmdSecurity>(SEL_COMMAND, ID_OPTION_FIRST),
                on<&CvRestoreSecurityPage::onUpdSecurity>(SEL_UPDATE, ID_OPTION_FIRST));

void CvRestoreSecurityPage::attachToItem(CvWizardPageRecord& record, uint8_t* keep_security) {
  cvAttachOptionPage(record, metaClass, Processor::MakeRef<UserData>(keep_security));
}

void CvRestoreSecurityPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) keep_security_ = std::get<0>(user->fields);
}

bool CvRestoreSecurityPage::setup(const CvWizardPageSetup& setup) {
  // setUserData has to come first: without the address the page is not set up.
  if (!CvWizardPage::setup(setup) || !keep_security_) return false;
  UiVerticalFrame* frame = cvBuildOptionFrame(setup, texts::kSecurityIntro);
  security_box_ = cvAddOptionCheck(*this, frame, texts::kKeepSecurity, ID_OPTION_FIRST, 1,
                                   texts::kKeepSecurityHelp);
  return true;
}

UiResult CvRestoreSecurityPage::onCmdSecurity(const UiMessage& message) {
  if (keep_security_) *keep_security_ = message.data ? 1 : 0;
  return 1;
}

UiResult CvRestoreSecurityPage::onUpdSecurity(const UiMessage& message) {
  return cvShowOptionCheck(message, keep_security_ && *keep_security_);
}

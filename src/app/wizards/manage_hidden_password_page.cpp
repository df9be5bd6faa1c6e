/*
 * Gives the shared password page the Keepvault's wording and its check against the stored
 * password. The flags arrive with the page's user data and decide the heading and whether a typed
 * password is compared at all. The comparison and the secret question come from the dialog that
 * holds the page; where that dialog is of another class, the question is empty and the wizard's
 * part of the checks passes.
 */
#include "app/wizards/manage_hidden_password_page.h"

#include "app/wizards/manage_hidden_wizard.h"
#include "gui/dialogs/message_box.h"
#include "texts/keepvault_wizard.h"

UI_DEFINE_CLASS(CvManageHiddenPasswordPage, CvPasswordPage);

void CvManageHiddenPasswordPage::describe(CvWizardPageRecord& record, CvPasswordRecord* data,
                                          uint32_t flags) {
  initRecord(record, data, flags, &CvManageHiddenPasswordPage::metaClass);
}

void CvManageHiddenPasswordPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  CvPasswordPage::setUserData(data);
  // User data of another type leaves the flags as they were, 0 at first.
  if (const auto* user = dynamic_cast<const UserData*>(data.get())) flags_ = user->flags;
}

CvManageHiddenSubwizard* CvManageHiddenPasswordPage::wizard() {
  return dynamic_cast<CvManageHiddenSubwizard*>(getDialog());
}

UiString CvManageHiddenPasswordPage::getIntroText() {
  if (flags_ & PASSWORD_NEW) return UiString(texts::kChangePasswordHeading);
  if (flags_ & PASSWORD_VERIFY) return UiString(texts::kKeepvaultNeedsPassword);
  return UiString(texts::kNewPasswordHeading);
}

UiString CvManageHiddenPasswordPage::getQuestion() {
  CvManageHiddenSubwizard* owner = wizard();
  return owner ? owner->secretQuestion() : UiString();
}

bool CvManageHiddenPasswordPage::checkPassword(CvPasswordRecord& record) {
  if (!CvPasswordPage::checkPassword(record)) return false;
  if (!(flags_ & PASSWORD_VERIFY)) return true;
  CvManageHiddenSubwizard* owner = wizard();
  if (!owner || owner->checkPassword(record.password)) return true;
  // With an answer typed, the answer's check speaks instead.
  if (!(flags_ & PASSWORD_QUESTION) || record.answer.empty()) {
    MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError, UiString(texts::kWrongPassword));
  }
  return false;
}

bool CvManageHiddenPasswordPage::checkAnswer(const UiString& answer) {
  if (!(flags_ & PASSWORD_QUESTION)) return true;
  CvManageHiddenSubwizard* owner = wizard();
  if (!owner || owner->checkAnswer(answer)) return true;
  // Silent, because with no answer typed it is checkPassword that shows the error.
  if (answer.empty()) return false;
  MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError, UiString(texts::kWrongAnswer));
  return false;
}

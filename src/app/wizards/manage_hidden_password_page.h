// The password page of the Keepvault wizard. Page 23 protects a new Keepvault, page 25 asks for
// the stored password (or the answer to its secret question) before the Keepvault is changed, and
// page 27 sets or changes the password. The texts are the Keepvault's; the check of page 25 is the
// wizard's, against the Keepvault's password file.
#pragma once

#include "gui/wizard/password_page.h"

class CvManageHiddenSubwizard;

class CvManageHiddenPasswordPage : public CvPasswordPage {
  UI_CLASS(CvManageHiddenPasswordPage);

 public:
  CvManageHiddenPasswordPage() = default;

  static void describe(CvWizardPageRecord& record, CvPasswordRecord* data, uint32_t flags);

  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;
  bool checkPassword(CvPasswordRecord& record) override;
  bool checkAnswer(const UiString& answer) override;
  UiString getQuestion() override;
  UiString getIntroText() override;

 private:
  CvManageHiddenSubwizard* wizard();

  uint32_t flags_ = 0;
};

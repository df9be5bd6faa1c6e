// The restore wizard's page that says whether restored files get back the security settings
// stored with them in the archive.
#pragma once

#include "app/wizards/option_page.h"

class CvRestoreSecurityPage : public CvWizardPage {
  UI_CLASS(CvRestoreSecurityPage);

 public:
  using UserData = CvOptionPageData<uint8_t>;

  CvRestoreSecurityPage() = default;

  // `keep_security`: 1 restores the stored security settings, 0 does not.
  static void attachToItem(CvWizardPageRecord& record, uint8_t* keep_security);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  UiCheckButton* securityBox() const { return security_box_; }

 private:
  UiResult onCmdSecurity(const UiMessage& message);
  UiResult onUpdSecurity(const UiMessage& message);

  uint8_t* keep_security_ = nullptr;
  UiCheckButton* security_box_ = nullptr;
};

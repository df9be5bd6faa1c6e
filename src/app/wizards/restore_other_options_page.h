// The restore wizard's page of further settings: whether restored files get the current date
// (offered only while the wizard's governing word is 0) and whether the archive is verified before
// anything is restored.
#pragma once

#include "app/wizards/option_page.h"
#include "app/wizards/restore_additional_options.h"

class CvWizardRestoreOtherOptionsPage : public CvWizardPage {
  UI_CLASS(CvWizardRestoreOtherOptionsPage);

 public:
  using UserData = CvOptionPageData<Stelvarin::RestoreAdditionalOptions>;

  CvWizardRestoreOtherOptionsPage() = default;

  static void attachToItem(CvWizardPageRecord& record,
                           Stelvarin::RestoreAdditionalOptions* options);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  // Null when the box is not offered.
  UiCheckButton* currentDateBox() const { return current_date_box_; }
  UiCheckButton* verifyBox() const { return verify_box_; }

 private:
  UiResult onCmdCurrentDate(const UiMessage& message);
  UiResult onUpdCurrentDate(const UiMessage& message);
  UiResult onCmdVerify(const UiMessage& message);
  UiResult onUpdVerify(const UiMessage& message);

  Stelvarin::RestoreAdditionalOptions* options_ = nullptr;
  UiCheckButton* current_date_box_ = nullptr;
  UiCheckButton* verify_box_ = nullptr;
};

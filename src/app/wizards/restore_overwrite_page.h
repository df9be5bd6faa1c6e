// The restore wizard's page that says what becomes of a file that already exists where a file is
// restored: three choices, and below them the description of the one chosen.
#pragma once

#include "app/wizards/option_page.h"

class CvTextView;
class UiRadioButton;

class CvRestoreOverwritePage : public CvWizardPage {
  UI_CLASS(CvRestoreOverwritePage);

 public:
  using UserData = CvOptionPageData<int32_t>;
  // The values of the overwrite word.
  enum : int32_t { kOverwrite = 0, kOverwriteOlder = 1, kNeverOverwrite = 2 };

  CvRestoreOverwritePage() = default;

  static void attachToItem(CvWizardPageRecord& record, int32_t* overwrite);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;
  // Shows the description of the value chosen.
  virtual void updateDescription();

  UiRadioButton* radio(int value) const { return radios_[value]; }
  CvTextView* descriptionView() const { return description_; }

 private:
  UiResult onCmdRadio(const UiMessage& message);
  UiResult onUpdRadio(const UiMessage& message);

  int32_t* overwrite_ = nullptr;
  CvTextView* description_ = nullptr;
  UiRadioButton* radios_[3] = {};
};

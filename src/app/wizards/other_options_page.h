// The create-image wizard's page of further settings: whether the new archive is verified once it
// is made, and, when the wizard says the archive goes to removable media, whether the user is asked
// for the first medium.
#pragma once

#include "app/wizards/option_page.h"
#include "operations/backup/product.h"

class CvWizardOtherOptionsPage : public CvWizardPage {
  UI_CLASS(CvWizardOtherOptionsPage);

 public:
  using UserData = CvOptionPageData<Stelvarin::BackupAdditionalOptions>;
  // The bits of the options' flags that the wizard sets: the extra target is chosen, and the
  // archive goes to removable media, which offers the first-medium box.
  static constexpr uint32_t kExtraTarget = 0x1;
  static constexpr uint32_t kRemovableTarget = 0x2;
  // The prompt byte's value for a box that is not offered.
  static constexpr uint8_t kPromptNotOffered = 2;

  CvWizardOtherOptionsPage() = default;

  static void attachToItem(CvWizardPageRecord& record, Stelvarin::BackupAdditionalOptions* options);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  UiCheckButton* verifyBox() const { return verify_box_; }
  // Null when the box is not offered.
  UiCheckButton* promptBox() const { return prompt_box_; }

 private:
  UiResult onCmdVerify(const UiMessage& message);
  UiResult onUpdVerify(const UiMessage& message);
  UiResult onCmdPrompt(const UiMessage& message);
  UiResult onUpdPrompt(const UiMessage& message);

  Stelvarin::BackupAdditionalOptions* options_ = nullptr;
  UiCheckButton* verify_box_ = nullptr;
  UiCheckButton* prompt_box_ = nullptr;
};

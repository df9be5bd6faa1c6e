// The page that a wizard makes of a record's chain of items. It builds every item and control,
// numbers them so that each control's message id tells which item and subitem speak, writes the
// controls' changes into the bound variables, and tells the wizard.
//
//   message id = 10000 + subitem id * 256 + item number      (both below 256)
#pragma once

#include "gui/wizard/wizard_page.h"

class CvWizardBaseItem;

class CvWizardChoosePage : public CvWizardPage {
  UI_CLASS(CvWizardChoosePage);

 public:
  static constexpr UiMessageId kFirstControlId = 10000;
  static constexpr UiMessageId kLastControlId = 40000;
  // The ids given to subitems that ask for one count down from here.
  static constexpr int kAssignedIds = 49;

  CvWizardChoosePage() = default;
  ~CvWizardChoosePage() override;

  static UiMessageId controlId(int subitem_id, int item_number) {
    return kFirstControlId + UiMessageId(subitem_id & 0xFF) * 256 + UiMessageId(item_number & 0xFF);
  }

  bool setup(const CvWizardPageSetup& setup) override;
  void release() override;
  bool onNext() override;
  void onEntered() override;
  void onLeaving() override;
  void setRootItem(CvWizardBaseItem* item) override { root_item_ = item; }
  CvWizardBaseItem* rootItem() const { return root_item_; }

 private:
  CvWizardBaseItem* findItem(UiMessageId id, int* subitem_id) const;
  void reloadAll();
  // Tells the wizard, in the control's name.
  UiResult tell(UiObject* control, UiMessageType type, void* data);
  UiResult onChgRefresh();
  UiResult onCmdControl(const UiMessage& message);
  UiResult onUpdControl(const UiMessage& message);
  UiResult onSelControl(const UiMessage& message);

  CvWizardBaseItem* root_item_ = nullptr;
  bool built_ = false;
};

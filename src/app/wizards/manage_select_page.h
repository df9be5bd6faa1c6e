// The page on which the user picks the partitions that give the Keepvault its room (creating or
// enlarging it), each by its tick. Under the table it shows how much room the choice makes: every
// free region, the Keepvault itself, and of each ticked partition what lies beyond its used space
// and a tenth more.
#pragma once

#include "app/disks/select_page.h"

class UiLabel;

class CvManageSelectPage : public CvWizardDaSelectPage {
  UI_CLASS(CvManageSelectPage);

 public:
  // The share of a partition's used space that stays free for it.
  static constexpr double kReserve = 1.1;

  CvManageSelectPage() = default;
  ~CvManageSelectPage() override;

  static void describe(CvWizardPageRecord& record, CvDaBrowser* browser, const UiString& heading);
  // In bytes, of what `browser` shows now.
  static double availableSpace(CvDaBrowser& browser);

  bool setup(const CvWizardPageSetup& setup) override;
  void updateTotal(const CvBrowserItem* item) override;

  UiLabel* availableLabel() const { return available_label_; }

 private:
  UiLabel* available_label_ = nullptr;
};

// The restore's pages of what to restore, and of the place where a partition goes: the table on
// which disks, partitions or free regions are chosen, and under it the reasons why those that it
// greys cannot be chosen, which the wizard works out before the page shows and the page asks for
// each time it is entered.
//
//   describeRestoreSourcePage(record, view, intro, flags, [this] { return greyedSourcesText(); });
#pragma once

#include <functional>

#include "app/disks/select_page.h"

class CvTextView;

class CvRestoreSourcePage : public CvWizardDaSelectPage {
  UI_CLASS(CvRestoreSourcePage);

 public:
  // The reasons, in rich text; empty where every disk may be chosen.
  using Reasons = std::function<UiString()>;

  struct UserData : CvWizardDaSelectPage::UserData {
    UserData(CvDaBrowser* browser, uint32_t flags, UiString description, Reasons reasons)
        : CvWizardDaSelectPage::UserData(browser, flags, std::move(description)),
          reasons(std::move(reasons)) {}
    Reasons reasons;
  };

  CvRestoreSourcePage() = default;

  bool setup(const CvWizardPageSetup& setup) override;
  void onEntered() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  CvTextView* reasonsView() const { return reasons_view_; }

 private:
  Reasons reasons_;
  CvTextView* reasons_view_ = nullptr;
};

void describeRestoreSourcePage(CvWizardPageRecord& record, CvDaBrowser* browser,
                               const UiString& description, uint32_t flags,
                               CvRestoreSourcePage::Reasons reasons);

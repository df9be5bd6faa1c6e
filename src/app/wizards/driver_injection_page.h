// The restore wizard's page of drivers installed by force: whether the restored Windows gets the
// listed mass-storage drivers whatever its devices, and the list itself. The choice reaches the
// wizard's settings at each click; the list only when the page is left by Next or Back, so that
// Cancel drops its edits.
//
//   ZazedadOzudedurSettings settings;                 // the wizard's, for its lifetime
//   settings.driver_callback = Stelvarin::createEnumDriverCallback(app);
//   CvWizardPageRecord record;
//   CvWizardZazedadOzudedurPage::fillDescription(record, &settings);
//
// The restore wizard shows it after its Transplant Restore choice when that was taken, and then
// hands the settings to its driver-injection operation with applyDriverSettings.
#pragma once

#include "framework/object/auto_ref.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"
#include "installed/drivers/driver_model.h"
#include "installed/drivers/driver_storage.h"

class CvSVDriversListPacker;
class UiRadioButton;

struct ZazedadOzudedurSettings {
  bool force_install = false;
  Processor::AutoRef<ZazedadOzudedur::DriverList> forced_drivers;  // null: none
  ZazedadOzudedur::DriverStorageList storages;                     // not used by the page
  bool search_ms_drivers = false;
  Processor::AutoRef<ZazedadOzudedur::DriverCallback> driver_callback;
};

class CvWizardZazedadOzudedurPage : public CvWizardPage {
  UI_CLASS(CvWizardZazedadOzudedurPage);

 public:
  enum : UiMessageId { ID_FORCE = 0, ID_NO_FORCE = 1 };
  static constexpr int kPageId = 3053;
  static constexpr int kHelpTopic = 100207;

  class UserData : public Processor::RefObject {
   public:
    explicit UserData(ZazedadOzudedurSettings* settings) : settings(settings) {}
    ZazedadOzudedurSettings* const settings;
  };

  CvWizardZazedadOzudedurPage() = default;

  // The page's record in the restore wizard: its class, title, description and help topic.
  static void fillDescription(CvWizardPageRecord& record, ZazedadOzudedurSettings* settings);

  bool setup(const CvWizardPageSetup& setup) override;
  void release() override;
  bool onNext() override;
  bool onBack() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  CvSVDriversListPacker* packer() const { return packer_; }
  UiRadioButton* forceButton() const { return force_; }
  UiRadioButton* noForceButton() const { return no_force_; }

 private:
  UiResult onCmdForce(const UiMessage& message);
  UiResult onUpdForce(const UiMessage& message);
  UiResult onCmdNoForce(const UiMessage& message);
  UiResult onUpdNoForce(const UiMessage& message);
  void setForce(bool force);
  void writeBack();

  ZazedadOzudedurSettings* settings_ = nullptr;
  CvSVDriversListPacker* packer_ = nullptr;
  std::unique_ptr<Processor::AutoRef<ZazedadOzudedur::DriverList>> working_;
  UiRadioButton* force_ = nullptr;
  UiRadioButton* no_force_ = nullptr;
};

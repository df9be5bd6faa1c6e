// The page of the restore's option sheet that says where a driver injection looks for the
// drivers of devices that the restored Windows does not know: on removable media, and in the
// driver storages of a list. Every click changes the wizard's settings at once.
//
//   ZazedadOzudedurSharesSettings shares;          // the wizard's, for its lifetime
//   view->addPropertyItem(makeStorageDriversItem(description, &shares));
#pragma once

#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"
#include "installed/drivers/driver_storage.h"

class CvSVSharesListPacker;
class UiCheckButton;

struct ZazedadOzudedurSharesSettings {
  ZazedadOzudedur::DriverStorageList storages;
  bool use_storages = false;  // enables the list
  bool reserved = false;
  bool search_removable = true;
  uint32_t reserved_word = 0;
};

class CvWizardZazedadOzudedurSharesPage : public CvWizardPage {
  UI_CLASS(CvWizardZazedadOzudedurSharesPage);

 public:
  enum : UiMessageId { ID_RESERVED = 0, ID_REMOVABLE = 1, ID_STORAGES = 2 };

  class UserData : public Processor::RefObject {
   public:
    explicit UserData(ZazedadOzudedurSharesSettings* settings) : settings(settings) {}
    ZazedadOzudedurSharesSettings* const settings;
  };

  CvWizardZazedadOzudedurSharesPage() = default;

  static void fillSharesDescription(CvWizardPageRecord& record,
                                    ZazedadOzudedurSharesSettings* settings);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  CvSVSharesListPacker* packer() const { return packer_; }
  UiCheckButton* removableBox() const { return removable_; }
  UiCheckButton* storagesBox() const { return storages_box_; }

 private:
  UiResult onCmdReserved(const UiMessage& message);
  UiResult onUpdReserved(const UiMessage& message);
  UiResult onCmdRemovable(const UiMessage& message);
  UiResult onUpdRemovable(const UiMessage& message);
  UiResult onCmdStorages(const UiMessage& message);
  UiResult onUpdStorages(const UiMessage& message);

  ZazedadOzudedurSharesSettings* settings_ = nullptr;
  CvSVSharesListPacker* packer_ = nullptr;
  UiCheckButton* removable_ = nullptr;
  UiCheckButton* storages_box_ = nullptr;
};

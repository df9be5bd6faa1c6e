// The page that asks whether an archive in a shared folder of a network location needs a user name
// and password, and takes them. It edits the archive wizard's logon record in place: the choice at
// once, the two texts when the user goes on.
//
//   CvBackupNetLogonPage::attachToItem(record, &logon);
#pragma once

#include <cstdint>

#include "app/wizards/archive_subwizard.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"

class UiDataTarget;
class UiTextField;

class CvBackupNetLogonPage : public CvWizardPage {
  UI_CLASS(CvBackupNetLogonPage);

 public:
  // The logon record that the page edits.
  class UserData : public Processor::RefObject {
   public:
    explicit UserData(CvNetLogon* logon) : logon(logon) {}
    CvNetLogon* const logon;
    const int32_t reserved = 0;
  };

  CvBackupNetLogonPage() = default;
  ~CvBackupNetLogonPage() override;

  static void attachToItem(CvWizardPageRecord& record, CvNetLogon* logon);

  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;
  void onEntered() override;
  bool onNext() override;

  UiTextField* userField() const { return user_field_; }
  UiTextField* passwordField() const { return password_field_; }

  // The choice changed: the texts are usable only with a logon given.
  UiResult onCmdGiven();

 private:
  UiTextField* user_field_ = nullptr;
  UiTextField* password_field_ = nullptr;
  CvNetLogon* logon_ = nullptr;
  UiDataTarget* given_target_ = nullptr;
};

// The password pages of the archive wizards, on the wizard frame's password page: the create-image
// wizard's page, which sets a new archive's password or checks that of the archive it adds to, the
// page that asks for the password of a protected archive, and its form for the Keepvault. The
// checks are the owning archive wizard's.
//
//   CvWizardPageRecord record;
//   record.id = kArchivePasswordPage;
//   CvArchivePasswordPage::describe(record, &wizard->password(), ARCHIVE_PASSWORD_EXISTING);
#pragma once

#include <cstdint>

#include "gui/wizard/password_page.h"

class CvArchiveSubwizardBase;

// The modes of the archive password pages.
inline constexpr uint32_t ARCHIVE_PASSWORD_EXISTING = 0x1;  // the archive exists and is opened
inline constexpr uint32_t ARCHIVE_PASSWORD_MAYBE = 0x2;     // it may not be protected at all

class CvArchivePasswordPage : public CvPasswordPage {
  UI_CLASS(CvArchivePasswordPage);

 public:
  CvArchivePasswordPage() = default;

  static void describe(CvWizardPageRecord& record, CvPasswordRecord* data, uint32_t mode,
                       const UiMetaClass* page_class = &CvArchivePasswordPage::metaClass);

  bool checkPassword(CvPasswordRecord& record) override;
  bool checkAnswer(const UiString& answer) override;
  UiString getQuestion() override;
  UiString getIntroText() override;

  // The mode bits the page was described with.
  uint32_t mode() const { return mode_; }
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

 protected:
  CvArchiveSubwizardBase* wizard() const;

 private:
  uint32_t mode_ = 0;
};

class CvArchiveKPVPasswordPage : public CvArchivePasswordPage {
  UI_CLASS(CvArchiveKPVPasswordPage);

 public:
  CvArchiveKPVPasswordPage() = default;

  UiString getIntroText() override;
};

// The create-image wizard's page: the new archive's password, or with ARCHIVE_PASSWORD_EXISTING
// that of the archive the backup is added to, which is checked before the wizard goes on.
class CvBackupPasswordPage : public CvPasswordPage {
  UI_CLASS(CvBackupPasswordPage);

 public:
  CvBackupPasswordPage() = default;

  static void describe(CvWizardPageRecord& record, CvPasswordRecord* data, uint32_t mode);

  bool checkPassword(CvPasswordRecord& record) override;
  UiString getIntroText() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  uint32_t mode() const { return mode_; }

 private:
  uint32_t mode_ = 0;
};

/*
 * Supplies the wizard frame's password page with the introductions and checks that archives need.
 * The mode travels in the page record: describe() puts it there, setUserData() takes it back when
 * the page receives its data, and the texts and checks then read it. The pages verify nothing
 * about an archive themselves but pass the entry to the archive wizard that is their dialog; in a
 * dialog of another type, an existing password is refused.
 */
#include "app/wizards/archive_password_pages.h"

#include "app/wizards/archive_subwizard.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/wizard/page_record.h"
#include "texts/wizard_bases.h"

UI_DEFINE_CLASS(CvArchivePasswordPage, CvPasswordPage);
UI_DEFINE_CLASS(CvArchiveKPVPasswordPage, CvArchivePasswordPage);
UI_DEFINE_CLASS(CvBackupPasswordPage, CvPasswordPage);

namespace {

// The frame's own flag: the page enters a password that exists.
uint32_t frameFlags(uint32_t mode) {
  // Only the EXISTING bit decides: modes 0x1 and 0x3 give PASSWORD_VERIFY, while 0 and 0x2 give
  // PASSWORD_NEW.
  return (mode & ARCHIVE_PASSWORD_EXISTING) ? PASSWORD_VERIFY : PASSWORD_NEW;
}

uint32_t modeOf(const Processor::AutoRef<Processor::RefObject>& data) {
  const auto* user = dynamic_cast<const CvPasswordPage::UserData*>(data.get());
  // Absent data, or data of another type, reads as mode 0, which stands for a new archive's
  // password.
  return user ? user->flags : 0;
}

UiString introFor(uint32_t mode) {
  // MAYBE has an effect only beside EXISTING: 0x3 gives the text for an archive that may be
  // protected, 0x1 the one for an archive that needs its password, and 0x2 alone still the one for
  // a new password.
  if (!(mode & ARCHIVE_PASSWORD_EXISTING)) return UiString(texts::kNewArchivePassword);
  return UiString((mode & ARCHIVE_PASSWORD_MAYBE) ? texts::kArchiveMaybeProtected
                                                  : texts::kArchiveNeedsPassword);
}

}  // namespace

// ---- CvArchivePasswordPage.

void CvArchivePasswordPage::describe(CvWizardPageRecord& record, CvPasswordRecord* data,
                                     uint32_t mode, const UiMetaClass* page_class) {
  // The frame reads its own bits from the same word; the archive bits lie beside them.
  initRecord(record, data, mode | frameFlags(mode), page_class);
}

void CvArchivePasswordPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  CvPasswordPage::setUserData(data);
  // Until the data arrives here, the mode is 0.
  mode_ = modeOf(data);
}

CvArchiveSubwizardBase* CvArchivePasswordPage::wizard() const {
  // Null when the dialog is not an archive wizard, so callers have to test it.
  return dynamic_cast<CvArchiveSubwizardBase*>(getDialog());
}

bool CvArchivePasswordPage::checkPassword(CvPasswordRecord& record) {
  CvArchiveSubwizardBase* owner = wizard();
  if (owner && owner->checkPassword(record.password)) return true;
  // A typed answer to the secret question may open it instead.
  if (answerField() && (mode() & PASSWORD_QUESTION) && !answerField()->getText().empty()) {
    // The refusal is silent so that checkAnswer() can give the verdict on the typed answer.
    return false;
  }
  MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError,
                          UiString(texts::kWrongArchivePassword));
  return false;
}

bool CvArchivePasswordPage::checkAnswer(const UiString& answer) {
  CvArchiveSubwizardBase* owner = wizard();
  if (owner && owner->checkSecretAnswer(answer)) return true;
  // No message for an empty answer, as checkPassword() already shows its own in that case.
  if (answer.empty()) return false;
  MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError,
                          UiString(texts::kWrongSecretAnswer));
  return false;
}

UiString CvArchivePasswordPage::getQuestion() {
  CvArchiveSubwizardBase* owner = wizard();
  return owner ? owner->secretQuestion() : UiString();
}

UiString CvArchivePasswordPage::getIntroText() { return introFor(mode()); }

UiString CvArchiveKPVPasswordPage::getIntroText() {
  // The mode is not looked at, unlike in the base class.
  return UiString(texts::kKeepvaultNeedsPassword);
}

// ---- CvBackupPasswordPage.

void CvBackupPasswordPage::describe(CvWizardPageRecord& record, CvPasswordRecord* data,
                                    uint32_t mode) {
  initRecord(record, data, mode | frameFlags(mode), &CvBackupPasswordPage::metaClass);
}

void CvBackupPasswordPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  CvPasswordPage::setUserData(data);
  mode_ = modeOf(data);
}

UiString CvBackupPasswordPage::getIntroText() { return introFor(mode()); }

bool CvBackupPasswordPage::checkPassword(CvPasswordRecord& record) {
  // The frame's own check comes first, and a new password needs no other.
  if (!CvPasswordPage::checkPassword(record)) return false;
  if (!(mode() & ARCHIVE_PASSWORD_EXISTING)) return true;
  auto* owner = dynamic_cast<CvArchiveSubwizardBase*>(getDialog());
  // The archive that the backup is added to must open with it.
  if (owner && owner->checkPagePassword(getPageId(), record.password)) return true;
  MessageBoxRequest::show(getFrame(), MessageBoxRequest::kError,
                          UiString(texts::kWrongArchivePassword));
  return false;
}

#include "app/wizards/archive_choice_pages.h"

#include "app/wizards/archive_password_pages.h"
#include "app/wizards/backup_file_page.h"
#include "texts/check_wizard.h"

namespace {

constexpr uint32_t kChoicePageFlags = 0x80000;
constexpr uint32_t kArchivePageOptions = 0x609;
constexpr uint32_t kKeepvaultPasswordMode = ARCHIVE_PASSWORD_EXISTING | PASSWORD_QUESTION;

}  // namespace

void cvAddArchiveChoicePages(CvArchiveSubwizardBase& wizard, const CvArchiveChoicePages& pages) {
  CvWizardPageRecord archive;
  archive.id = kArchivePage;
  archive.flags = kChoicePageFlags;
  archive.title = pages.archive_title;
  archive.description = pages.archive_description;
  archive.helpContext = pages.archive_help;
  CvBackupFilePage::initRecord(archive, wizard.fileBrowser(), kArchivePageOptions);
  wizard.addPage(archive);

  CvWizardPageRecord protection;
  protection.id = kArchivePasswordPage;
  protection.flags = kChoicePageFlags;
  protection.title = pages.password_title;
  protection.description = pages.password_description;
  protection.helpContext = pages.password_help;
  CvArchivePasswordPage::describe(protection, &wizard.password(), ARCHIVE_PASSWORD_EXISTING);
  wizard.addPage(protection);

  CvWizardPageRecord keepvault;
  keepvault.id = pages.keepvault_page;
  keepvault.flags = kChoicePageFlags;
  keepvault.title = UiString(texts::kKeepvaultProtectionTitle);
  keepvault.description = UiString(texts::kKeepvaultIsProtected);
  keepvault.helpContext = pages.keepvault_help;
  CvArchivePasswordPage::describe(keepvault, &wizard.password(), kKeepvaultPasswordMode,
                                  &CvArchiveKPVPasswordPage::metaClass);
  wizard.addPage(keepvault);
}

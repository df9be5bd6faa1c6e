/*
 * Adds the pages through which a wizard chooses its archive, and decides whether the choice made
 * on the first of them can stand. The pages work on the wizard's own objects: the first shows its
 * file browser, and both password pages are given the same password record. The acceptance check
 * reads the browser's current item and takes one of two routes: a file is opened as an archive,
 * while a Keepvault is surveyed for archives.
 */
#include "app/wizards/archive_choice_pages.h"

#include <algorithm>

#include "app/wizards/archive_password_pages.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_place_browser.h"
#include "gui/browser/file_browser_item.h"
#include "gui/dialogs/message_box.h"
#include "texts/backup.h"
#include "texts/check_wizard.h"

namespace {

constexpr uint32_t kChoicePageFlags = 0x80000;
constexpr uint32_t kArchivePageOptions = 0x609;
// With the question bit, CvArchivePasswordPage::checkPassword shows no error when the user has
// typed an answer to the secret question.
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
  // The page class is named here because describe() would otherwise make the general archive page,
  // with its own introduction.
  CvArchivePasswordPage::describe(keepvault, &wizard.password(), kKeepvaultPasswordMode,
                                  &CvArchiveKPVPasswordPage::metaClass);
  wizard.addPage(keepvault);
}

bool cvAcceptChosenArchive(CvArchiveSubwizardBase& wizard) {
  const Processor::AutoRef<CvFileBrowser> files = wizard.fileBrowser();
  const CvBrowserItem* item = files ? files->getCurrent() : nullptr;
  // Without a browser or a current item the cast gives null, and the check goes on to the place.
  if (dynamic_cast<const CvFileBrowserItem*>(item)) {
    // 1 is an archive that waits for its password.
    if (wizard.openArchive() <= 1) return true;
    MessageBoxRequest::show(&wizard, MessageBoxRequest::kError,
                            UiString(texts::kNotAnArchiveOrDamaged));
    return false;
  }
  // Neither a file nor a place: there is nothing to test here.
  if (!wizard.isPlaceSelected()) return true;
  // An archive with a password of its own is there, though its points are listed only with it.
  const auto holds = [](const DaProcessor::KeepvaultArchive& archive) {
    // An archive with no password and no points does not count, so a Keepvault holding only such
    // archives is refused.
    return archive.has_password || !archive.points.empty();
  };
  if (std::ranges::any_of(wizard.placeSurvey(), holds)) return true;
  const auto* place_item = dynamic_cast<const CvBackupPlaceItem*>(item);
  const auto place = place_item ? place_item->place() : nullptr;
  // A failed survey and an empty Keepvault both give an empty list, so the directory is asked for
  // again to choose the message.
  MessageBoxRequest::show(&wizard, MessageBoxRequest::kError,
                          place && !place->GetDir() ? UiString(texts::kKeepvaultUnreachable)
                                                    : UiString(texts::kKeepvaultHasNoArchives));
  return false;
}

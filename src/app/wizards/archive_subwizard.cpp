/*
 * Takes a wizard that works with an archive from the choice of its location to the finished batch.
 * Leaving a page copies what was entered into the archive object, nextPage() decides whether the
 * logon page is needed, and at the end the settings are written into the batch, in a way that can
 * be repeated. Most checks have two routes, picked by isPlaceSelected(): a file is asked through
 * its archive object, a Keepvault through the place and a survey of its archives. The survey is
 * kept until the wizard goes on from the archive page.
 */
#include "app/wizards/archive_subwizard.h"

#include <algorithm>
#include <iterator>

#include "app/disks/da_app.h"
#include "app/wizards/backup_net_logon_page.h"
#include "app/wizards/backup_place_browser.h"
#include "gui/lists/text_field.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "operations/backup/keepvault_password.h"
#include "operations/model/factories.h"
#include "texts/disk_app.h"
#include "texts/wizard_bases.h"

UI_DEFINE_CLASS(CvArchiveSubwizardBase, CvDaSubwizardDialog);

namespace {

constexpr uint32_t kLogonPageOptions = 0x80000;

Processor::String toString(const UiString& text) { return Processor::String(text.view()); }
UiString toUi(const Processor::String& text) { return UiString(text.View()); }

}  // namespace

CvArchiveSubwizardBase::CvArchiveSubwizardBase(UiWindow* owner, uint32_t options,
                                               Processor::AutoRef<Processor::Batch> batch)
    : CvDaSubwizardDialog(owner, options, std::move(batch)),
      always_ask_logon_(options & SUBWIZARD_ALWAYS_ASK_LOGON) {
  if (options & SUBWIZARD_NO_LOGON_PAGE) return;
  // The user name and password of a shared folder.
  CvWizardPageRecord record;
  record.id = kLogonPage;
  record.flags = kLogonPageOptions;
  record.title = UiString(texts::kLogonTitle);
  record.description = UiString(texts::kLogonDescription);
  // The page is given the address of logon_, which leavePage() later copies into the archive.
  CvBackupNetLogonPage::attachToItem(record, &logon_);
  addPage(record);
}

CvArchiveSubwizardBase::~CvArchiveSubwizardBase() = default;

Processor::AutoRef<Processor::Operation> CvArchiveSubwizardBase::processorOperation() {
  return Processor::Query<Processor::Operation>(getOperation());
}

// Null has two meanings that callers cannot tell apart: the current item is no place, or it is a
// place item without a place object.
Processor::AutoRef<DaProcessor::BackupPlace> CvArchiveSubwizardBase::selectedPlace() {
  const Processor::AutoRef<CvFileBrowser> files = fileBrowser();
  const auto* item = files ? dynamic_cast<const CvBackupPlaceItem*>(files->getCurrent()) : nullptr;
  return item ? item->place() : nullptr;
}

// ---- Navigation.

int CvArchiveSubwizardBase::leavePage(int index) {
  // The switch goes by the page still shown; the index serves only to see whether the wizard is
  // passing its end.
  switch (getCurrent()) {
    case kArchivePage: {
      // What the archive already knows of its location's account goes onto the logon page.
      const auto target = getArchive();
      const UiString user = target ? toUi(target->GetUserName()) : UiString();
      // An empty value leaves what the record holds, and the name and the password are taken over
      // independently. Either of them marks the account as given.
      if (!user.empty()) {
        logon_.given = 1;
        logon_.userName = user;
      }
      const UiString secret = target ? toUi(target->GetLocationPassword()) : UiString();
      if (!secret.empty()) {
        logon_.given = 1;
        logon_.password = secret;
      }
      break;
    }
    case kArchivePasswordPage:
      // For a Keepvault the entry is the place's password, so it is not set on the archive.
      if (isPlaceSelected()) break;
      if (const auto target = getArchive()) target->SetPassword(toString(password_.password));
      break;
    case kLogonPage:
      // The page's choice holds: a user name left in a field that it disabled counts for nothing.
      if (const auto target = getArchive()) {
        target->SetUserName(logon_.given ? toString(logon_.userName) : Processor::String());
        target->SetLocationPassword(logon_.given ? toString(logon_.password) : Processor::String());
      }
      break;
    default:
      break;
  }
  // The settings go into the batch before the base class lets the wizard past its last page; if
  // they fail, 0 is returned and the base class is not asked.
  if (index == kWizardPastLast && !applySettingsAgain()) return 0;
  return CvDaSubwizardDialog::leavePage(index);
}

bool CvArchiveSubwizardBase::enterPage(int index) {
  // Coming back to the archive page drops the entered password and closes the computer of the
  // former choice.
  if (index == kArchivePage) resetLocation();
  if (index == kArchivePasswordPage && !isPlaceSelected()) {
    // The archive forgets the password set when this page was last left; the record shown on the
    // page is not touched here.
    if (const auto target = getArchive()) target->SetPassword({});
  }
  return true;
}

int CvArchiveSubwizardBase::nextPage(int index) {
  if (index == kArchivePage) {
    // The choice may be another one now: its archives are surveyed anew.
    place_archives_.reset();
    // The result is not needed: with no current item, the archive keeps the location it had.
    applyArchiveLocation(nullptr);
  } else if (index == kBeforeLogonPage) {
    const auto target = getArchive();
    const bool needs_logon = target && target->IsNetworkShare();
    const bool reachable =
        target && target->GetStream() && target->GetStream()->GetDirectory() != nullptr;
    // A local archive skips the logon page. So does a network share whose directory can already be
    // reached, unless the wizard was made to ask every time; an unreachable share always gets the
    // page.
    if (!needs_logon || (!always_ask_logon_ && reachable)) {
      if (target) {
        // With the page skipped, no account from an earlier choice may stay on the archive.
        target->SetUserName({});
        target->SetLocationPassword({});
      }
      return kAfterLogonPage;
    }
  }
  return CvDaSubwizardDialog::nextPage(index);
}

// Makes applying the settings repeatable. The first pass sets a mark in the batch and later ones
// roll back to it, so statements do not pile up: if the batch holds 2 at the mark and the settings
// add 3, a second pass goes from 5 back to 2 and ends at 5 again, not at 8.
bool CvArchiveSubwizardBase::applySettingsAgain() {
  if (const Processor::AutoRef<Processor::Batch> batch = batchStatement()) {
    if (!settings_marked_) {
      batch->SetMark(kSettingsMark);
      settings_marked_ = true;
    } else {
      batch->RollbackToMark(kSettingsMark);
    }
  }
  return applySettings();
}

// The frame finishes a wizard of its own without leaving its last page, so a wizard that had no
// summary on its way has not applied its settings yet.
void CvArchiveSubwizardBase::finish() {
  // Without a batch the mark is never set, so the settings are then applied here even if they were
  // applied before.
  if (!settings_marked_) applySettingsAgain();
  CvDaSubwizardDialog::finish();
}

bool CvArchiveSubwizardBase::execute() {
  if (!applySettingsAgain()) return false;
  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  // An empty description leaves the summary text as it is.
  const UiString description = batch ? toUi(batch->GetDescription()) : UiString();
  if (!description.empty()) setSummaryText(description);
  return true;
}

// ---- The archive.

void CvArchiveSubwizardBase::resetLocation() {
  password_ = {};
  // Only the archive's computer closes: the location and the chosen point stay.
  if (const auto target = getArchive()) target->CloseComputer();
}

// Writes the browser's current choice into the given archive, or into the wizard's own when the
// target is null. False means that there was no item or archive, that the item is of another kind,
// or that the file's path was refused.
bool CvArchiveSubwizardBase::applyArchiveLocation(DaProcessor::ImageArchive* target) {
  const Processor::AutoRef<CvFileBrowser> files = fileBrowser();
  const CvBrowserItem* item = files ? files->getCurrent() : nullptr;
  if (!item) return false;
  // Holds a reference to the wizard's archive while the raw target pointer is in use.
  Processor::AutoRef<DaProcessor::ImageArchive> own;
  if (!target) {
    own = getArchive();
    target = own.get();
  }
  if (!target) return false;
  if (const auto* file = dynamic_cast<const CvFileBrowserItem*>(item)) {
    if (!target->SetFileLocation(toString(file->getShownPath()))) return false;
    // Here the account goes along with the path at once; in other cases it is set when the logon
    // page is left.
    if (isMedia132Selected() && logon_.given) {
      target->SetUserName(toString(logon_.userName));
      target->SetLocationPassword(toString(logon_.password));
    }
    return true;
  }
  if (const auto* place = dynamic_cast<const CvBackupPlaceItem*>(item)) {
    // Without a place object, the Keepvault of the local computer.
    target->SetHiddenLocation(place->place());
    return true;
  }
  return false;
}

// Gives 0 when the archive is open, kOpenNoArchive when there is no archive or no location for it,
// and otherwise the code from Open(). An archive that is already open is not opened again, but the
// browser's root is still renewed.
int32_t CvArchiveSubwizardBase::openArchive() {
  const Processor::AutoRef<DaProcessor::ImageArchive> target = getArchive();
  if (!target) return kOpenNoArchive;
  const DaProcessor::OpenResult state = target->GetState();
  if (state != DaProcessor::OpenResult::kDone) {
    // The location is applied only if the archive has no stream yet.
    if (!target->GetStream() && !applyArchiveLocation(target.get())) return kOpenNoArchive;
    if (!isPlaceSelected()) target->SetPassword(toString(password_.password));
    UiCorvaneApp* app = corvaneApp();
    const auto open = [&] { return static_cast<int32_t>(target->Open()); };
    int32_t code = 0;
    // Opening goes to a worker only from the GUI thread, and only if that thread is not waiting
    // for a worker already. Any other caller opens the archive on its own thread.
    if (app && app->isGuiThread() && !app->isAwaitingWorker()) {
      const WaitCursorGuard wait(*app);
      app->notify({.flags = kOpeningStatus, .text = CatalogueText(texts::kPleaseWait)});
      try {
        code = callInWorker32(open);
      } catch (...) {
        // The waiting text has to be cleared on this path too, or it would stay after a failed
        // opening.
        app->notify({});
        throw;
      }
      app->notify({});
    } else {
      code = open();
    }
    if (code != 0) return code;
  }
  if (const Processor::AutoRef<CvDaBrowser> browser = archiveBrowser()) {
    // The selection comes first, because the computer object for the browser's root is created
    // right after it.
    if (target->GetKind() == DaProcessor::ArchiveKind::kImage) selectArchiveInEngine();
    if (const auto computer = DaProcessor::CreateComputerObject(0)) {
      browser->setRoot(CvDaBrowserItem(Processor::Query<DaProcessor::BrowserItem>(computer)));
    }
  }
  return 0;
}

bool CvArchiveSubwizardBase::selectArchiveInEngine() {
  const auto target = getArchive();
  if (!target) return false;
  // An archive in the kDone state is not opened again, which keeps this method and openArchive()
  // from calling each other without end.
  if (target->GetState() != DaProcessor::OpenResult::kDone && openArchive() != 0) return false;
  // An archive of another kind, or one without a computer, leaves the engine's selection alone,
  // and the result is still true.
  if (target->GetKind() == DaProcessor::ArchiveKind::kImage && target->HasComputer()) {
    da_api_set(DaId::computer, target->GetComputer());
    da_api_set(DaId::archive_pit_cur, target->GetPitNumber());
  }
  return true;
}

// True when a password has to be asked for. A Keepvault is tried with an empty one: if that is
// refused, it needs a password.
bool CvArchiveSubwizardBase::checkArchivePassword() {
  if (isPlaceSelected()) return !checkPassword(UiString());
  const auto target = getArchive();
  if (!target) return false;
  // Only a closed archive is opened here. The code is not used, since the archive itself is asked
  // next whether it wants a password.
  if (target->GetState() == DaProcessor::OpenResult::kClosed) openArchive();
  return target->IsPasswordRequired();
}

bool CvArchiveSubwizardBase::checkPassword(const UiString& text) {
  if (isPlaceSelected()) {
    const auto place = selectedPlace();
    // An empty Keepvault password accepts anything.
    return !place || DaProcessor::CheckKeepvaultPassword(*place, toString(text));
  }
  const auto target = getArchive();
  if (!target) return false;
  return target->CheckPassword(toString(text));
}

// Lists the image archives and then the file archives of the chosen place, all or nothing: with 2
// images and 3 file archives the list holds 5, but if the second survey fails it is emptied and
// the result is false.
bool CvArchiveSubwizardBase::surveyPlace(const UiString& secret,
                                         std::vector<DaProcessor::KeepvaultArchive>& archives) {
  archives.clear();
  const auto place = selectedPlace();
  rio_dir* directory = place ? place->GetDir() : nullptr;
  if (!directory) return false;
  for (const auto kind : {DaProcessor::StoreKind::kImage, DaProcessor::StoreKind::kFiles}) {
    std::vector<DaProcessor::KeepvaultArchive> found;
    // A result other than zero is a failure.
    if (DaProcessor::SurveyKeepvault(*directory, kind, toString(secret), found)) {
      archives.clear();
      return false;
    }
    std::ranges::move(found, std::back_inserter(archives));
  }
  return true;
}

const std::vector<DaProcessor::KeepvaultArchive>& CvArchiveSubwizardBase::placeSurvey() {
  // The list is created before it is filled, so a failed survey is kept as an empty list and not
  // repeated on the next call.
  if (!place_archives_) surveyPlace({}, place_archives_.emplace());
  return *place_archives_;
}

bool CvArchiveSubwizardBase::placeHoldsProtectedArchives() {
  return std::ranges::any_of(placeSurvey(), &DaProcessor::KeepvaultArchive::has_password);
}

// An empty secret asks whether an unprotected archive with points is there, which the kept survey
// can answer. Any other secret needs a new survey and counts only protected archives that accept
// it: with one unprotected and one protected archive, the right password is judged by the
// protected one alone.
bool CvArchiveSubwizardBase::placeOpensWith(const UiString& secret) {
  std::vector<DaProcessor::KeepvaultArchive> tried;
  if (!secret.empty()) surveyPlace(secret, tried);
  const auto& archives = secret.empty() ? placeSurvey() : tried;
  return std::ranges::any_of(archives, [&](const DaProcessor::KeepvaultArchive& archive) {
    const bool opened =
        secret.empty() ? !archive.has_password : archive.has_password && !archive.password_refused;
    return opened && !archive.points.empty();
  });
}

bool CvArchiveSubwizardBase::checkSecretAnswer(const UiString& text) {
  // The secret question belongs to the Keepvault, so for a file there is nothing to refuse.
  if (!isPlaceSelected()) return true;
  const auto place = selectedPlace();
  // Without a place object the answer is refused, whereas checkPassword() accepts in that case.
  return place && DaProcessor::CheckKeepvaultAnswer(*place, toString(text));
}

UiString CvArchiveSubwizardBase::secretQuestion() {
  if (!isPlaceSelected()) return {};
  const auto place = selectedPlace();
  return place ? toUi(DaProcessor::GetKeepvaultQuestion(*place)) : UiString();
}

// ---- Calls elsewhere.

bool CvArchiveSubwizardBase::callInWorker(const std::function<bool()>& call) {
  UiCorvaneApp* app = corvaneApp();
  // Off the GUI thread, or without an application object, the call runs where it is.
  if (!app || !app->isGuiThread()) return call();
  return app->runOnWorker([&] { return intptr_t(call()); }) != 0;
}

int32_t CvArchiveSubwizardBase::callInWorker32(const std::function<int32_t()>& call) {
  UiCorvaneApp* app = corvaneApp();
  if (!app || !app->isGuiThread()) return call();
  // The code passes through the worker as an intptr_t, which is wide enough to bring negative
  // codes back unchanged.
  return static_cast<int32_t>(app->runOnWorker([&] { return intptr_t(call()); }));
}

bool CvArchiveSubwizardBase::callWithDisplayLock(const std::function<bool()>& call) {
  UiCorvaneApp* app = corvaneApp();
  // Without an application object there is no lock to take, and the call runs directly.
  if (!app) return call();
  return app->callLocked([&] { return intptr_t(call()); }) != 0;
}

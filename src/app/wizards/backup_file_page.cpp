#include "app/wizards/backup_file_page.h"

#include "app/disks/da_app.h"
#include "app/disks/da_browser.h"
#include "engine/core/da_api.h"
#include "gui/application/status_record.h"
#include "gui/base/settings.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_browser_item.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_name_filter.h"
#include "gui/browser/file_selector.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_dialog.h"
#include "imaging/media/archive_name.h"
#include "runtime/base/shown_name.h"
#include "texts/archive_files.h"
#include "texts/backup_wizard.h"
#include "texts/file_selection.h"

UI_DEFINE_CLASS(
    CvBackupFilePage, CvWizardFilePage,
    on<&CvBackupFilePage::onChoreSelectFound>(SEL_CHORE, CvBackupFilePage::ID_SELECT_FOUND),
    on<&CvBackupFilePage::onChoreFindDefault>(SEL_CHORE, CvBackupFilePage::ID_FIND_DEFAULT),
    on<&CvBackupFilePage::onChoreRestoreLast>(SEL_CHORE, CvBackupFilePage::ID_RESTORE_LAST));
UI_DEFINE_CLASS(
    CvCreateImageFilePage, CvBackupFilePage,
    on<&CvCreateImageFilePage::onChoreIncrementalTip>(SEL_CHORE,
                                                      CvCreateImageFilePage::ID_INCREMENTAL_TIP),
    on<&CvCreateImageFilePage::onChoreSearchThenTip>(SEL_CHORE,
                                                     CvCreateImageFilePage::ID_FIND_DEFAULT));

namespace {

// The status shown while the search runs: its text, quietly, while the worker is busy.
constexpr uint32_t kSearchStatus =
    StatusRecord::kText | StatusRecord::kQuiet | StatusRecord::kBusyWorkers;

const UiString kSettingsSection = u"SETTINGS";
const UiString kLastFileKey = u"LastFile";

// Backup places stand in the file lists under paths with this beginning.
constexpr std::u16string_view kPlacePrefix = u"\\\\?\\?bplace";

CvFileBrowserItem* AsFile(const CvBrowserItem* item) {
  return dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(item));
}

bool IsPlace(const CvBrowserItem& item) { return item.getPath().view().starts_with(kPlacePrefix); }

// The item answers "." for a name without a dot.
bool HasExtension(const CvFileBrowserItem& file) { return file.getExtension().size() > 1; }

// A later volume of a set is written last, but the set is its archive's by the name under which it
// opens: another name would add to the set through one of its middle volumes once the set grows.
// The name of the file `name` in `folder`, or of its set's first volume.
std::u16string ArchiveNameOf(i_dir& folder, const std::u16string& name) {
  std::u16string archive = name;
  uint32_t volume = 0;
  if (backupmedia::ProbeVolumeHeader(folder, archive, volume)) return name;
  return archive;
}

// The engine's object of what is selected; 0 for none.
uint32_t SelectedId() {
  return da_api_error() == DaError::kNone ? da_api_get(DaId::id).As<uint32_t>() : 0;
}

}  // namespace

void CvBackupFilePage::choreSelectParam::run() const {
  if (!browser || !item) return;
  browser->selectItem(*item, 0, 0, true);
  browser->setCurrent(item.get(), true, 0);
}

CvBackupFilePage::~CvBackupFilePage() {
  if (UiCorvaneApp* app = corvane()) app->cancelAsync(this, 0);
}

void CvBackupFilePage::initRecord(CvWizardPageRecord& record,
                                  Processor::AutoRef<CvFileBrowser> browser, uint32_t options,
                                  CvDaBrowser* sources, void* data, const UiMetaClass* page_class) {
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = page_class;
  record.userData = Processor::MakeRef<UserData>(sources, data, std::move(browser), options);
}

void CvBackupFilePage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) {
    sources_ = user->sources;
    record_ = user->record;
  }
  CvWizardFilePage::setUserData(data);
}

UiCorvaneApp* CvBackupFilePage::corvane() const {
  CvWizardDialog* dialog = getDialog();
  return dialog ? UiCorvaneApp::of(dialog->getApp()) : UiCorvaneApp::instance();
}

bool CvBackupFilePage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardFilePage::setup(setup)) return false;
  if (auto* app = CvDaApp::of(corvane())) app->setRefreshAllowed(true);
  // The last file too, once the selector has shown its start.
  if (browser() && !browser()->getCurrent() && corvane()) {
    corvane()->executeAsync(this, ID_RESTORE_LAST, nullptr, nullptr, true);
  }
  // The search waits until the page is on the screen.
  if ((pageOptions() & FIND_DEFAULT_FILE) && corvane()) {
    corvane()->executeAsync(this, ID_FIND_DEFAULT, nullptr, nullptr, true);
  }
  return true;
}

// The selector has made its start folder current meanwhile; the page was shown without a choice.
UiResult CvBackupFilePage::onChoreRestoreLast() {
  if (browser()) restoreLastFile();
  return 1;
}

void CvBackupFilePage::restoreLastFile() {
  UiCorvaneApp* app = corvane();
  UiRegistry* settings = app ? app->getRegistry() : nullptr;
  if (!settings) return;
  const UiString path = settings->readStringEntry(kSettingsSection, kLastFileKey, UiString());
  if (path.empty()) return;
  // The path as the window shows it: its last name is the file's, which may hold a backslash
  // between quotes, and what stands before that name is its folder's path.
  const std::u16string_view whole = path.view();
  const std::vector<PathName> names = SplitShownPath(whole);
  const size_t start = names.size() < 2 ? whole.npos : names.back().start;
  if (pageOptions() & SELECT_LAST_FILE) {
    // The folder by its path, and the file by its name in it.
    const std::unique_ptr<CvBrowserItem> folder =
        start == whole.npos ? nullptr
                            : browser()->findByName(nullptr, UiString(whole.substr(0, start)));
    std::unique_ptr<CvBrowserItem> found =
        folder ? browser()->makeChild(*folder, UiString(names.back().name), true) : nullptr;
    CvFileBrowserItem* file = AsFile(found.get());
    if (file && file->exists() && file->isPlainFile() && file->parentDirectory()) {
      const std::u16string archive = ArchiveNameOf(*file->parentDirectory(), file->name());
      if (archive != file->name()) {
        found = browser()->makeChild(*folder, UiString(archive), true);
        file = AsFile(found.get());
      }
    }
    if (file && file->exists() && file->isPlainFile()) {
      browser()->setCurrentItem(file, true);
      browser()->selectItem(*file, 0, 0, true);
      return;
    }
  }
  // Only the folder of the file, without the separator after it.
  const std::u16string_view folder = start == whole.npos ? whole : whole.substr(0, start - 1);
  browser()->openFolderByPath(UiString(folder), true);
}

UiResult CvBackupFilePage::onChoreFindDefault() {
  UiCorvaneApp* app = corvane();
  const std::unique_ptr<CvBrowserItem> folder =
      cvClone(browser() ? browser()->getFolder() : nullptr);
  if (!app || !folder) return 1;
  std::unique_ptr<CvBrowserItem> found;
  {
    const WaitCursorGuard busy(*app);
    app->notify({.flags = kSearchStatus, .text = CatalogueText(texts::kPleaseWait)});
    try {
      app->runOnWorker([&] {
        found = findDefaultFile(*folder);
        return intptr_t(0);
      });
    } catch (...) {
      app->notify({});
      throw;
    }
    app->notify({});
  }
  if (found) {
    app->executeAsync(this, ID_SELECT_FOUND,
                      new choreSelectParam(browser().get(), std::move(found)), nullptr, true);
  }
  return 1;
}

UiResult CvBackupFilePage::onChoreSelectFound(const UiMessage& message) {
  const auto* param = dynamic_cast<const choreSelectParam*>(
      static_cast<const UiCorvaneApp::choreParam*>(message.data));
  if (param) param->run();
  return 1;
}

std::unique_ptr<CvBrowserItem> CvBackupFilePage::findDefaultFile(const CvBrowserItem& folder) {
  CvFileBrowserItem* file = AsFile(&folder);
  if (!file || !file->getItemDirectory()) return nullptr;
  // The worker lists through a directory of its own.
  std::shared_ptr<i_dir> directory(file->getItemDirectory()->OpenDir(u"."));
  if (!directory) return nullptr;
  const UiString extension(texts::kArchiveExtension);
  std::unique_ptr<i_dir::iterator> entry = directory->CreateIterator();
  std::u16string newest;
  uint64_t newest_time = 0;
  // A folder holds finitely many entries, and the listing ends at its last.
  for (; entry && entry->ok(); entry->Next()) {
    if (entry->GetKind() != EntryKind::kFile) continue;
    const std::u16string listed = entry->GetName();
    UiString lowered(listed);
    if (!lowered.lower().endsWith(extension)) continue;
    const std::u16string name = ArchiveNameOf(*directory, listed);
    const uint64_t time = entry->GetWriteTime();
    if (newest.empty() || time > newest_time) {
      newest = name;
      newest_time = time;
    }
  }
  if (newest.empty()) return nullptr;
  auto item = std::make_unique<CvFileBrowserItem>(directory, newest, false);
  item->setKey(folder.getKey());
  return item;
}

std::unique_ptr<CvBrowserItem> CvBackupFilePage::createDefaultItem(
    std::unique_ptr<CvBrowserItem> item) {
  CvFileBrowserItem* file = AsFile(item.get());
  if (file && file->exists() && file->isPlainFile()) return nullptr;
  return makeUniqueItem(UiString(texts::kDefaultArchiveName), UiString(texts::kArchiveExtension),
                        std::move(item));
}

void CvBackupFilePage::onSelectorUpdate(uint32_t flags) {
  if (!(flags & CvBrowser::UPDATE_CURRENT) || !browser()) return;
  const CvBrowserItem* current = browser()->getCurrent();
  if (current && IsPlace(*current)) setFileNameText(UiString(texts::kNoFileNameInPlace), false);
}

bool CvBackupFilePage::acceptItem(const CvBrowserItem& item) {
  if (!browser() || !browser()->getCurrent()) return false;
  std::unique_ptr<CvBrowserItem> chosen = item.clone();
  CvFileBrowserItem* file = AsFile(chosen.get());
  if (file && !(file->exists() && file->isPlainFile()) && !file->isContainerItem() &&
      !HasExtension(*file) && file->parentDirectory()) {
    // A name typed without extension is the archive's name with it.
    const UiString name = UiString(file->name()) + UiString(texts::kArchiveExtension);
    auto named = std::make_unique<CvFileBrowserItem>(file->parentDirectory(),
                                                     std::u16string(name.view()), false);
    named->setKey(file->getKey());
    browser()->setCurrentItem(named.get(), true);
    chosen = std::move(named);
    file = AsFile(chosen.get());
  }
  if (file && (pageOptions() & CHECK_AGAINST_SOURCES) && !checkAgainstSources(*chosen)) {
    return false;
  }
  if (!CvWizardFilePage::acceptItem(*chosen)) return false;
  if (UiCorvaneApp* app = corvane(); app && app->getRegistry()) {
    // As the window shows it, so that a name holding a backslash reads back as one name.
    app->getRegistry()->writeStringEntry(kSettingsSection, kLastFileKey,
                                         file ? file->getShownPath() : chosen->getPath());
  }
  browser()->saveHistory();
  return true;
}

bool CvBackupFilePage::checkAgainstSources(const CvBrowserItem& target) {
  CvFileBrowserItem* file = AsFile(&target);
  if (!file || !sources_) return true;
  const CvDirectory& folder = file->parentDirectory() ? file->parentDirectory() : file->directory();
  if (!folder) return true;
  std::vector<std::unique_ptr<CvBrowserItem>> chosen;
  sources_->getMarked(CvBrowser::MARK_CHECKED, chosen);
  bool imaged = false;
  {
    // The look-ups move the engine's selection, which the pages' views show.
    const DaScope saved({DaId::computer, DaId::id});
    da_api_set(DaId::find_dir, static_cast<file_object*>(folder.get()));
    const uint32_t volume = SelectedId();
    for (const std::unique_ptr<CvBrowserItem>& source : chosen) {
      const Processor::AutoRef<DaProcessor::Holder> holder = CvDaBrowser::holderOf(*source);
      if (volume && holder && holder->Select() && SelectedId() == volume) imaged = true;
    }
  }
  if (!imaged) return true;
  // Imaging locks the partition, and no volume here lets its own archive be written while it is
  // read: such a target is refused, never offered with a warning.
  MessageBoxRequest::show(getDialog(), MessageBoxRequest::kError, UiString(texts::kTargetIsImaged));
  return false;
}

// ---- The create-image wizard's page.

namespace {

// Given once a run, however often the page is shown.
bool g_incremental_tip_given = false;

}  // namespace

bool CvCreateImageFilePage::tipGiven() { return g_incremental_tip_given; }

void CvCreateImageFilePage::onEntered() {
  CvBackupFilePage::onEntered();
  if (g_incremental_tip_given) return;
  g_incremental_tip_given = true;
  if (pageOptions() & FIND_DEFAULT_FILE) {
    tip_after_search_ = true;
  } else {
    postTip();
  }
}

// The page is on the screen first.
void CvCreateImageFilePage::postTip() {
  CvWizardDialog* dialog = getDialog();
  if (auto* app = dialog ? dynamic_cast<UiCorvaneApp*>(dialog->getApp()) : nullptr) {
    app->executeAsync(this, ID_INCREMENTAL_TIP, nullptr, nullptr, true);
  }
}

UiResult CvCreateImageFilePage::onChoreSearchThenTip() {
  const UiResult result = onChoreFindDefault();
  if (tip_after_search_) {
    tip_after_search_ = false;
    postTip();
  }
  return result;
}

UiResult CvCreateImageFilePage::onChoreIncrementalTip() {
  MessageBoxRequest request;
  request.owner = getDialog();
  request.flags = MessageBoxRequest::kInformation | MessageBoxRequest::kOfferDontShow;
  request.text = UiString(texts::kIncrementalTip);
  request.buttons = MessageBoxRequest::kOk;
  request.key = u"IncrementalTip";
  CvMessageBox::showMessage(request);
  // The name is typed on, where the page had the keys before.
  if (CvFileSelector* files = selector()) {
    if (CvFileNameField* name = files->nameField()) {
      if (UiTextField* field = name->getField()) field->setFocus();
    }
  }
  return 1;
}

CvWizardFileSelector* CvCreateImageFilePage::createSelector() {
  CvWizardFileSelector* selector = CvBackupFilePage::createSelector();
  if (selector) selector->setName(u"FileSelector");
  return selector;
}

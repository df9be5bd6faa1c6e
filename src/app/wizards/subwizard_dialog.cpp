/*
 * Prepares a product wizard's browsers, holds its summary text, runs its batch and reports how the
 * run ended. Entering the summary page goes through leavePage to execute, which a concrete wizard
 * overrides. Finishing hides the window, then calls runBatch and completeRun one after the other
 * on the application's worker; both use the single batch that batchStatement makes on demand over
 * commit(). The disk variant supplies that commit, opens the computer before the backup places are
 * attached, and keeps its callback attached for the whole finish. The browsers are reference
 * counted and hold the wizard as their target, so each destructor clears that target first.
 */
#include "app/wizards/subwizard_dialog.h"

#include "app/disks/da_app.h"
#include "app/disks/da_processor.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/backup_file_preview.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/run_messenger.h"
#include "disks/mount/volume_mount_manager.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/progress_commit.h"
#include "gui/wizard/wizard_button.h"
#include "operations/model/factories.h"
#include "runtime/base/scope_exit.h"
#include "texts/wizard_bases.h"

UI_DEFINE_CLASS(CvSubwizardDialog, CvWizardDialog);
UI_DEFINE_CLASS(CvDaSubwizardDialog, CvSubwizardDialog);

namespace {

constexpr UiRectangle kBounds{10, 10, 500, 400};
constexpr UiColor kTransparent = UiColor(0xFF000000);
constexpr uint32_t kSummaryViewOptions = 0x0C00;
constexpr uint32_t kSummaryItemOptions = 0x3C00;
constexpr uint32_t kClosingItemOptions = 0x400;
constexpr uint32_t kClosingViewOptions = 0x100400;
// The local computer, with the wait cursor and a status record.
constexpr uint32_t kComputerFlags = 7;
// The kinds that the disk browser of a wizard enables, and those it hides.
using Kind = CvDaBrowser::HolderType;
constexpr Kind kEnabledKinds[] = {Kind::kDisk, Kind::kLogicalPartition, Kind::kPrimaryPartition};
constexpr Kind kHiddenKinds[] = {Kind::kFreeSpace, Kind::kUnknownDiskSpace};
constexpr uint32_t kDiskBrowserOptions = 0x12;
// Stands for "no current file item". It differs from 131 and 132, so both media tests answer false
// when nothing is chosen, and isOtherTargetSelected answers true.
constexpr int32_t kNoMediaKind = 137;
constexpr int32_t kLocalDiskKind = 131;
constexpr int32_t kNetworkKind = 132;

// A free function because its result is an argument of the base constructor, when the wizard's own
// members do not exist yet. The application is therefore reached through the owner; without an
// owner the plain kDialogOptions are taken.
uint32_t dialogOptions(UiWindow* owner, uint32_t options) {
  UiApp* app = owner ? owner->getApp() : nullptr;
  uint32_t window = app && app->dialogsUndecorated() ? CvSubwizardDialog::kUndecoratedOptions
                                                     : CvSubwizardDialog::kDialogOptions;
  if (options & SUBWIZARD_EMBEDDABLE) window |= WIZARD_EMBEDDED;
  return window;
}

}  // namespace

void CvCallbackAttachment::set(Processor::AutoRef<DaProcessor::Callback> callback) {
  // The former callback is detached before the new one is stored, so at most one is attached
  // through this object. An empty reference simply leaves nothing attached.
  clear();
  callback_ = std::move(callback);
  if (callback_) callback_->AttachToController();
}

void CvCallbackAttachment::clear() {
  if (callback_) callback_->DetachFromController();
  // Emptying the reference makes a second clear do nothing, so the destructor may follow an
  // explicit clear without detaching twice.
  callback_ = nullptr;
}

// ---- CvSubwizardDialog.

CvSubwizardDialog::CvSubwizardDialog(UiWindow* owner, uint32_t options,
                                     Processor::AutoRef<Processor::Batch> batch)
    : CvWizardDialog(owner, UiString(), nullptr, nullptr, nullptr, UiString(), UiString(), 0,
                     dialogOptions(owner, options), kBounds, 4, 4),
      options_(options),
      batch_(std::move(batch)) {
  // One picture, not a strip of states: the first load decides for every later one of the name.
  setSideImage2(
      getApp()->getIconByName(u"banner_url.png", IMAGE_ALPHA | IMAGE_OPAQUE, kTransparent));
  createFileHistory();
}

CvSubwizardDialog::~CvSubwizardDialog() {
  // Pages and views may hold the browser a little longer; it must not tell a wizard that is gone.
  if (file_browser_) file_browser_->setTarget(nullptr, 0);
  batch_ = nullptr;
  summary_text_ = UiString();
  place_browser_ = nullptr;
  file_browser_ = nullptr;
}

void CvSubwizardDialog::createFileHistory() {
  // The root stays null when there is no mount manager root; the browser is still made, so the
  // rest of the wizard finds file_browser_ set.
  std::unique_ptr<i_dir> root;
  if (rio_dir* letters = disks::mount_manager_root()) {
    root = letters->CreateObject(EntryKind::kNameSpaceRoot);
  }
  file_browser_ = CvFileBrowser::create(std::move(root), getApp(), this);
  file_browser_->setKindMask(kFileBrowserKinds);
  // The section is named before loadHistory, which takes no argument and so has no other way to
  // learn where to read.
  file_browser_->setHistorySection(u"FileHistory");
  file_browser_->loadHistory();
  file_browser_->addFilterText(UiString(texts::kArchiveFileFilters));
  file_browser_->addFileType(cvArchiveFileType(getApp()));
  file_browser_->setCurrentItem(nullptr, false);
}

UiCorvaneApp* CvSubwizardDialog::corvaneApp() { return UiCorvaneApp::of(getApp()); }

CvDaApp* CvSubwizardDialog::daApp() { return CvDaApp::of(getApp()); }

Processor::AutoRef<CvBackupPlaceBrowser> CvSubwizardDialog::placeBrowser() const {
  return place_browser_;
}

// commit() is virtual, so the first call must come after construction, or the base version with
// its null commit would be used. A batch handed to the constructor is returned as it is: it gets
// no run messenger here, and runAnsweredCancel then stays false.
Processor::AutoRef<Processor::Batch> CvSubwizardDialog::batchStatement() {
  if (!batch_) {
    batch_ = Processor::CreateBatch(commit());
    if (UiCorvaneApp* app = corvaneApp()) {
      if (Processor::AutoRef<Processor::Messenger> shown = app->getMessenger()) {
        run_messenger_ = Processor::MakeRef<CvRunMessenger>(std::move(shown));
        batch_->SetMessenger(run_messenger_);
      }
    }
  }
  return batch_;
}

void CvSubwizardDialog::attachPlaces() {
  // Attached twice, the file selector would list the Keepvault twice.
  if (place_browser_) return;
  place_browser_ = Processor::MakeRef<CvBackupPlaceBrowser>(getApp());
  place_browser_->attachTo(*file_browser_, (options_ & SUBWIZARD_PLACES_ROOT)
                                               ? CvBackupPlaceBrowser::kModeRootWhenEmpty
                                               : CvBackupPlaceBrowser::kModeListPlaces);
}

bool CvSubwizardDialog::prepare() {
  attachPlaces();
  return true;
}

void CvSubwizardDialog::setSummaryText(const UiString& text) {
  summary_text_ = text;
  // The summary view reads summary_text_ through a pointer, so a page that is already showing has
  // to be redrawn; on any other page the new text is simply there when the summary is shown.
  if (getCurrent() == kSummaryPage) refreshPage();
  recalc();
}

int32_t CvSubwizardDialog::currentMediaKind() {
  CvFileBrowserItem* file = file_browser_ ? file_browser_->getCurrentFileItem() : nullptr;
  return file ? file->getVolumeKind() : kNoMediaKind;
}

bool CvSubwizardDialog::isMediaTargetSelected() {
  const int32_t kind = currentMediaKind();
  return kind == kLocalDiskKind || kind == kNetworkKind;
}

bool CvSubwizardDialog::isMedia132Selected() { return currentMediaKind() == kNetworkKind; }

bool CvSubwizardDialog::isPlaceSelected() {
  // The cast of a null current item gives null, so no selection counts as no place.
  const CvBrowserItem* current = file_browser_ ? file_browser_->getCurrent() : nullptr;
  return dynamic_cast<const CvBackupPlaceItem*>(current) != nullptr;
}

// The three state queries: the archive has a location, and it is neither a file nor the
// Keepvault. This system has no other locations, so the wizards always ask for the mode.
bool CvSubwizardDialog::isArchiveUsable(DaProcessor::ImageArchive& archive) {
  return archive.GetStream() != nullptr && !archive.IsFileLocation() && !archive.IsHidden();
}

bool CvSubwizardDialog::isStandaloneRun() {
  return !hasParentWizard() && !(options_ & SUBWIZARD_NOT_STANDALONE);
}

// The index is the page about to be entered, and 0 keeps the wizard where it is. The bare
// execute() is the summary's own, as the overload with a placement has no default argument. The
// base version returns false, so a wizard with a summary page must override it to get there.
int CvSubwizardDialog::leavePage(int index) {
  if (index != kSummaryPage) return 1;
  return execute() ? 1 : 0;
}

void CvSubwizardDialog::onPageReady(int index) {
  if (index == kSummaryPage && nextButton()) nextButton()->enable();
}

void CvSubwizardDialog::addSummaryPage(const UiString& title, bool task_mode) {
  CvWizardPageRecord record;
  record.id = kSummaryPage;
  record.flags = task_mode ? kSummaryTaskOptions : kSummaryOptions;
  auto* summary = new CvWizardVerticalItem(nullptr, nullptr, title);
  summary->setOptions(kSummaryItemOptions);
  // The view is given the address of the member, not a copy. Texts set after the page was added
  // therefore appear, and the member must live as long as the view may draw.
  summary->addSubitem(new CvWizardTextView(&summary_text_, kSummaryViewOptions));
  // The closing line is a child item of the summary, so handing over the summary as rootItem takes
  // both along. Its wording follows the same task_mode that chose between PAGE_FINISH and
  // PAGE_PROCEED.
  auto* closing = new CvWizardVerticalItem(summary, nullptr, UiString());
  closing->setOptions(kClosingItemOptions);
  closing->addSubitem(new CvWizardTextView(
      UiString(task_mode ? texts::kSummaryAddTask : texts::kSummaryProceed), kClosingViewOptions));
  record.rootItem = summary;
  addPage(record);
}

// The first worker step only makes sure that a batch exists. An override may prepare more; when it
// returns false, finish skips completeRun and the run counts as failed.
bool CvSubwizardDialog::runBatch() { return static_cast<bool>(batchStatement()); }

int32_t CvSubwizardDialog::completeRun() {
  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  if (!batch) return static_cast<int32_t>(Processor::BatchResult::kFailed);
  const auto progress = Processor::MakeRef<CvProgressCommit>(
      getApp(), Processor::AutoRef<Processor::Commit>(commit()));
  // The gate captures the wizard, so the wizard must outlive the progress object's use. It asks
  // the virtual cancelRefusal, where an empty text permits the cancel.
  progress->setCancelGate([this] { return cancelRefusal(); });
  batch->SetProgressTarget(progress);
  progress->begin();
  Processor::BatchResult result = Processor::BatchResult::kFailed;
  try {
    result = batch->Run();
  } catch (...) {
    progress->end();
    batch->SetProgressTarget(nullptr);
    throw;
  }
  progress->end();
  batch->SetProgressTarget(nullptr);
  return static_cast<int32_t>(result);
}

void CvSubwizardDialog::onFinish() { finish(); }

namespace {

// One slot for the whole process. finish fills it for the two worker calls, and running() hands it
// out.
CvSubwizardDialog* running_wizard = nullptr;

}  // namespace

CvSubwizardDialog* CvSubwizardDialog::running() { return running_wizard; }

// Control stays here until the worker steps have returned. The result is stored before the caption
// is asked for, so lastRunResult is right even when an empty caption ends the method early.
void CvSubwizardDialog::finish() {
  hide();
  UiCorvaneApp* app = corvaneApp();
  // A volume request refused in an earlier run must not cancel this one.
  if (QuillonApp* product = QuillonApp::of(getApp())) product->beginRun();
  // Failure is the starting value: with no application, or when runBatch returns false, nothing
  // below changes it.
  int result = RUN_FAILED;
  if (app) {
    const WaitCursorGuard wait(*app);
    running_wizard = this;
    // The guard empties the slot when the block is left, also by an exception, so running() does
    // not keep naming a wizard whose run has ended.
    const ScopeExit ran([] { running_wizard = nullptr; });
    const bool started = app->runOnWorker([this] { return intptr_t(runBatch()); }) != 0;
    if (started) {
      const auto code =
          static_cast<int32_t>(app->runOnWorker([this] { return intptr_t(completeRun()); }));
      const Processor::AutoRef<DaProcessor::Commit> done = commit();
      // Code 0 wins without asking the commit. Any other code counts as cancelled if it is
      // kCancelled or if the commit says it was cancelled; so a batch that returns kFailed because
      // the user stopped the commit gives RUN_CANCELLED, not RUN_FAILED.
      if (code == 0) {
        result = RUN_DONE;
      } else if (code == static_cast<int32_t>(Processor::BatchResult::kCancelled) ||
                 (done && done->IsCancelled())) {
        result = RUN_CANCELLED;
      }
    }
  }
  last_run_result_ = result;
  const UiString caption = captionText(result);
  if (caption.empty()) return;
  // The wizard itself is hidden by now, so the message goes over its owner when there is one.
  UiWindow* over = getOwner() ? getOwner() : this;
  MessageBoxRequest::show(over, captionIcon(result), caption);
}

// Only a run that was done is told as information; a cancelled or failed one closes as an error.
uint32_t CvSubwizardDialog::captionIcon(int result) {
  return result == RUN_DONE ? MessageBoxRequest::kInformation : MessageBoxRequest::kError;
}

// ---- CvDaSubwizardDialog.

CvDaSubwizardDialog::CvDaSubwizardDialog(UiWindow* owner, uint32_t options,
                                         Processor::AutoRef<Processor::Batch> batch)
    : CvSubwizardDialog(owner, options, std::move(batch)),
      disk_browser_(CvDaBrowser::create(getApp())) {
  // The call for all kinds comes first, since it would otherwise wipe out the three kinds set one
  // by one below. In setDisabledKind, true is the value that leaves a kind enabled.
  disk_browser_->setAllDisabledKinds(false, false);
  for (const Kind kind : kEnabledKinds) disk_browser_->setDisabledKind(int(kind), true, false);
  for (const Kind kind : kHiddenKinds) disk_browser_->setUnavailableKind(int(kind), false, false);
  disk_browser_->setTarget(this, ID_DISK_BROWSER);
  // With these the selection holds one item at a time; a backup's choice is its check marks.
  disk_browser_->setOptions(kDiskBrowserOptions);
  auto processor = std::make_unique<CvDaProcessor>(getApp(), disk_browser_.get());
  // The properties object is tied to the processor by its constructor and not kept here. It must
  // be made before the move below, after which processor.get() would be null.
  new CvDaProperties(processor.get());
  disk_browser_->setCommandHandler(std::move(processor));
}

CvDaSubwizardDialog::~CvDaSubwizardDialog() {
  // diskBrowser() gives out counted references, so the browser can outlive the wizard and must not
  // send ID_DISK_BROWSER to it afterwards.
  if (disk_browser_) disk_browser_->setTarget(nullptr, 0);
  disk_browser_ = nullptr;
}

// False means that the application is not a disk application or that the computer could not be
// opened, which shows as handle 0.
bool CvDaSubwizardDialog::loadComputer() {
  CvDaApp* app = daApp();
  if (!app) return false;
  const DaValue handle = app->openComputerWithStatus({}, kComputerFlags);
  if (handle.As<uint32_t>() == 0) return false;
  if (const auto computer = DaProcessor::CreateComputerObject(handle.As<uint32_t>())) {
    const CvDaBrowserItem item(Processor::Query<DaProcessor::BrowserItem>(computer));
    disk_browser_->setRoot(item);
  }
  return true;
}

int CvDaSubwizardDialog::loadComputerAndPlaces() {
  if (!loadComputer()) return 0;
  attachPlaces();
  return 1;
}

bool CvDaSubwizardDialog::prepare() {
  // A computer that does not open ends the preparation before any place is attached.
  if (!loadComputer()) return false;
  return CvSubwizardDialog::prepare();
}

// batchStatement, completeRun and finish each ask for the commit anew. An override of commitGuard
// should hand out the same object each time, or the batch, the progress and the check for a cancel
// would look at different commits.
Processor::AutoRef<DaProcessor::Commit> CvDaSubwizardDialog::commit() {
  if (auto guarded = Processor::Query<DaProcessor::Commit>(commitGuard())) return guarded;
  CvDaApp* app = daApp();
  return app ? app->commit() : nullptr;
}

bool CvDaSubwizardDialog::needsReboot() { return da_api_get(DaId::need_reboot_after) != 0; }

void CvDaSubwizardDialog::finish() {
  // Lives until the base finish returns, closing message included, and detaches on an exception
  // too. With a null guard it attaches nothing.
  const CvCallbackAttachment attached(commitGuard());
  CvSubwizardDialog::finish();
}

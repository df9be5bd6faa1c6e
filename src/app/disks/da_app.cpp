/*
 * Connects the disk engine with the desktop application: it opens and rescans computers, runs
 * commits, and turns the engine's progress, errors and questions into status lines, dialogs and
 * answers. The engine's callbacks arrive at CvDaAppCommit, which passes them to CvDaApp while it
 * has one and otherwise falls back on CommitImpl. A commit goes from commitWithProgress through
 * the commit object back into commitStep, then afterCommit on a worker, then endCommit. The error
 * code and text kept in the application carry the outcome between these steps, and the pending
 * dialog, while it exists, takes over the display of progress.
 */
#include "app/disks/da_app.h"

#include <algorithm>
#include <optional>

#include "app/disks/da_app_commit.h"
#include "app/disks/lock_dialog.h"
#include "disks/holders/failed_sectors.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "engine/plan/survey.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/application/progress_base.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/progress_commit.h"
#include "operations/commit/callback_controller.h"
#include "operations/commit/pending_steps.h"
#include "operations/model/object_texts.h"
#include "pictures/lock_dialog.h"
#include "texts/disk_app.h"

namespace {

using Processor::format_message;

// Around opening and closing a computer, and around a rescan. Neither is held with the other, and
// neither needs to be made or destroyed.
constinit Mutex computer_lock;
constinit Mutex refresh_lock;

// A handle that finds no disk gives 0, so a question about it can still be put.
uint32_t DiskNumber(uint32_t handle) {
  const disks::stddisk* disk = disks::FindDiskByHandle(handle);
  return disk ? disk->GetDiskNum() : 0;
}

using disks::HookAnswer;

// The tag of the error that errorText makes up for a record without a code.
constexpr ErrorLocation kMadeUpErrorLocation{0xF1CD44BB7C71338E};

// The callback attached now, when it is one that may offer a restart.
Processor::AutoRef<DaProcessor::CommitDelegator> AttachedDelegator() {
  const Processor::AutoRef<DaProcessor::Callback> current =
      DaProcessor::CallbackController::Current();
  // A callback of another type gives an empty reference, which the two commit queries test before
  // they use it.
  return Processor::AutoRef<DaProcessor::CommitDelegator>(
      dynamic_cast<DaProcessor::CommitDelegator*>(current.get()));
}

}  // namespace

// Clears the screen for a question. It runs under the application's lock because the engine may
// ask from another thread than the GUI's. Only a busy dialog that was visible is remembered, so
// one that was already hidden stays hidden afterwards.
CvDaQuestionFrame::CvDaQuestionFrame(CvDaApp& app) : app_(app) {
  app_.callLocked([&]() -> intptr_t {
    if (CvProgressBase* busy = app_.getBusyDialog(); busy && busy->isHostShown()) {
      shown_ = busy;
      busy->hideHost();
    }
    if (CvDaPendingDialog* pending = app_.pendingDialog()) pending->hideConfirmation();
    return 0;
  });
}

CvDaQuestionFrame::~CvDaQuestionFrame() {
  if (!shown_) return;
  app_.callLocked([&]() -> intptr_t {
    // The busy dialog may have ended or been replaced while the question was open. The remembered
    // pointer is therefore compared with the current one before it is used.
    if (app_.getBusyDialog() == shown_) shown_->showHost();
    return 0;
  });
}

UI_DEFINE_CLASS(CvDaPendingDialog, CvPendingDialog);

void CvDaPendingDialog::cancelConfirmed() {
  CvPendingDialog::cancelConfirmed();
  if (CvDaApp* app = CvDaApp::of(getApp())) {
    // The dialog's own confirmation does not stop the engine's work; the commit has to be told as
    // well.
    if (const auto commit = app->commit()) commit->Cancel();
  }
}

UI_DEFINE_CLASS(CvDaApp, UiCorvaneApp, on<&CvDaApp::onLockLink>(SEL_COMMAND, CvDaApp::ID_LOCK_LINK),
                on<&CvDaApp::onShowPending>(SEL_COMMAND, CvDaApp::ID_SHOW_PENDING),
                on<&CvDaApp::onHidePending>(SEL_COMMAND, CvDaApp::ID_HIDE_PENDING),
                on<&CvDaApp::onRefreshModel>(SEL_CHORE, CvDaApp::ID_REFRESH_MODEL));

// The commit's constructor asks the application for its messenger, so it has to be made after the
// base class, as the order of initialization ensures.
CvDaApp::CvDaApp(UiString name, UiString vendor, UiDesktopParts parts)
    : UiCorvaneApp(std::move(name), std::move(vendor), std::move(parts)),
      commit_(Processor::MakeRef<CvDaAppCommit>(this)) {}

CvDaApp::~CvDaApp() {
  // The commit is counted by reference and commit() hands references out, so it can outlive the
  // application. It must let go of its pointer before the application is gone.
  commit_->forgetApp();
  change_listeners_.clear();
}

void CvDaApp::create() {
  UiCorvaneApp::create();
  // Opening shows a status line and uses a worker, so the base has to be created first.
  openModel();
}

void CvDaApp::destroy() {
  UiCorvaneApp::destroy();
  // The engine is closed last, after the base has taken the application down.
  da_api_close();
}

// A failed check in openModel ends the program with -1 before the event loop starts.
int CvDaApp::run() { return open_failed_ ? -1 : UiCorvaneApp::run(); }

void CvDaApp::attachServices() {
  UiCorvaneApp::attachServices();
  commit_->AttachToController();
}

void CvDaApp::detachServices() {
  commit_->DetachFromController();
  UiCorvaneApp::detachServices();
}

// ---- Opening and refreshing.

void CvDaApp::openModel() {
  const WaitCursorGuard wait(*this);
  const DaOpen flags = openFlags();
  // An application that opens no local computer has nothing to wait for or to check: it shows no
  // status line, and open_failed_ keeps its value.
  const bool silent = HasFlag(flags, DaOpen::kNoLocalComputer);
  if (!silent) {
    notify({.flags = StatusRecord::kText, .text = Processor::String(texts::kPleaseWait)});
  }
  // runOnWorker returns the function's result, so the engine is open by the time the check below
  // looks at the computer.
  runOnWorker([flags] {
    da_api_open(flags);
    return intptr_t(0);
  });
  if (!silent) open_failed_ = !commit_->CheckComputer(0, true);
}

DaRescanResult CvDaApp::engineRefresh() {
  // Rescans asked for by several threads run one after another.
  const MutexGuard guard(refresh_lock);
  return da_api_rescan();
}

void CvDaApp::refreshModel() {
  bool changed = false;
  {
    const WaitCursorGuard wait(*this);
    // The worker's result travels as intptr_t, so the flag is converted on the way out and back.
    // The wait cursor ends with this block, before the listeners are told.
    changed = runOnWorker([this] { return intptr_t(engineRefresh().model_changed); }) != 0;
  }
  if (!changed) return;
  // A listener may remove itself while it is told.
  const std::vector<CvDaChangeListener*> listeners = change_listeners_;
  for (CvDaChangeListener* listener : listeners) {
    // The loop walks a copy but checks the live list. If listener A removes listener B while it is
    // told, B is still in the copy, and this test keeps it from being called.
    if (std::ranges::find(change_listeners_, listener) != change_listeners_.end()) {
      listener->disksChanged(-1);
    }
  }
}

void CvDaApp::addChangeListener(CvDaChangeListener* listener) {
  // A listener added twice is held once, so it is told once per change.
  if (std::ranges::find(change_listeners_, listener) == change_listeners_.end()) {
    change_listeners_.push_back(listener);
  }
}

void CvDaApp::removeChangeListener(CvDaChangeListener* listener) {
  std::erase(change_listeners_, listener);
}

void CvDaApp::setRefreshAllowed(bool allowed) {
  setDaValue(DaId::refresh_allow, allowed ? 1u : 0u);
}

void CvDaApp::setDaValue(DaId id, DaValue value) {
  // A write from the GUI thread goes to a worker. If that thread is already waiting for a worker,
  // or the caller is another thread, the value is set in place. Capturing by reference works
  // because runOnWorker comes back after the write.
  if (isGuiThread() && !isAwaitingWorker()) {
    runOnWorker([&] {
      da_api_set(id, value);
      return intptr_t(0);
    });
  } else {
    da_api_set(id, value);
  }
}

// ---- Computers.

DaValue CvDaApp::openComputer(const std::u16string& remote, uint32_t /*flags*/) {
  open_failure_told_ = false;
  // For the length of this opening askDiskError can repeat an answer already given for the same
  // disk, code and sector instead of asking again.
  const CvOpeningAnswers::Scope answers(opening_answers_);
  // Each scheme of partitions and each kind of volume reads the disks' first sectors: a sector met
  // failing twice there stands for the rest of the opening.
  const disks::FailedSectors::Run failed_sectors;
  {
    // The lock covers selecting and opening, and is released at the end of the block. The boxes
    // below can wait for the user, and closeComputer must not be held up by them.
    const MutexGuard guard(computer_lock);
    if (!da_api_is_open()) {
      notify({.flags = StatusRecord::kLasted});
      openModel();
    }
    if (remote.empty()) {
      da_api_set(DaId::computer_local, 0u);
    } else {
      da_api_set(DaId::computer_remote, remote);
    }
    // A computer that is open already is returned at once, without another check and without the
    // box about damaged tables.
    if (DaValue computer = da_api_get(DaId::computer); computer.As<uint32_t>() != 0) {
      return computer;
    }
    notify({.flags = StatusRecord::kLasted});
    if (remote.empty()) {
      da_api_set(DaId::open_local, 0u);
    } else {
      da_api_set(DaId::open_remote, remote);
    }
  }
  // The check explains a failure in its box only for a computer that the engine opened.
  const bool opened = da_api_get(DaId::computer).As<uint32_t>() != 0;
  // Before the check, whose box may say only that such a disk cannot be used.
  if (opened && remote.empty()) tellTableFaults();
  if (!commit_->CheckComputer(0, true)) {
    open_failure_told_ = opened;
    return {};
  }
  return da_api_get(DaId::computer);
}

// Said once, in one box for all disks, however often the computer is opened again: each view and
// wizard that opens it would say the same.
void CvDaApp::tellTableFaults() {
  std::vector<Processor::String> lines = plan::LocalTableFaults();
  // The whole list is compared with the one told last. The same faults stay silent, while one more
  // or one fewer line brings the box up again with the full list.
  if (lines.empty() || lines == told_table_faults_) return;
  // Stored before the box opens, so an opening that happens while the box waits finds the faults
  // already told.
  told_table_faults_ = lines;
  Processor::String details;
  for (const Processor::String& line : lines) {
    if (!details.isEmpty()) details += u"\n";
    // The details are read as markup, so each line goes in as a literal to show its characters as
    // they are.
    details += Processor::MarkupLiteral(line);
  }
  commit_->Ask({.message = Processor::String(texts::kTablesDamaged),
                .details = details,
                .flags = Processor::MessageFlags::kIconWarning | Processor::MessageFlags::kOk});
}

bool CvDaApp::closeComputer(const DaValue& handle) {
  const MutexGuard guard(computer_lock);
  // Zero stands for the local computer. Either way the computer is selected first, because the
  // command to close it acts on the selection.
  if (handle.As<uint32_t>() != 0) {
    da_api_set(DaId::computer, handle);
  } else {
    da_api_set(DaId::computer_local, 0u);
  }
  // Nothing was open under that selection, so there is nothing to close.
  if (da_api_get(DaId::computer).As<uint32_t>() == 0) return false;
  da_api_set(DaId::close_computer, 0u);
  return true;
}

DaValue CvDaApp::openComputerWithStatus(const std::u16string& remote, uint32_t flags) {
  // Without the status flag the opening runs bare, with no status record and no wait cursor.
  if (!(flags & kComputerStatus)) return openComputer(remote, flags);
  constexpr uint32_t kQuietStatus =
      StatusRecord::kKeepBar | StatusRecord::kQuiet | StatusRecord::kNoEvents;
  notify({.flags = (flags & kComputerStatusAlt) ? kQuietStatus | StatusRecord::kDialogOnly
                                                : kQuietStatus});
  const WaitCursorGuard wait(*this);
  return openComputer(remote, flags);
}

bool CvDaApp::openLocalComputer(uint32_t flags) {
  return openComputerWithStatus({}, flags).As<uint32_t>() != 0;
}

// ---- The commit.

Processor::AutoRef<DaProcessor::Commit> CvDaApp::commit() const {
  return Processor::AutoRef<DaProcessor::Commit>(commit_);
}

bool CvDaApp::isCancelled() { return commit_->IsCancelled(); }

// Runs a whole commit and returns 0 or the code that stopped it. Run leads to commitStep, which
// does the base's part; afterCommit then does the engine's part on a worker; EndCommit closes the
// run. The result of afterCommit is not looked at here, since a failure is left in
// last_error_code_.
uint32_t CvDaApp::commitWithProgress() {
  // Cleared first, because noteEngineStop and endCommit store a code only where none is stored
  // yet.
  last_error_code_ = 0;
  last_error_text_ = {};
  const auto handler =
      Processor::MakeRef<CvProgressCommit>(this, Processor::AutoRef<Processor::Commit>(commit_));
  commit_->AddListener(handler);
  // The pending dialog, while it exists, takes the commit's reports; a second dialog over it
  // would stand still.
  if (!pending_dialog_) handler->begin();
  // A wizard's callback that was attached over the commit keeps its place: it hands on to the
  // commit what it does not answer itself.
  const bool attached = commit_->IsAttachedToController();
  if (!attached) commit_->AttachToController();
  if (commit_->Run(false) == Processor::BatchResult::kSucceeded) {
    runOnWorker([this] {
      const bool carried_out = afterCommit();
      wakeUp();
      return intptr_t(carried_out);
    });
    // Called for a run that began well, even if the engine stopped later. After a failed run
    // commitStep has already hidden the pending dialog.
    commit_->EndCommit();
  }
  // Undone only where this call did the attaching, so a callback that was in place before keeps
  // its place.
  if (!attached) commit_->DetachFromController();
  commit_->RemoveListener(handler.get());
  handler->end();
  return last_error_code_;
}

bool CvDaApp::runCommit(bool backup_mode) {
  // Calls runBase and not Run: Run would hand the work back to commitStep, which calls this
  // method.
  return commit_->runBase(backup_mode) == Processor::BatchResult::kSucceeded;
}

bool CvDaApp::commitStep(bool backup_mode) {
  if (runCommit(backup_mode)) {
    // An error reported during a run that still succeeded does not count, and a code left here
    // would be returned as the commit's failure.
    last_error_code_ = 0;
    return true;
  }
  hidePendingDialog();
  return false;
}

bool CvDaApp::afterCommit() {
  da_api_boot_restore_create();
  return noteEngineStop();
}

// Returns true if the engine finished with neither an error nor a cancellation. Otherwise it makes
// sure that a nonzero code is kept for commitWithProgress and returns false.
bool CvDaApp::noteEngineStop() {
  const DaError error = da_api_error();
  const bool cancelled = da_api_get(DaId::cancel_flag).As<uint32_t>() != 0;
  if (error == DaError::kNone && !cancelled) return true;
  // A stop that passed the error hook has its code already; any other is stored here.
  if (last_error_code_ == 0) {
    // A cancellation gives its own code only where the engine names no error. With the cancel flag
    // set and an error present, the failure's code and text are taken.
    if (cancelled && error == DaError::kNone) {
      last_error_code_ = kCancelledError;
    } else if (const ErrorRef failure = da_api_last_failure()) {
      last_error_code_ = failure.Code();
      last_error_text_ = UiString(DaProcessor::ErrorText(failure));
    } else {
      // There is an error but no record of it, so its bare number serves as the code, without a
      // text.
      last_error_code_ = static_cast<uint32_t>(error);
    }
  }
  return false;
}

void CvDaApp::finishCommit() { commit_->endBase(); }

void CvDaApp::endCommit() {
  // The dialog is asked before hidePendingDialog deletes it. A confirmed Cancel counts even if the
  // engine's cancel flag is not set, but a code stored earlier is kept, so the first cause of the
  // stop is the one returned.
  if (pending_dialog_ && pending_dialog_->isCancelConfirmed()) {
    if (last_error_code_ == 0) last_error_code_ = kCancelledError;
  } else if (last_error_code_ == 0 && da_api_get(DaId::cancel_flag).As<uint32_t>() != 0) {
    last_error_code_ = kCancelledError;
  }
  hidePendingDialog();
  finishCommit();
}

uint32_t CvDaApp::commitQueryA() {
  const auto delegator = AttachedDelegator();
  // Without a delegator there is no restart to offer, and askLock then adds no option for one.
  return uint32_t(delegator ? delegator->GetRebootChoice() : DaProcessor::RebootChoice::kNone);
}

uint32_t CvDaApp::commitQueryB() {
  const auto delegator = AttachedDelegator();
  // Without a delegator the answer is to defer. askLock uses this value when the user picks the
  // restart.
  return uint32_t(delegator ? delegator->GetRebootAnswer() : HookAnswer::kDefer);
}

// ---- The pending dialog.

CvDaPendingDialog* CvDaApp::createPendingDialog() {
  // The dialog is returned without being created or shown; showPendingDialog does both. A derived
  // application can therefore supply its own class here.
  auto* dialog = new CvDaPendingDialog(getActiveWindow(true), UiString(texts::kCommitTitle),
                                       kPendingDialogOptions, {}, UiPadding::all(10), 4, 4);
  dialog->setBannerColor(
      getStandardColor(COLOR_BANNER_GRADIENT1).value_or(CvPendingDialog::kDefaultBannerColor));
  return dialog;
}

bool CvDaApp::showPendingDialog() {
  // A second call while the dialog exists makes nothing new and still returns true.
  if (!pending_dialog_) {
    pending_dialog_ = createPendingDialog();
    pending_dialog_->create();
    pending_dialog_->setText(UiString(texts::kPreparing));
    pending_dialog_->show(PLACEMENT_SCREEN);
    beginModalFor(pending_dialog_);
  }
  return pending_dialog_ != nullptr;
}

void CvDaApp::hidePendingDialog() {
  if (!pending_dialog_) return;
  // The member is cleared before the modal state ends, so a call that arrives meanwhile sees no
  // dialog instead of one about to be deleted. The application owns the dialog and deletes it
  // here.
  CvDaPendingDialog* dialog = std::exchange(pending_dialog_, nullptr);
  endModalFor(dialog, true, true);
  dialog->destroy();
  delete dialog;
}

UiResult CvDaApp::onLockLink(const UiMessage& /*message*/) { return 0; }

UiResult CvDaApp::onShowPending(const UiMessage& /*message*/) { return showPendingDialog(); }

UiResult CvDaApp::onHidePending(const UiMessage& /*message*/) {
  hidePendingDialog();
  return 1;
}

UiResult CvDaApp::onRefreshModel(const UiMessage& /*message*/) {
  refreshModel();
  return 1;
}

// ---- Progress.

bool CvDaApp::notify(const StatusRecord& record) {
  // A dialog that exists but is not shown does not take the record, which then goes to the base's
  // status display. A shown one takes the text and the percentage and ignores the other flags.
  if (!pending_dialog_ || !pending_dialog_->shown()) return UiCorvaneApp::notify(record);
  if (record.flags & StatusRecord::kText) pending_dialog_->setText(UiString(record.text));
  if (record.flags & StatusRecord::kPercent) {
    pending_dialog_->setTotal(100);
    // A negative percentage is raised to 0, since the conversion to unsigned would make it a huge
    // position.
    pending_dialog_->setProgress(uint32_t(std::max(record.percent, 0)));
  }
  return true;
}

void CvDaApp::progress(uint32_t object_id, uint32_t step, uint32_t total) {
  // Once the commit is cancelled, late reports no longer change the display.
  if (da_api_get(DaId::cancel_flag).As<uint32_t>() != 0) return;
  const Processor::String name =
      object_id ? DaProcessor::ObjectDisplayText(object_id) : Processor::String();
  seriesStep(UiString(format_message(texts::kLockingPartition, name)), step, total);
}

void CvDaApp::checkProgress(uint32_t object_id, bool /*flag*/, uint32_t step, uint32_t total) {
  if (da_api_get(DaId::cancel_flag).As<uint32_t>() != 0) return;
  Processor::String name;
  if (object_id) {
    // Selecting the object by its id moves the engine's current computer, disk and holder. The
    // scope puts them back at the end of the block, so the name has to be read inside it.
    const DaScope saved({DaId::computer, DaId::cur_disk, DaId::holder});
    da_api_set(DaId::id, object_id);
    name = DaProcessor::ObjectDisplayText();
  }
  // A check runs long: the status line turns the animation, while the main window is up.
  seriesStep(UiString(format_message(texts::kCheckingPartition, name)), step, total,
             step == 0 && isRunning());
}

void CvDaApp::seriesStep(const UiString& line, uint32_t step, uint32_t total, bool animated) {
  // A shown pending dialog takes the step on its current bar; without one the step becomes a
  // status record.
  if (pending_dialog_ && pending_dialog_->shown()) {
    pending_dialog_->setText(line);
    pending_dialog_->setTotal(total);
    pending_dialog_->setProgress(step);
    return;
  }
  progressRecord(line, step, total, animated);
}

// Shows a series of steps on the status line. For a total of 4, step 0 begins the busy period at 0
// percent, step 1 shows 25, and step 4, equal to the total, shows 100 and ends the period.
void CvDaApp::progressRecord(const UiString& line, uint32_t step, uint32_t total, bool animated) {
  if (step < total) {
    // busy_series_ records that this series began the busy period, so a repeated step 0 does not
    // begin it twice.
    if (step == 0 && !busy_series_) {
      busy_series_ = true;
      beginBusy();
    }
    StatusRecord record{.flags = StatusRecord::kText | StatusRecord::kUnlessNoDialog,
                        .text = Processor::String(line.unicode())};
    // A series of one step has no useful percentage and shows its text alone.
    if (total > 1) {
      record.flags |= StatusRecord::kPercent;
      // The product is taken in 64 bits: step 50,000,000 times 100 is 5,000,000,000, more than 32
      // bits hold.
      record.percent = int(uint64_t(step) * 100 / total);
    }
    if (animated) {
      // The display that shows it takes it over.
      record.flags |= StatusRecord::kAnimation;
      record.strip = reinterpret_cast<UiImage*>(callLocked([this] {
        auto* strip = new UiPNGImage(this, pictures::lock_dialog::kCheckAnimation,
                                     IMAGE_ALPHA | IMAGE_OPAQUE);
        strip->create();
        return reinterpret_cast<intptr_t>(strip);
      }));
    }
    notify(record);
    return;
  }
  if (total > 1) {
    notify({.flags = StatusRecord::kPercent | StatusRecord::kUnlessNoDialog, .percent = 100});
  }
  // Only a period that this series began ends here.
  if (std::exchange(busy_series_, false)) endBusy();
}

// The commit has moved the list of pending steps on before this is called.
void CvDaApp::onDaNotify(DaId command) {
  if (!pending_dialog_) return;
  const DaProcessor::PendingStepList& steps = DaProcessor::PendingSteps();
  // The final commit comes after the listed steps, so the overall bar goes to their full weight,
  // the current bar starts again from 0 of 1, and Cancel is taken away.
  if (command == DaId::commit) {
    pending_dialog_->setDescription(UiString(texts::kSynchronizing));
    pending_dialog_->setTotal(1);
    pending_dialog_->setProgress(0);
    pending_dialog_->setOverallTotal(steps.TotalWeight());
    pending_dialog_->setOverallProgress(steps.TotalWeight());
    pending_dialog_->enableCancel(false);
    return;
  }
  const DaProcessor::PendingStep* step = steps.Current();
  pending_dialog_->setDescription(step ? UiString(step->description) : UiString());
  pending_dialog_->setOverallTotal(steps.TotalWeight());
  // The overall bar stands at the weight of the steps already done. With weights 10, 30 and 60,
  // the second step starts at 10 of 100.
  pending_dialog_->setOverallProgress(steps.WeightBefore());
}

void CvDaApp::percent(uint32_t done, uint32_t total) {
  // Without a total the bars stay as they are.
  if (!pending_dialog_ || total == 0) return;
  const DaProcessor::PendingStepList& steps = DaProcessor::PendingSteps();
  const uint64_t scale = steps.Current() ? steps.Current()->weight : 0;
  pending_dialog_->setTotal(total);
  pending_dialog_->setProgress(done);
  // The current step adds its share of its weight. With 10 before it, a weight of 30 and 50 of 200
  // done, 50 * 30 / 200 gives 7 and the bar stands at 17. The 64-bit product keeps large counts
  // from overflowing.
  pending_dialog_->setOverallProgress(uint32_t(uint64_t(done) * scale / total) +
                                      steps.WeightBefore());
}

// ---- Errors.

void CvDaApp::setLastError(const DaProcessor::ErrorReport& report) {
  // A report without an error must not wipe out the code and text kept from an earlier one.
  if (!report.error) return;
  last_error_code_ = report.error.Code();
  last_error_text_ = UiString(DaProcessor::ErrorText(report.error));
}

UiString CvDaApp::errorText(const ErrorRef& error) {
  // Without a code, the error is the last one of the commit.
  const ErrorRef record =
      error ? error : make_error(ErrorOrigin(last_error_code_, kMadeUpErrorLocation));
  const UiString text(DaProcessor::ErrorText(record));
  // The text kept from the commit stands in only if the caller's own error has no catalogue text
  // and something was kept. Otherwise the text made from the record is returned.
  if (error && !DaProcessor::HasCatalogueText(error) && !last_error_text_.empty()) {
    return last_error_text_;
  }
  return text;
}

// ---- Questions.

HookAnswer HookAnswerOfSectorBox(intptr_t answer) {
  // The mask leaves the button alone. Cancel, like an answer not listed here, aborts.
  switch (answer & MessageBoxRequest::kButtonMask) {
    case MessageBoxRequest::kSkip:
      return HookAnswer::kSkip;
    case MessageBoxRequest::kSkipAll:
      return HookAnswer::kSkipAll;
    case MessageBoxRequest::kRetry:
      return HookAnswer::kRetry;
    default:
      return HookAnswer::kAbort;
  }
}

HookAnswer CvDaApp::askDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t /*holder_id*/) {
  // An answer remembered for this disk, code and sector is returned without a box; a new one is
  // noted below for the next time.
  if (const auto earlier = opening_answers_.earlier(disk, code, sector)) return *earlier;
  const HookAnswer answer = askDiskErrorBox(disk, code, sector);
  opening_answers_.note(disk, code, sector, answer);
  return answer;
}

HookAnswer CvDaApp::askDiskErrorBox(uint32_t disk, Fdisk::IoCode code, uint32_t sector) {
  const CvDaQuestionFrame frame(*this);
  UiString pattern;
  // 5 is a failed verification, which only some disks report.
  switch (static_cast<int>(code)) {
    case 2:
      pattern = UiString(texts::kSectorReadError);
      break;
    case 3:
      pattern = UiString(texts::kSectorWriteError);
      break;
    case 5:
      pattern = UiString(texts::kDiskVerifyError);
      break;
    case 6:
      pattern = UiString(texts::kDiskSyncError);
      break;
    default:
      break;
  }
  // The message names the disk by its number, so the engine's handle is translated first.
  const UiString title(
      format_message(Processor::String(pattern.unicode()), sector, DiskNumber(disk)));
  // A box shows its text alone, never its title: the line is its text too, so that the question
  // says what failed where.
  const intptr_t answer =
      MessageBoxRequest::show(getActiveWindow(true), MessageBoxRequest::kError, title, title,
                              MessageBoxRequest::kSkipAll | MessageBoxRequest::kSkip |
                                  MessageBoxRequest::kRetry | MessageBoxRequest::kCancel);
  return HookAnswerOfSectorBox(answer);
}

HookAnswer CvDaApp::askDiskLock(uint32_t disk, const std::string& owner) {
  const CvDaQuestionFrame frame(*this);
  const uint32_t number = DiskNumber(disk);
  const UiString name = UiString::fromUtf8(owner);
  Processor::String text;
  // An empty name means that the owner is unknown. A name equal to the product's title means
  // another session of this program, because GetLockOwnerName gives that same title as the owner's
  // name.
  if (name.empty()) {
    text = format_message(texts::kDiskLockedByOther, number);
  } else if (name == productTitle()) {
    text = format_message(texts::kDiskLockedBySession, number);
  } else {
    // Whatever the other program recorded is shown as it stands.
    text = format_message(texts::kDiskLockedByProgram, number,
                          Processor::MarkupLiteral(Processor::String(name.unicode())));
  }
  const intptr_t answer =
      MessageBoxRequest::show(getActiveWindow(true), MessageBoxRequest::kError, UiString(text), {},
                              MessageBoxRequest::kRetry | MessageBoxRequest::kCancel);
  // Only Retry tries the lock again; any other way out of the box aborts.
  return (answer & MessageBoxRequest::kButtonMask) == MessageBoxRequest::kRetry
             ? HookAnswer::kRetry
             : HookAnswer::kAbort;
}

HookAnswer CvDaApp::askLock(uint32_t holder_id, uint32_t volume_flags,
                            const std::u16string& /*name*/) {
  uint32_t easy_disk = 0;
  {
    // Selecting the volume of an archive's computer moves its point in time too.
    std::optional<DaScope> saved;
    // The scope is built in place because the list of values to restore depends on the kind of
    // computer. It ends with the block, before the dialog is shown, so the selection is back to
    // what it was while the user thinks.
    if (da_api_get(DaId::computer_archive).As<uint32_t>() != 0) {
      saved.emplace({DaId::archive_pit_cur, DaId::computer, DaId::cur_disk, DaId::holder});
    } else {
      saved.emplace({DaId::computer, DaId::cur_disk, DaId::holder});
    }
    da_api_set(DaId::id, holder_id);
    // Belongs to the volume selected just above, so it is read before the scope restores the old
    // selection.
    easy_disk = da_api_get(DaId::easy_vol_disk).As<uint32_t>();
  }
  uint32_t options = DECOR_CAPTION | DECOR_BORDER | LOCK_RETRY | LOCK_OTHER_DISK;
  if (volume_flags & 1) options |= LOCK_DISCONNECT;
  // The kind of restart that the commit can offer picks the extra option. For choice 1 a nonzero
  // easy_disk gives the basic restart and zero gives the one that continues; 2 and 3 share one
  // option.
  switch (commitQueryA()) {
    case 1:
      options |= easy_disk ? LOCK_REBOOT_BASIC : LOCK_REBOOT_CONTINUE;
      break;
    case 2:
    case 3:
      options |= LOCK_REBOOT_BEFORE_START;
      break;
    case 4:
      options |= LOCK_RESCUE_MEDIA;
      break;
    default:
      break;
  }
  const CvDaQuestionFrame frame(*this);
  // The dialog is built, run and destroyed inside the locked call, so just its numeric result
  // leaves it.
  const int result = int(callLocked([&]() -> intptr_t {
    CvDaLockDialog dialog(getActiveWindow(true), options);
    dialog.setTarget(this);
    dialog.setMessage(ID_LOCK_LINK);
    return dialog.execute(PLACEMENT_SCREEN);
  }));
  switch (result) {
    case LOCK_RESULT_RETRY:
      return HookAnswer::kRetry;
    case LOCK_RESULT_DISCONNECT:
      return HookAnswer::kForce;
    case LOCK_RESULT_REBOOT:
      // The commit's delegator decides what a restart means for the engine, so its answer is
      // passed on as it is.
      return HookAnswer(commitQueryB());
    case LOCK_RESULT_REBOOT_BEFORE_START:
      return HookAnswer::kDefer;
    // Cancelling or closing the dialog ends here and aborts.
    default:
      return HookAnswer::kAbort;
  }
}

UiString CvDaApp::productTitle() { return UiString(texts::kProductTitle); }

// ---- User operations go to their registry. The commit hands them here, so the base's own
// answer is called by name: a virtual call would come back.

bool CvDaApp::userOperationCheck(uint32_t handle, uint32_t id) {
  return commit_->DaProcessor::CommitImpl::RunUserOperation(handle, id);
}

void CvDaApp::userOperationRelease(uint32_t handle) {
  commit_->DaProcessor::CommitImpl::ReleaseUserOperation(handle);
}

void CvDaApp::userOperationValue(DaUserStep& step) {
  commit_->DaProcessor::CommitImpl::PlanUserOperation(step);
}

// ---- The application's commit.

CvDaAppCommit::CvDaAppCommit(CvDaApp* app) : app_(app) {
  if (app_) SetMessenger(app_->getMessenger());
}

void CvDaAppCommit::Execute(const Call& call) {
  // Without an application there is no lock to take, and the call runs directly on the caller's
  // thread.
  if (!app_) return call();
  app_->callLocked([&] {
    call();
    return intptr_t(0);
  });
}

// The call is neither run nor kept, and false says so to the caller.
bool CvDaAppCommit::Post(Call /*call*/) { return false; }

bool CvDaAppCommit::hasDialog() const { return app_ && app_->pendingDialog(); }

// Whether a run may begin is asked before the application is: a commit that may not run answers
// 2 and leaves the application alone.
Processor::BatchResult CvDaAppCommit::Run(bool backup_mode) {
  if (!app_) return CommitImpl::Run(backup_mode);
  if (!CommitBatch()) return Processor::BatchResult::kFailed;
  CvDaApp* app = app_;
  // commitStep runs under the application's lock, and its bool crosses callLocked as an integer.
  return app->callLocked([&] { return intptr_t(app->commitStep(backup_mode)); })
             ? Processor::BatchResult::kSucceeded
             : Processor::BatchResult::kFailed;
}

void CvDaAppCommit::EndCommit() {
  if (!app_) return CommitImpl::EndCommit();
  CvDaApp* app = app_;
  app->callLocked([&] {
    app->endCommit();
    return intptr_t(0);
  });
}

HookAnswer CvDaAppCommit::AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                       uint32_t holder_id) {
  // As in the other overrides that test app_, a commit without its application falls back on the
  // base's answer.
  if (!app_) return CommitImpl::AskDiskError(disk, code, sector, holder_id);
  return app_->askDiskError(disk, code, sector, holder_id);
}

HookAnswer CvDaAppCommit::AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                        const std::u16string& name) {
  if (!app_) return CommitImpl::AskVolumeLock(holder_id, volume_flags, name);
  return app_->askLock(holder_id, volume_flags, name);
}

void CvDaAppCommit::OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total, bool begins) {
  // With a pending dialog the base class handles the report; the application's own status series
  // is for the time without one.
  if (app_ && !hasDialog()) return app_->progress(holder_id, done, total);
  CommitImpl::OnLockProgress(holder_id, done, total, begins);
}

void CvDaAppCommit::OnDisksChanged() {
  // The rescan is queued as a message that ends in onRefreshModel, so it does not run inside the
  // engine's notification.
  if (app_) app_->executeAsync(app_, CvDaApp::ID_REFRESH_MODEL, nullptr, nullptr, true);
}

HookAnswer CvDaAppCommit::AskDiskLock(uint32_t disk, const std::string& owner) {
  if (!app_) return CommitImpl::AskDiskLock(disk, owner);
  return app_->askDiskLock(disk, owner);
}

std::string CvDaAppCommit::GetLockOwnerName() {
  if (!app_) return CommitImpl::GetLockOwnerName();
  return app_->productTitle().toUtf8();
}

void CvDaAppCommit::OnCheckProgress(uint32_t holder_id, bool flag, uint32_t done, uint32_t total) {
  if (app_ && !hasDialog()) return app_->checkProgress(holder_id, flag, done, total);
  CommitImpl::OnCheckProgress(holder_id, flag, done, total);
}

void CvDaAppCommit::OnCommand(DaId command) {
  // The base goes first because it moves the list of pending steps on, and onDaNotify reads the
  // current step from that list.
  CommitImpl::OnCommand(command);
  if (app_) app_->onDaNotify(command);
}

void CvDaAppCommit::ReportError(const DaProcessor::ErrorReport& report) {
  // The code and text are stored before the base reports the error, so errorText can already use
  // them then.
  if (app_) app_->setLastError(report);
  CommitImpl::ReportError(report);
}

void CvDaAppCommit::OnStepProgress(uint32_t done, uint32_t total) {
  // hasDialog is true only with an application, so app_ needs no test of its own here.
  if (hasDialog()) app_->percent(done, total);
  CommitImpl::OnStepProgress(done, total);
}

bool CvDaAppCommit::RunUserOperation(uint32_t handle, uint32_t id) {
  if (!app_) return CommitImpl::RunUserOperation(handle, id);
  return app_->userOperationCheck(handle, id);
}

void CvDaAppCommit::ReleaseUserOperation(uint32_t handle) {
  if (!app_) return CommitImpl::ReleaseUserOperation(handle);
  app_->userOperationRelease(handle);
}

void CvDaAppCommit::PlanUserOperation(DaUserStep& step) {
  if (!app_) return CommitImpl::PlanUserOperation(step);
  app_->userOperationValue(step);
}

void CvDaAppCommit::Update(const Processor::ProgressState& report) {
  using Processor::ProgressMask;
  CvDaPendingDialog* dialog = app_ ? app_->pendingDialog() : nullptr;
  // Without a dialog the base passes the report on in its own way.
  if (!dialog) return CommitImpl::Update(report);
  // A report may carry just some of its fields, and those not marked must leave the dialog as it
  // is. Each total is set before its position, so the position is measured against the new length.
  if (report.Has(ProgressMask::kTotal)) dialog->setOverallTotal(report.total);
  if (report.Has(ProgressMask::kPosition)) dialog->setOverallProgress(report.position);
  if (report.Has(ProgressMask::kStepTotal)) dialog->setTotal(report.step_total);
  if (report.Has(ProgressMask::kStepPosition)) dialog->setProgress(report.step_position);
  if (report.Has(ProgressMask::kActionText)) dialog->setDescription(UiString(report.action_text));
  if (report.Has(ProgressMask::kCaptionText)) dialog->setText(UiString(report.caption_text));
  // Cancel is available just while the commit reports itself as running.
  if (report.Has(ProgressMask::kRunning)) dialog->enableCancel(report.running);
  if (report.Has(ProgressMask::kStepKind)) app_->wakeUp();
  if (report.Has(ProgressMask::kElapsed)) dialog->setElapsed(report.elapsed);
}

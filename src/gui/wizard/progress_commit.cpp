/*
 * Puts a modal progress dialog around a running commit and feeds it what the commit reports.
 * begin() and end() hand the opening and closing to callLocked, and Update() turns a reported
 * state into setter calls on the open dialog. The link between them is dialog_, set by
 * openDialog() and null again after closeDialog(), so reports outside that span are dropped.
 * Cancel travels the other way, from the dialog through the optional gate to the commit.
 */
#include "gui/wizard/progress_commit.h"

#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/app.h"
#include "texts/wizard.h"

namespace {

// Over another window, the frame of the application's own pending dialog; alone on the desktop, a
// window menu and a minimise button too.
constexpr uint32_t kOwnedOptions = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER;
constexpr uint32_t kRootOptions = kOwnedOptions | DECOR_MENU | DECOR_MINIMIZE;
// Pins the combined values: the menu and minimise bits add 0x840000 to 0x320000, giving 0xB60000.
// A changed DECOR_ constant stops the build here.
static_assert(kOwnedOptions == 0x320000 && kRootOptions == 0xB60000);

UiWindow* ownerOf(UiApp* app) { return app->getActiveWindow(true); }

}  // namespace

UI_DEFINE_CLASS(CvProgressCommitDialog, CvPendingDialog);

CvProgressCommitDialog::CvProgressCommitDialog(UiApp* app,
                                               Processor::AutoRef<Processor::Commit> commit,
                                               CvCancelGate gate)
    : CvPendingDialog(ownerOf(app), UiString(texts::kCommitTitle),
                      ownerOf(app) == app->getRootWindow() ? kRootOptions : kOwnedOptions, {},
                      UiPadding::all(10), 4, 4),
      commit_(std::move(commit)),
      gate_(std::move(gate)) {
  setBannerColor(
      app->getStandardColor(UiCorvaneApp::COLOR_BANNER_GRADIENT1).value_or(kDefaultBannerColor));
}

CvProgressCommitDialog::~CvProgressCommitDialog() = default;

// The run ends through the commit, which tells the progress object; the dialog's own flag stays.
void CvProgressCommitDialog::cancelConfirmed() {
  // Without a gate the text is empty and the commit is cancelled. The string is declared in the
  // if, so it outlives both messages that follow.
  if (const UiString goes_on = gate_ ? gate_() : UiString(); !goes_on.empty()) {
    handle(this, uiSelector(SEL_COMMAND, ID_DESCRIPTION), const_cast<UiString*>(&goes_on));
    handle(this, uiSelector(SEL_COMMAND, ID_ENABLE_CANCEL), uiToData(0));
    return;
  }
  if (commit_) commit_->Cancel();
}

CvProgressCommit::CvProgressCommit(UiApp* app, Processor::AutoRef<Processor::Commit> commit)
    : app_(app), commit_(std::move(commit)) {}

CvProgressCommit::~CvProgressCommit() {
  // After end() the pointer is null and nothing is left to do. Called from a destructor,
  // closeDialog() is this class's own version, never an override in a derived class.
  if (dialog_) {
    UiCorvaneApp::of(app_)->callLocked([this] {
      closeDialog();
      return intptr_t(0);
    });
  }
}

void CvProgressCommit::begin() {
  UiCorvaneApp::of(app_)->callLocked([this] {
    openDialog();
    return intptr_t(0);
  });
}

void CvProgressCommit::end() {
  UiCorvaneApp::of(app_)->callLocked([this] {
    closeDialog();
    return intptr_t(0);
  });
}

void CvProgressCommit::openDialog() {
  // A second begin() while the dialog is open changes nothing.
  if (dialog_) return;
  // Commit and gate are copied, not moved, so a later dialog can be opened with them again.
  dialog_ = new CvProgressCommitDialog(app_, commit_, gate_);
  dialog_->create();
  dialog_->show(PLACEMENT_OWNER);
  app_->beginModalFor(dialog_);
}

void CvProgressCommit::closeDialog() {
  if (!dialog_) return;
  // Undoes openDialog() in reverse: the modal state ends while the window still exists, and the
  // pointer is cleared last so that the dialog can be reopened.
  app_->endModalFor(dialog_, true, true);
  dialog_->destroy();
  delete dialog_;
  dialog_ = nullptr;
}

void CvProgressCommit::Update(const Processor::ProgressState& state) {
  using Processor::ProgressMask;
  CvProgressCommitDialog* dialog = dialog_;
  if (!dialog) return;
  // A field counts only when its mask bit is set; the others leave the dialog as it was.
  if (state.Has(ProgressMask::kTotal)) dialog->setOverallTotal(state.total);
  if (state.Has(ProgressMask::kPosition)) dialog->setOverallProgress(state.position);
  if (state.Has(ProgressMask::kStepTotal)) dialog->setTotal(state.step_total);
  if (state.Has(ProgressMask::kStepPosition)) dialog->setProgress(state.step_position);
  if (state.Has(ProgressMask::kActionText)) dialog->setDescription(UiString(state.action_text));
  if (state.Has(ProgressMask::kCaptionText)) dialog->setText(UiString(state.caption_text));
  if (state.Has(ProgressMask::kRunning) && dialog->cancelButton()) {
    dialog->enableCancel(state.running);
  }
  if (state.Has(ProgressMask::kStepKind)) {
    switch (state.step_kind) {
      case Processor::StepKind::kBoundary:
        dialog->setModeChecking();
        break;
      case Processor::StepKind::kWorking:
        dialog->setModeWorking();
        break;
      default:
        dialog->setModeCancelling();
        break;
    }
  }
  if (state.Has(ProgressMask::kElapsed)) dialog->setElapsed(state.elapsed);
}

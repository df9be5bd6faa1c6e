/*
 * Carries a backup out through the base class's commit sequence. commitBackup keeps the engine
 * handle in a member while commitWithProgress runs, and afterCommit, reached inside that run,
 * takes a nonzero handle as the sign to issue the backup command in place of the base's work. When
 * the engine announces that the archive is closing, the pending dialog loses its Cancel button and
 * may start its timed bars.
 */
#include "app/disks/backup_app.h"

#include "app/disks/backup_pending_dialog.h"
#include "operations/commit/pending_steps.h"
#include "texts/disk_app.h"

UI_DEFINE_CLASS(CvBackupApp, CvDaApp);

void CvBackupApp::onDaNotify(DaId command) {
  CvDaApp::onDaNotify(command);
  if (command == DaId::backup_close) onBackupClosing();
}

CvDaPendingDialog* CvBackupApp::createPendingDialog() {
  auto* dialog = new CvBackupPendingDialog(getActiveWindow(true), UiString(texts::kCommitTitle),
                                           kPendingDialogOptions, {}, UiPadding::all(10), 4, 4);
  dialog->setBannerColor(
      getStandardColor(COLOR_BANNER_GRADIENT1).value_or(CvPendingDialog::kDefaultBannerColor));
  return dialog;
}

bool CvBackupApp::runCommit(bool backup_mode) {
  if (!backup_mode) return CvDaApp::runCommit(false);
  DaProcessor::BuildDaApiBatch(true);
  return true;
}

bool CvBackupApp::afterCommit() {
  if (backup_commit_handle_ == 0) return CvDaApp::afterCommit();
  da_api_set(DaId::backup_commit, backup_commit_handle_);
  return noteEngineStop();
}

void CvBackupApp::onBackupClosing() {
  CvDaPendingDialog* dialog = pendingDialog();
  if (!dialog || !dialog->shown()) return;
  wakeUp();
  if (da_api_get(DaId::cancel_flag).As<uint32_t>() != 0) {
    dialog->setDescription(UiString(texts::kCancellingOperation));
  }
  // A zero duration leaves the bars as they are, but Cancel is still disabled below.
  if (const uint32_t duration = closingDuration()) {
    dialog->setTotal(duration);
    dialog->setProgress(0);
    if (auto* animated = dynamic_cast<CvBackupPendingDialog*>(dialog)) {
      animated->startAnimationLocked();
    }
  }
  dialog->enableCancel(false);
}

uint32_t CvBackupApp::commitBackup(uint32_t handle) {
  backup_commit_handle_ = handle;
  const uint32_t code = commitWithProgress();
  // Reset so that a later ordinary commit takes the base's path in afterCommit.
  backup_commit_handle_ = 0;
  return code;
}

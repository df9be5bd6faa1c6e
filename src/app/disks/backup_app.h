// The disk application of the backup program. It commits a backup through the engine's backup
// command instead of the repair of the boot configuration, lists the pending backup operations for
// a backup run, and, while the archive closes, takes the Cancel button away and can move the bars
// by the time that closing is expected to take.
//
//   uint32_t code = app.commitBackup(handle);  // 0, kCancelledError, or the error that stopped it
#pragma once

#include <cstdint>

#include "app/disks/da_app.h"

class CvBackupApp : public CvDaApp {
  UI_CLASS(CvBackupApp);

 public:
  using CvDaApp::CvDaApp;

  static CvBackupApp* of(UiApp* app) { return dynamic_cast<CvBackupApp*>(app); }

  void onDaNotify(DaId command) override;
  CvDaPendingDialog* createPendingDialog() override;
  // For a backup run, only lists the pending backup operations.
  bool runCommit(bool backup_mode) override;
  // Inside commitBackup, carries the backup out.
  bool afterCommit() override;

  // How long closing an archive is expected to take, in milliseconds; 0 shows no animation.
  virtual uint32_t closingDuration() { return 0; }
  // While the pending dialog is shown: the archive closes, and Cancel can no longer stop it.
  virtual void onBackupClosing();

  // Commits the backup with this engine handle under the pending dialog.
  uint32_t commitBackup(uint32_t handle);
  uint32_t backupCommitHandle() const { return backup_commit_handle_; }

 private:
  uint32_t backup_commit_handle_ = 0;
};

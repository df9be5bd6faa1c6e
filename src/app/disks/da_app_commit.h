// The commit of the disk application. What the engine and the queued operations report while a
// commit runs ends here and becomes a call of the application; once the application has gone
// (its destructor clears the pointer), every call gets the plain commit's answer.
//
// As a serializer it runs every call of the hooks under the display lock, on the thread that
// makes it, so that the calls may touch the application's windows from a worker. Such a call must
// not wait for the GUI thread: that thread cannot run until the call gives the lock back.
#pragma once

#include "framework/object/serializer.h"
#include "gui/dialogs/pending_dialog.h"
#include "operations/commit/commit_impl.h"

class CvDaApp;

// The pending-operations dialog of the disk application. Its confirmed Cancel also cancels the
// application's commit.
class CvDaPendingDialog : public CvPendingDialog {
  UI_CLASS(CvDaPendingDialog);

 public:
  using CvPendingDialog::CvPendingDialog;
  void cancelConfirmed() override;

 protected:
  CvDaPendingDialog() = default;
};

class CvDaAppCommit : public Processor::Implements<DaProcessor::CommitImpl, Processor::Serializer> {
 public:
  explicit CvDaAppCommit(CvDaApp* app);
  void forgetApp() { app_ = nullptr; }
  CvDaApp* app() const { return app_; }

  // Under the display lock, on the calling thread. Without an application, the call runs bare.
  void Execute(const Call& call) override;
  // Refused: the calls are made where they are asked.
  [[nodiscard]] bool Post(Call call) override;

  // The application's commit ends the chain of callbacks: a run never passes outwards.
  Processor::AutoRef<DaProcessor::CallbackHandler> GetNext() override { return nullptr; }

  Processor::BatchResult Run(bool backup_mode) override;
  void EndCommit() override;
  // The plain run and finish, which the application's steps call.
  Processor::BatchResult runBase(bool backup_mode) { return CommitImpl::Run(backup_mode); }
  void endBase() { CommitImpl::EndCommit(); }

  disks::HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t holder_id) override;
  disks::HookAnswer AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                  const std::u16string& name) override;
  void OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total, bool begins) override;
  void OnDisksChanged() override;
  disks::HookAnswer AskDiskLock(uint32_t disk, const std::string& owner) override;
  std::string GetLockOwnerName() override;
  void OnCheckProgress(uint32_t holder_id, bool flag, uint32_t done, uint32_t total) override;
  void OnCommand(DaId command) override;
  void ReportError(const DaProcessor::ErrorReport& report) override;
  void OnStepProgress(uint32_t done, uint32_t total) override;
  // User-defined operations are the application's to answer.
  bool RunUserOperation(uint32_t handle, uint32_t id) override;
  void ReleaseUserOperation(uint32_t handle) override;
  void PlanUserOperation(DaUserStep& step) override;
  // While the application's pending dialog exists, the fields that the report names go to it
  // instead of the progress handlers.
  void Update(const Processor::ProgressState& report) override;

 private:
  bool hasDialog() const;

  CvDaApp* app_;
};

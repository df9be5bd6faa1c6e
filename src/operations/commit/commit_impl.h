// The classes from which the user interface derives its own commits.
#pragma once

#include <atomic>

#include "framework/batch/commit_delegator.h"
#include "framework/batch/commit_impl.h"
#include "operations/commit/commit.h"

namespace DaProcessor {

class CommitImpl : public Implements<CallbackDelegator, Commit, Processor::CommitImpl> {
 public:
  BatchResult Run(bool backup_mode) override;
  void EndCommit() override;
  // Holds until the next run begins, although the engine forgets its own flag at every command.
  void Cancel() override;
  bool IsCancelled() override;
  uint32_t GetError() override { return error_; }
  void SetError(uint32_t code) override { error_ = code; }
  bool CheckComputer(uint32_t code, bool close_on_failure) override;
  ComputerErrorText GetComputerErrorText(uint32_t code) override;
  Processor::ProgressPhase GetResult() override;

  HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;
  void OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total, bool begins) override;
  void OnCheckProgress(uint32_t holder_id, bool flag, uint32_t done, uint32_t total) override;
  void OnCommand(DaId command) override;
  void ReportError(const ErrorReport& report) override;
  void OnStepProgress(uint32_t done, uint32_t total) override;

 protected:
  // Whether a run may begin; if so, the last one's cancel and error are forgotten.
  virtual bool CommitBatch();

 private:
  void RepeatCancel();
  void LeaveController();

  std::atomic<bool> cancelled_ = false;
  std::atomic<bool> attached_by_run_ = false;
  std::atomic<uint32_t> error_ = 0;
};

// The restart that the user may choose when a volume cannot be locked.
enum class RebootChoice : uint32_t {
  kNone = 0,
  kRestart = 1,            // restart, then go on; a dynamic volume comes back only as basic
  kBeforeStart = 2,        // restart, and the operations run before the system starts
  kBeforeStartQueued = 3,  // the same, for operations that are queued already
  kRescueMedia = 4,        // restart from the rescue media
};

// Hands the operations of a commit on to `target`, which also starts as its next callback.
// Without a target a run fails.
class CommitDelegator : public Implements<CallbackDelegator, Commit, Processor::CommitDelegator> {
 public:
  explicit CommitDelegator(const AutoRef<DaProcessor::Commit>& target);

  // While this callback is attached: the restart offered beside the lock's other ways out, and
  // what the volume-lock hook answers when the user takes it. Work that can go on after a restart
  // changes them.
  virtual RebootChoice GetRebootChoice() { return RebootChoice::kNone; }
  virtual HookAnswer GetRebootAnswer() { return HookAnswer::kDefer; }

  BatchResult Run(bool backup_mode) override;
  void EndCommit() override;
  uint32_t GetError() override;
  void SetError(uint32_t code) override;
  bool CheckComputer(uint32_t code, bool close_on_failure) override;
  ComputerErrorText GetComputerErrorText(uint32_t code) override;

 private:
  MemberRef<DaProcessor::Commit> target_;
};

}  // namespace DaProcessor

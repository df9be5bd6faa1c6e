// The frame in which every disk, backup, restore and check operation runs:
//
//   Execute     makes the commit, links it to the caller, and plans: ApplyBatch
//   GetResult   RunCommit lists the steps; CompleteRun does the work on the disks
//   Finish      OnFinish; the commit leaves the callback chain
//
// When Execute answers false or either of the first two throws, nobody calls Finish, so the frame
// does. After any run that does not succeed it also discards the plan.
#pragma once

#include <atomic>

#include "engine/core/da_value.h"
#include "framework/batch/operation.h"
#include "operations/commit/native_batch.h"

namespace DaProcessor {

class Operation : public Iface<Operation, 0xAD093464, Processor::Operation> {
 public:
  // Opens the engine if need be, and makes the local computer current. False when cancelled.
  virtual bool OpenLocalComputer() = 0;
  virtual DaOpen GetOpenMode() = 0;
  // Whether a volume that cannot be locked while planning is passed over without a question.
  virtual bool IgnoreVolumeLockFailures() { return true; }

  // Takes the engine's plan, and its description, into the operation; the engine is reset.
  virtual bool SaveState() = 0;
  // Gives that plan back to the engine.
  virtual bool RestoreState() = 0;
};

class OperationImpl
    : public Implements<DaNativeBatchImpl, Operation, Processor::BatchDummyInterface> {
 public:
  bool Execute(Processor::Progress* progress) override;
  BatchResult GetResult(Processor::Progress* progress) override;
  void Finish() override;
  void Cancel() override;
  bool IsCancelled() override;
  // The saved description, or else the engine's pending steps, each ending in a line feed.
  String GetDescription() override;

  bool OpenLocalComputer() override;
  DaOpen GetOpenMode() override { return DaOpen::kVolumeList; }
  bool SaveState() override;
  bool RestoreState() override;

 protected:
  // Plans the work. This one opens the local computer and loads the saved plan.
  virtual bool ApplyBatch(Commit& commit);
  virtual BatchResult RunCommit(Commit& commit);
  // Does the work. This one has the engine carry out its plan.
  virtual bool CompleteRun(Commit& commit);
  // Whether the pending steps are those of a backup.
  virtual bool UsesBackupOpMode() { return false; }
  // Stops the work, from the thread that cancels.
  virtual void CancelEngine();
  // Keeps what a failed run has planned out of the next commit. This one resets the engine.
  virtual void DiscardPlan();
  // Closes what ApplyBatch has opened, however far that got.
  virtual void OnFinish() {}

  bool HasDescription() const { return !description_.isEmpty(); }
  // Of the last Execute; null before the first.
  AutoRef<Commit> GetCommit() const { return commit_; }
  // Between Execute and Finish.
  bool IsRunning() const { return running_; }

 private:
  void BeginRun(Processor::Progress* progress);
  BatchResult RunToEnd(Commit& commit);
  void Abandon();

  std::atomic<bool> cancel_requested_ = false;
  std::atomic<bool> running_ = false;
  String description_;
  MemberRef<Commit> commit_{this};
  MemberRef<Processor::ProgressHandler> progress_{this};
};

// Undoes the engine's plan back to the newest `op_mark` of that value, if there is one.
void RefreshEngineUntil(const DaValue& mark);

}  // namespace DaProcessor

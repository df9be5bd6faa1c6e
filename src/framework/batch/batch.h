// Batches: lists of commands that run one after another on the calling thread, report their
// progress and can be cancelled from another thread.
//
//   Batch ── BatchStage "Backup" ── operation
//        └── BatchStage "Check" ─── operation, operation
//
// A run stops at the first result other than kSucceeded and undoes nothing. Errors that a command
// throws pass through to the caller. A list must not change while it runs.

#pragma once

#include <cstdint>
#include <memory>

#include "framework/batch/commit.h"
#include "framework/batch/operation.h"
#include "framework/object/iterator.h"

namespace Processor {

class BatchCommand : public Iface<BatchCommand, 0x8CF08210> {
 public:
  virtual BatchResult Execute(Progress* progress) = 0;
  virtual void Cancel() = 0;
  virtual bool IsCancelled() = 0;
  virtual bool IsEnabled() { return true; }
  virtual uint32_t GetWeight() = 0;
  // Rich text.
  virtual String GetDescription() = 0;
};

enum class LoopPhase { kBeforePass, kAfterPass };

// A command that is a list of commands.
class BatchStatement : public Iface<BatchStatement, 0x9F688210, BatchCommand> {
 public:
  virtual void Clear() = 0;
  virtual void Append(AutoRef<BatchCommand> command) = 0;
  virtual void Prepend(AutoRef<BatchCommand> command) = 0;
  virtual void AppendOperation(AutoRef<Operation> operation) = 0;
  virtual void PrependOperation(AutoRef<Operation> operation) = 0;

  // A mark remembers the length of the list, and a rollback cuts the list back to it.
  virtual void SetMark(uint32_t key) = 0;
  virtual void RollbackToMark(uint32_t key) = 0;

  // The progress may be null.
  virtual BatchResult Run(ProgressCommit* progress) = 0;

  virtual std::unique_ptr<InterfaceIterator> CreateIterator() = 0;
  // From the running command to the end; null if none is running.
  virtual std::unique_ptr<InterfaceIterator> CreateIteratorFromCurrent() = 0;

  // True lets a plain statement make a pass over its list, or another one.
  virtual bool CheckLoop(LoopPhase phase) = 0;
};

// One visible phase of a batch.
class BatchStage : public Iface<BatchStage, 0x95618210, BatchStatement> {
 public:
  virtual void SetName(const String& name) = 0;
  virtual String GetName() = 0;
};

// The outermost statement. It shares the identifier of a stage, so it is never put into another.
class Batch : public Iface<Batch, BatchStage::Id, BatchStatement> {
 public:
  // Reported as the progress record's value when the run begins.
  virtual void SetProgressValue(uint32_t value) = 0;
  virtual uint32_t GetProgressValue() = 0;

  // At every depth.
  virtual uint32_t CountStages() = 0;

  virtual void SetMessenger(AutoRef<Messenger> messenger) = 0;
  virtual AutoRef<Messenger> GetMessenger() = 0;

  // Receives the progress of the whole batch. Without one the commands run with no progress at all,
  // and so with no way to the messenger or the context.
  virtual void SetProgressTarget(AutoRef<ProgressHandler> target) = 0;
  virtual AutoRef<ProgressHandler> GetProgressTarget() = 0;

  // kFailed if there was nothing to run.
  virtual BatchResult Run() = 0;
  using BatchStatement::Run;
};

// The context is the object on whose behalf the batch runs, or null. Commands reach its interfaces
// through their progress, and if it is a Commit, cancelling that cancels the batch.
AutoRef<BatchStatement> CreateBatchStatement(AutoRef<Interface> context);
AutoRef<BatchStage> CreateBatchStage(AutoRef<Interface> context);
AutoRef<Batch> CreateBatch(AutoRef<Interface> context);

// The command that runs an operation, and answers queries for the operation's interfaces. Without
// an operation it is not enabled, and fails if run all the same.
AutoRef<BatchCommand> CreateBatchOperation(AutoRef<Operation> operation,
                                           AutoRef<Interface> context);

}  // namespace Processor

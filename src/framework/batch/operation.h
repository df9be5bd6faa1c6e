// A piece of work that a batch can run: a backup, a restore, a change to a disk.

#pragma once

#include <cstdint>

#include "framework/batch/commit.h"

namespace Processor {

// Scripts and exit codes carry these numbers.
enum class BatchResult : int32_t {
  kSucceeded = 0,
  kFailed = 1,
  kCancelled = 2,
  kContinuesAfterRestart = 3,
};

// A run is Execute and then, if that answered true, GetResult and Finish. The progress may be null;
// ask it for the other interfaces of the caller, such as ProgressCommit.
class Operation : public Iface<Operation, 0xAD093610> {
 public:
  static constexpr uint32_t kDefaultWeight = 1000;

  // False if nothing was started.
  virtual bool Execute(Progress* progress) = 0;
  virtual BatchResult GetResult(Progress* progress) = 0;
  virtual void Finish() = 0;

  // Both from any thread.
  virtual void Cancel() = 0;
  virtual bool IsCancelled() { return false; }

  // A batch skips an operation that is not enabled.
  virtual bool IsEnabled() { return true; }
  virtual String GetTitle() { return {}; }
  virtual String GetDescription() { return {}; }
  // Its share of the batch's progress.
  virtual uint32_t GetWeight() { return kDefaultWeight; }
};

// Marks a command or an operation that numbers and describes its own steps. A stage then adds no
// step header for it; a plain statement announces only such commands.
class BatchDummyInterface : public Iface<BatchDummyInterface, 0xB6FB9A10> {};

}  // namespace Processor

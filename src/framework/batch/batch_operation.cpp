/*
 * Adapts one operation to the command interface that a batch runs. Execute() takes the operation
 * through its title, start, result and finish in that order, while Cancel() may arrive from
 * another thread and leaves its mark in an atomic flag that both share.
 */
#include <atomic>

#include "framework/batch/batch.h"

namespace Processor {
namespace {

class BatchOperation final : public BatchCommand {
 public:
  BatchOperation(const AutoRef<Operation>& operation, const AutoRef<Interface>& context)
      : operation_(this, operation), context_(this, context) {}

  InterfaceRef QueryInterface(InterfaceId id) override {
    // The operation is asked first, so its answer wins where both know an interface.
    if (operation_) {
      if (InterfaceRef answer = operation_->QueryInterface(id)) return answer;
    }
    return BatchCommand::QueryInterface(id);
  }

  BatchResult Execute(Progress* progress) override {
    const AutoRef<Operation> operation = operation_;
    if (!operation) return BatchResult::kFailed;
    // Cleared before the operation starts, so that a request from an earlier run does not stop
    // this one.
    cancel_requested_ = false;
    AnnounceTitle(operation->GetTitle(), progress);
    if (!operation->Execute(progress)) return BatchResult::kFailed;
    // An operation forgets earlier requests when it starts, including one that came just now.
    if (cancel_requested_) operation->Cancel();
    const BatchResult result = operation->GetResult(progress);
    operation->Finish();
    return result;
  }

  void Cancel() override {
    // Set before the operation is told: if its start discards the request, Execute() still finds
    // the flag and repeats the call.
    cancel_requested_ = true;
    if (operation_) operation_->Cancel();
  }
  bool IsCancelled() override { return operation_ && operation_->IsCancelled(); }
  bool IsEnabled() override { return operation_ && operation_->IsEnabled(); }
  // A disabled command weighs nothing, in keeping with the batch, which skips it.
  uint32_t GetWeight() override { return IsEnabled() ? operation_->GetWeight() : 0; }
  String GetDescription() override { return operation_ ? operation_->GetDescription() : String(); }

 private:
  static void AnnounceTitle(const String& title, Progress* progress) {
    if (title.isEmpty()) return;
    if (const auto commit = Query<ProgressCommit>(progress)) {
      commit->Notify(ProgressState().SetOperationText(title));
    }
  }

  MemberRef<Operation> operation_;
  // Lives at least as long as the operation that works for it.
  MemberRef<Interface> context_;
  std::atomic<bool> cancel_requested_ = false;
};

}  // namespace

AutoRef<BatchCommand> CreateBatchOperation(AutoRef<Operation> operation,
                                           AutoRef<Interface> context) {
  return MakeRef<BatchOperation>(operation, context);
}

}  // namespace Processor

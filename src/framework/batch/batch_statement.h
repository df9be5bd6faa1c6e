// The plain statement, on which stages and batches are built.

#pragma once

#include <atomic>
#include <list>
#include <map>
#include <vector>

#include "framework/batch/batch.h"
#include "runtime/scheduler/mutex.h"

namespace Processor {

class BatchStatementImpl : public Implements<BatchStatement>, public ProtectedObject {
 public:
  explicit BatchStatementImpl(const AutoRef<Interface>& context) : context_(this, context) {}

  BatchResult Execute(Progress* progress) override;
  void Cancel() override;
  bool IsCancelled() override;
  uint32_t GetWeight() override;
  String GetDescription() override;

  void Clear() override;
  void Append(AutoRef<BatchCommand> command) override;
  void Prepend(AutoRef<BatchCommand> command) override;
  void AppendOperation(AutoRef<Operation> operation) override;
  void PrependOperation(AutoRef<Operation> operation) override;
  void SetMark(uint32_t key) override;
  void RollbackToMark(uint32_t key) override;
  BatchResult Run(ProgressCommit* progress) override;
  std::unique_ptr<InterfaceIterator> CreateIterator() override;
  std::unique_ptr<InterfaceIterator> CreateIteratorFromCurrent() override;
  bool CheckLoop(LoopPhase phase) override { return phase == LoopPhase::kBeforePass; }

 protected:
  // Spans one run. A cancel request that an earlier run has answered is forgotten; one that came
  // just before this run, while its thread was still starting, stands.
  class RunScope {
   public:
    explicit RunScope(BatchStatementImpl& statement);
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    ~RunScope();

   private:
    BatchStatementImpl& statement_;
  };

  // The command is the one that Cancel reaches while it runs. It is not started if Cancel came
  // first, which would otherwise have found nothing to stop.
  BatchResult RunCommand(BatchCommand& command, ProgressCommit* progress);

  std::vector<AutoRef<BatchCommand>> Commands();
  uint32_t CountEnabled();
  AutoRef<Interface> context() const { return context_; }

 private:
  enum class CancelState { kNone, kRequested, kAnswered };

  void ForgetAnsweredCancel();

  MemberRef<Interface> context_;
  std::atomic<CancelState> cancel_state_ = CancelState::kNone;
  MemberRef<BatchCommand> current_{this};
  std::list<MemberRef<BatchCommand>> commands_;
  std::map<uint32_t, size_t> marks_;
};

// True of a batch too, which shares the identifier.
inline bool IsStage(Interface& element) {
  return static_cast<bool>(element.QueryInterface(BatchStage::Id));
}

inline bool DescribesOwnSteps(BatchCommand& command) {
  return static_cast<bool>(Query<BatchDummyInterface>(&command));
}

}  // namespace Processor

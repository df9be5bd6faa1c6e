/*
 * Runs the outermost list of commands and describes it stage by stage. With a progress target, the
 * commands run between Begin() and End() of a BatchProgress, which turns what they report into the
 * progress of the whole batch; without one they run with none. Stages are announced before they
 * run and credited with their weight once they succeed. Counting and describing both walk the
 * nested statements recursively.
 */
#include "framework/batch/batch_progress.h"
#include "framework/batch/batch_statement.h"
#include "framework/batch/batch_texts.h"

namespace Processor {
namespace {

String StageName(BatchCommand& command) {
  const auto stage = Query<BatchStage>(&command);
  return stage ? stage->GetName() : String();
}

uint32_t CountStagesIn(BatchStatement& statement) {
  uint32_t count = 0;
  for (auto it = statement.CreateIterator(); it && it->IsValid(); it->Next()) {
    const AutoRef<Interface> element = it->Current();
    if (IsStage(*element)) ++count;
    // A stage is itself a statement, so its contents count besides it: a stage that holds two
    // plain stages adds 3.
    if (const auto inner = Query<BatchStatement>(element)) count += CountStagesIn(*inner);
  }
  return count;
}

// Describes a batch as one block for each stage, inner stages first.
class StageDescriber {
 public:
  explicit StageDescriber(uint32_t count) : count_(count) {}

  String DescribeStagesIn(BatchStatement& statement) {
    String text;
    for (auto it = statement.CreateIterator(); it && it->IsValid(); it->Next()) {
      const auto inner = Query<BatchStatement>(it->Current());
      if (!inner) continue;
      // Descending before the header is made gives inner stages the lower numbers: if A holds B, B
      // is 1 and A is 2.
      text += DescribeStagesIn(*inner);
      if (!IsStage(*inner)) continue;
      if (!text.isEmpty()) text += u"\n\n";
      text += StageHeader(next_++, count_, StageName(*inner));
      text += inner->GetDescription();
    }
    return text;
  }

 private:
  uint32_t next_ = 1;
  uint32_t count_;
};

class BatchImpl final : public Implements<Batch, BatchStatementImpl> {
 public:
  using Implements::Implements;

  void SetProgressValue(uint32_t value) override { progress_value_ = value; }
  uint32_t GetProgressValue() override { return progress_value_; }
  void SetMessenger(AutoRef<Messenger> messenger) override { messenger_ = messenger; }
  AutoRef<Messenger> GetMessenger() override { return messenger_; }
  void SetProgressTarget(AutoRef<ProgressHandler> target) override { target_ = target; }
  AutoRef<ProgressHandler> GetProgressTarget() override { return target_; }

  uint32_t CountStages() override { return CountStagesIn(*this); }
  String GetDescription() override { return StageDescriber(CountStages()).DescribeStagesIn(*this); }

  using BatchStatementImpl::Run;

  BatchResult Run() override {
    const RunScope run(*this);
    // Holding a reference of its own lets one target serve the run to its end, even if
    // SetProgressTarget() is called meanwhile.
    const AutoRef<ProgressHandler> target = target_;
    if (!target) return RunCommands(nullptr);
    const auto progress = MakeRef<BatchProgress>(this, target, context());
    progress->Begin();
    const BatchResult result = RunCommands(progress.get());
    progress->End(result);
    return result;
  }

 private:
  static constexpr uint32_t kDefaultProgressValue = 3;

  BatchResult RunCommands(BatchProgress* progress) {
    // Stands when the list is empty or no command in it is enabled, which is how a run with
    // nothing to do comes to fail.
    BatchResult result = BatchResult::kFailed;
    for (const AutoRef<BatchCommand>& command : Commands()) {
      if (IsCancelled()) return BatchResult::kCancelled;
      if (!command->IsEnabled()) continue;
      result = progress ? RunWithProgress(*command, *progress) : RunCommand(*command, nullptr);
      if (result != BatchResult::kSucceeded) break;
    }
    return result;
  }

  BatchResult RunWithProgress(BatchCommand& command, BatchProgress& progress) {
    const bool is_stage = IsStage(command);
    if (is_stage) progress.BeginStage(StageName(command), command.GetWeight());
    // Each command gets a fresh progress, whose local position starts at 0. The temporary lives
    // until RunCommand() has returned, so the bare pointer stays valid throughout the call.
    const BatchResult result = RunCommand(command, progress.CreateStageProgress().get());
    // The weight counts only after success; a stage that fails or is cancelled leaves the
    // completed weight as it was.
    if (is_stage && result == BatchResult::kSucceeded) progress.EndStage();
    return result;
  }

  uint32_t progress_value_ = kDefaultProgressValue;
  MemberRef<Messenger> messenger_{this};
  MemberRef<ProgressHandler> target_{this};
};

}  // namespace

AutoRef<Batch> CreateBatch(AutoRef<Interface> context) { return MakeRef<BatchImpl>(context); }

}  // namespace Processor

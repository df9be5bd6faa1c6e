#include "framework/batch/batch_statement.h"
#include "framework/batch/batch_texts.h"
#include "texts/batch.h"

namespace Processor {
namespace {

// Gives the steps of one stage their numbered headers. Beside a command that numbers its own
// steps, which this count cannot know, the others are told by their descriptions alone, so that
// no number is given twice.
class StepNumbering {
 public:
  explicit StepNumbering(const std::vector<AutoRef<BatchCommand>>& commands) {
    for (const AutoRef<BatchCommand>& command : commands) {
      if (!command->IsEnabled()) continue;
      ++count_;
      if (DescribesOwnSteps(*command)) numbered_ = false;
    }
  }

  // Empty for a command that takes no number.
  String NextHeader(BatchCommand& command) {
    if (DescribesOwnSteps(command)) return {};
    const String description = command.GetDescription();
    if (description.isEmpty()) return {};
    if (numbered_) return StepHeader(next_++, count_, description);
    String text = description;
    if (!text.endsWith(String(u"\n"))) text.append(u'\n');
    return text;
  }

 private:
  uint32_t next_ = 1;
  uint32_t count_ = 0;
  bool numbered_ = true;
};

// Tells a progress, if there is one, how the steps of a stage go.
class StepReporter {
 public:
  StepReporter(ProgressCommit* progress, const std::vector<AutoRef<BatchCommand>>& commands)
      : progress_(progress), numbering_(commands) {}

  void OpenStage() { Send(ProgressState().SetActionText({}).SetPosition(0).SetStepPosition(0)); }

  void BeginStep(BatchCommand& command) {
    step_weight_ = command.GetWeight();
    const String header = numbering_.NextHeader(command);
    if (header.isEmpty()) return;
    Send(ProgressState().SetActionText(header).SetStepTotal(step_weight_).SetStepPosition(0));
  }

  void CompleteStep() {
    completed_weight_ += step_weight_;
    Send(ProgressState()
             .SetCaptionText(CatalogueText(texts::kCurrentOperation))
             .SetActionText({})
             .SetStepPosition(step_weight_)
             // Or the step's weight would be added to a position that it has reported itself.
             .SetPosition(completed_weight_));
    Send(ProgressState().SetPosition(completed_weight_).SetStepKind(StepKind::kBoundary));
    Send(ProgressState().SetStepKind(StepKind::kWorking));
  }

 private:
  void Send(const ProgressState& report) {
    if (progress_) progress_->Notify(report);
  }

  ProgressCommit* progress_;
  StepNumbering numbering_;
  uint32_t step_weight_ = 0;
  uint32_t completed_weight_ = 0;
};

class BatchStageImpl final : public Implements<BatchStage, BatchStatementImpl> {
 public:
  using Implements::Implements;

  void SetName(const String& name) override { name_ = name; }
  String GetName() override { return name_; }

  BatchResult Run(ProgressCommit* progress) override {
    const RunScope run(*this);
    const std::vector<AutoRef<BatchCommand>> commands = Commands();
    StepReporter reporter(progress, commands);
    reporter.OpenStage();
    for (const AutoRef<BatchCommand>& command : commands) {
      if (IsCancelled()) return BatchResult::kCancelled;
      if (!command->IsEnabled()) continue;
      // An inner stage reports its steps itself.
      const bool is_step = !IsStage(*command);
      if (is_step) reporter.BeginStep(*command);
      const BatchResult result = RunCommand(*command, progress);
      if (result != BatchResult::kSucceeded) return result;
      if (is_step) reporter.CompleteStep();
    }
    return BatchResult::kSucceeded;
  }

  String GetDescription() override {
    const std::vector<AutoRef<BatchCommand>> commands = Commands();
    StepNumbering numbering(commands);
    String text;
    for (const AutoRef<BatchCommand>& command : commands) {
      if (IsStage(*command) || !command->IsEnabled()) continue;
      text +=
          DescribesOwnSteps(*command) ? command->GetDescription() : numbering.NextHeader(*command);
    }
    return text;
  }

 private:
  String name_;
};

}  // namespace

AutoRef<BatchStage> CreateBatchStage(AutoRef<Interface> context) {
  return MakeRef<BatchStageImpl>(context);
}

}  // namespace Processor

#include "framework/batch/batch_statement.h"

#include <algorithm>

#include "framework/batch/batch_texts.h"
#include "runtime/base/scope_exit.h"

namespace Processor {
namespace {

// Answers whether the step got a header, and so used up its number.
bool AnnounceStep(ProgressCommit& progress, BatchCommand& command, uint32_t number,
                  uint32_t count) {
  ProgressState report;
  const String description = command.GetDescription();
  if (!description.isEmpty()) report.SetActionText(StepHeader(number, count, description));
  report.SetStepTotal(command.GetWeight()).SetStepPosition(0).SetStepKind(StepKind::kWorking);
  progress.Notify(report);
  return !description.isEmpty();
}

template <class Position>
std::unique_ptr<InterfaceIterator> IterateOver(Position first, Position end) {
  return std::make_unique<StlIterator>(std::vector<AutoRef<Interface>>(first, end));
}

}  // namespace

BatchStatementImpl::RunScope::RunScope(BatchStatementImpl& statement) : statement_(statement) {
  statement_.ForgetAnsweredCancel();
}

BatchStatementImpl::RunScope::~RunScope() {
  CancelState requested = CancelState::kRequested;
  statement_.cancel_state_.compare_exchange_strong(requested, CancelState::kAnswered);
}

void BatchStatementImpl::ForgetAnsweredCancel() {
  CancelState answered = CancelState::kAnswered;
  cancel_state_.compare_exchange_strong(answered, CancelState::kNone);
  // IsCancelled asks the inner statements before their own runs begin.
  for (const AutoRef<BatchCommand>& command : Commands()) {
    if (auto* inner = dynamic_cast<BatchStatementImpl*>(command.get())) {
      inner->ForgetAnsweredCancel();
    }
  }
}

BatchResult BatchStatementImpl::Execute(Progress* progress) {
  return Run(Query<ProgressCommit>(progress).get());
}

BatchResult BatchStatementImpl::Run(ProgressCommit* progress) {
  const RunScope run(*this);
  const uint32_t count = CountEnabled();
  uint32_t number = 1;
  while (CheckLoop(LoopPhase::kBeforePass)) {
    for (const AutoRef<BatchCommand>& command : Commands()) {
      if (!command->IsEnabled()) continue;
      if (progress && DescribesOwnSteps(*command)) {
        if (AnnounceStep(*progress, *command, number, count)) ++number;
      }
      const BatchResult result = RunCommand(*command, progress);
      if (result != BatchResult::kSucceeded) return result;
    }
    // Cancelling between whole passes is how a repeating statement ends well.
    if (!CheckLoop(LoopPhase::kAfterPass) || cancel_state_ != CancelState::kNone) break;
  }
  return BatchResult::kSucceeded;
}

BatchResult BatchStatementImpl::RunCommand(BatchCommand& command, ProgressCommit* progress) {
  current_ = &command;
  const ScopeExit done([this] { current_.reset(); });
  if (cancel_state_ != CancelState::kNone) return BatchResult::kCancelled;
  if (const auto statement = Query<BatchStatement>(&command)) return statement->Run(progress);
  return command.Execute(Query<Progress>(progress).get());
}

void BatchStatementImpl::Cancel() {
  cancel_state_ = CancelState::kRequested;
  if (const AutoRef<BatchCommand> current = current_) current->Cancel();
}

bool BatchStatementImpl::IsCancelled() {
  return cancel_state_ != CancelState::kNone ||
         std::ranges::any_of(Commands(), &BatchCommand::IsCancelled);
}

uint32_t BatchStatementImpl::GetWeight() {
  uint32_t weight = 0;
  for (const AutoRef<BatchCommand>& command : Commands()) {
    if (command->IsEnabled()) weight += command->GetWeight();
  }
  return weight;
}

uint32_t BatchStatementImpl::CountEnabled() {
  return std::ranges::count_if(Commands(), &BatchCommand::IsEnabled);
}

String BatchStatementImpl::GetDescription() {
  String text;
  for (const AutoRef<BatchCommand>& command : Commands()) {
    if (!command->IsEnabled()) continue;
    const String description = command->GetDescription();
    if (!description.isEmpty()) text.append(description).append(u'\n');
  }
  return text;
}

void BatchStatementImpl::Clear() {
  std::list<MemberRef<BatchCommand>> removed;
  const MutexGuard guard(*this);
  removed.swap(commands_);
  marks_.clear();
}

void BatchStatementImpl::Append(AutoRef<BatchCommand> command) {
  const MutexGuard guard(*this);
  commands_.emplace_back(this, command);
}

void BatchStatementImpl::Prepend(AutoRef<BatchCommand> command) {
  const MutexGuard guard(*this);
  commands_.emplace_front(this, command);
}

void BatchStatementImpl::AppendOperation(AutoRef<Operation> operation) {
  Append(CreateBatchOperation(std::move(operation), context_));
}

void BatchStatementImpl::PrependOperation(AutoRef<Operation> operation) {
  Prepend(CreateBatchOperation(std::move(operation), context_));
}

void BatchStatementImpl::SetMark(uint32_t key) {
  const MutexGuard guard(*this);
  marks_[key] = commands_.size();
}

void BatchStatementImpl::RollbackToMark(uint32_t key) {
  const MutexGuard guard(*this);
  const auto mark = marks_.find(key);
  if (mark == marks_.end()) return;
  while (commands_.size() > mark->second) commands_.pop_back();
}

std::vector<AutoRef<BatchCommand>> BatchStatementImpl::Commands() {
  const MutexGuard guard(*this);
  std::vector<AutoRef<BatchCommand>> commands;
  for (const MemberRef<BatchCommand>& entry : commands_) {
    if (AutoRef<BatchCommand> command = entry) commands.push_back(std::move(command));
  }
  return commands;
}

std::unique_ptr<InterfaceIterator> BatchStatementImpl::CreateIterator() {
  const std::vector<AutoRef<BatchCommand>> commands = Commands();
  return IterateOver(commands.begin(), commands.end());
}

std::unique_ptr<InterfaceIterator> BatchStatementImpl::CreateIteratorFromCurrent() {
  const AutoRef<BatchCommand> current = current_;
  if (!current) return nullptr;
  const std::vector<AutoRef<BatchCommand>> commands = Commands();
  return IterateOver(std::find(commands.begin(), commands.end(), current), commands.end());
}

AutoRef<BatchStatement> CreateBatchStatement(AutoRef<Interface> context) {
  return MakeRef<BatchStatementImpl>(context);
}

}  // namespace Processor

#include "operations/commit/operation.h"

#include "framework/batch/batch.h"
#include "framework/batch/fakes.h"
#include "framework/script/xml_script.h"
#include "imaging/volume/errors.h"
#include "operations/commit/batch_script.h"
#include "operations/commit/callback_controller.h"
#include "operations/commit/commit_impl.h"
#include "operations/commit/user_operation.h"
#include "operations/engine_fixture.h"

namespace DaProcessor {
namespace {

using platform::memory::Transfers;
using Processor::MessageFlags;
using Processor::ProgressMask;
using Processor::ProgressState;
using testing::Contains;
using testing::HasSubstr;

struct TestOperation : OperationImpl {
  bool ApplyBatch(Commit& commit) override {
    return OperationImpl::ApplyBatch(commit) && after_loading();
  }
  bool CompleteRun(Commit& commit) override {
    before_work(commit);
    return OperationImpl::CompleteRun(commit);
  }
  void OnFinish() override { ++finishes; }

  std::function<bool()> after_loading = [] { return true; };
  std::function<void(Commit&)> before_work = [](Commit&) {};
  int finishes = 0;
};

struct Step : UserOperation {
  explicit Step(std::function<bool()> run) : run(std::move(run)) {}
  uint32_t PlanStep() override { return 1; }
  String DescribeStep() override { return "own step"; }
  bool RunStep() override { return run(); }

  std::function<bool()> run;
};

struct ScriptedMessenger : Processor::YesMessenger {
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    questions.push_back(request.message.ToUtf8() + request.details.ToUtf8());
    return answer();
  }

  std::function<MessageFlags()> answer = [] { return MessageFlags::kCancel; };
  std::vector<std::string> questions;
};

class OperationFrame : public EngineFixture {
 protected:
  OperationFrame() { OpenEngine(); }
  ~OperationFrame() override { EXPECT_TRUE(CallbackController::IsEmpty()); }

  BatchResult RunInBatch() {
    const AutoRef<Processor::Batch> batch = Processor::CreateBatch(nullptr);
    const AutoRef<Processor::BatchStage> stage = Processor::CreateBatchStage(nullptr);
    stage->AppendOperation(operation_);
    batch->Append(stage);
    batch->SetProgressTarget(progress_);
    batch->SetMessenger(messenger_);
    return batch->Run();
  }

  // Leaves in the operation, and only there, the plan to label both partitions.
  void SaveLabelPlan() {
    PlanLabel(IdOf(0, 1), u"FIRST");
    PlanLabel(IdOf(0, 2), u"SECOND");
    ASSERT_TRUE(operation_->SaveState());
  }

  bool HasLabel(const PartitionEntry& entry, const std::string& label) {
    return LabelOf(entry).find(label) != std::string::npos;
  }

  // Whatever went wrong has left nothing for the next commit.
  void ExpectNothingDoneOrLeft() {
    da_api_commit();
    EXPECT_EQ(support::FileChecksum(machine_.Image(0)), checksum_);
    EXPECT_EQ(operation_->finishes, 1);
  }

  const PartitionEntry first_ = Cylinders(0, 3, 0x06);
  const PartitionEntry second_ = Cylinders(3, 3, 0x06);
  support::TestMachine::Device& device_ = machine_.AddDisk(
      10 * kCylinderBytes, {{first_, VolumeType::kFat16}, {second_, VolumeType::kFat16}});
  const uint64_t checksum_ = support::FileChecksum(machine_.Image(0));
  const AutoRef<TestOperation> operation_ = MakeRef<TestOperation>();
  const AutoRef<Processor::RecordingHandler> progress_ = MakeRef<Processor::RecordingHandler>();
  const AutoRef<ScriptedMessenger> messenger_ = MakeRef<ScriptedMessenger>();
};

TEST_F(OperationFrame, DescribesCarriesOutAndReportsASavedPlan) {
  SaveLabelPlan();
  const std::string description = operation_->GetDescription().ToUtf8();
  EXPECT_THAT(description, HasSubstr("Операция 2 из 2<endl/>"));
  EXPECT_THAT(description, HasSubstr("Изменение метки тома"));
  EXPECT_THAT(description, HasSubstr("Жесткий диск:\t1<endl/>"));
  EXPECT_THAT(description, HasSubstr("-> \"SECOND\""));

  EXPECT_EQ(RunInBatch(), BatchResult::kSucceeded);
  EXPECT_TRUE(HasLabel(first_, "FIRST"));
  EXPECT_TRUE(HasLabel(second_, "SECOND"));
  EXPECT_EQ(device_.counters().unflushed_writes, 0);

  std::string shown;
  for (const String& text :
       progress_->History(ProgressMask::kActionText, &ProgressState::action_text)) {
    shown += text.ToUtf8();
  }
  EXPECT_THAT(shown, testing::ContainsRegex("1 из 2.*FIRST.*2 из 2.*SECOND.*Синхронизация"));
  const auto positions = progress_->History(ProgressMask::kPosition, &ProgressState::position);
  EXPECT_TRUE(std::ranges::is_sorted(positions)) << testing::PrintToString(positions);
}

TEST_F(OperationFrame, APlanTravelsInAScript) {
  PlanLabel(IdOf(0, 1), u"FIRST");
  const auto planner = MakeRef<TestOperation>();
  DaBatchScript writing(*planner);
  CvXMLParser::tag root("da_batch");
  ASSERT_TRUE(Processor::XMLScript(&writing).UnparseInto(root));
  EXPECT_EQ(da_api_get(DaId::history_len), 0);

  ASSERT_NE(DaBatchScript(*operation_).Process(root), Processor::ScriptResult::kFailed);
  EXPECT_EQ(RunInBatch(), BatchResult::kSucceeded);
  EXPECT_TRUE(HasLabel(first_, "FIRST"));
}

TEST_F(OperationFrame, AJournalThatCannotBeTrustedFails) {
  SaveLabelPlan();
  const std::string journal = *operation_->GetBatchText();
  const size_t commit = journal.rfind("commit");
  const std::string damaged[] = {
      journal.substr(0, commit),
      journal.substr(0, commit) + "strid 4096 commit\n",
      journal.substr(0, commit) + "backup_commit 4096 commit\n",
      "[state] version 1 id_new 100\ncomputer 2 disk 3 512 12345\n[commands] cur_disk 3 "
      "clear_disk 0 commit\n",
  };
  for (const std::string& text : damaged) {
    operation_->finishes = 0;
    operation_->SetBatchText(text);
    EXPECT_EQ(RunInBatch(), BatchResult::kFailed) << text;
    ExpectNothingDoneOrLeft();
  }
}

TEST_F(OperationFrame, AStepThatTheEngineRefusesFailsTheRun) {
  {
    const Recording recording;
    da_api_set(DaId::id, IdOf(0, 1));
    da_api_set(DaId::copy);
    da_api_set(DaId::disk, 0);
    da_api_set(DaId::flush);
  }
  EXPECT_EQ(RunInBatch(), BatchResult::kFailed);
  ExpectNothingDoneOrLeft();
}

TEST_F(OperationFrame, AFailedPreparationLeavesNothingBehind) {
  SaveLabelPlan();
  operation_->after_loading = [] { return false; };
  EXPECT_EQ(RunInBatch(), BatchResult::kFailed);
  ExpectNothingDoneOrLeft();
}

TEST_F(OperationFrame, AThrownErrorLeavesNothingBehind) {
  SaveLabelPlan();
  operation_->before_work = [](Commit&) { resizer::Throw(resizer::ErrorCode::kRead); };
  EXPECT_THROW(RunInBatch(), resizer::Error);
  ExpectNothingDoneOrLeft();
}

TEST_F(OperationFrame, ACancelOutlivesEngineCallsButNotTheRun) {
  SaveLabelPlan();
  operation_->after_loading = [&] {
    operation_->Cancel();
    da_api_set(DaId::cur_disk, 0);
    return true;
  };
  EXPECT_EQ(RunInBatch(), BatchResult::kCancelled);
  ExpectNothingDoneOrLeft();

  operation_->after_loading = [] { return true; };
  ASSERT_TRUE(operation_->Execute(nullptr));
  EXPECT_EQ(operation_->GetResult(nullptr), BatchResult::kSucceeded);
  operation_->Finish();
  EXPECT_TRUE(HasLabel(second_, "SECOND"));
}

TEST_F(OperationFrame, AUserStepCanStopTheRun) {
  const std::pair<std::function<bool()>, BatchResult> cases[] = {
      {[] { return false; }, BatchResult::kFailed},
      {[&] {
         operation_->Cancel();
         return true;
       },
       BatchResult::kCancelled},
  };
  for (const auto& [run, result] : cases) {
    UserOperation::Schedule(std::make_unique<Step>(run));
    PlanLabel(IdOf(0, 1), u"FIRST");
    EXPECT_THAT(operation_->GetDescription().ToUtf8(), HasSubstr("own step"));
    EXPECT_EQ(RunInBatch(), result);
    EXPECT_FALSE(HasLabel(first_, "FIRST"));
    EXPECT_EQ(UserOperation::FindById(1), nullptr);
  }
}

TEST_F(OperationFrame, OnlyAnErrorThatStoppedSomethingFailsTheRun) {
  for (const bool goes_on : {true, false}) {
    operation_->before_work = [&](Commit&) {
      da_api_get_error_hook()(0, IdOf(0, 1), DaId::check,
                              resizer::MakeError(resizer::ErrorCode::kFatCorrupted), goes_on);
    };
    EXPECT_EQ(RunInBatch(), goes_on ? BatchResult::kSucceeded : BatchResult::kFailed);
  }
}

TEST_F(OperationFrame, TheUserDecidesOnASectorThatCannotBeWritten) {
  SaveLabelPlan();
  device_.FailSectors(Transfers::kWrites, first_.start);
  EXPECT_EQ(RunInBatch(), BatchResult::kFailed);
  EXPECT_THAT(messenger_->questions, Contains(HasSubstr("записи сектора 63 на диске 1")));
  EXPECT_FALSE(HasLabel(second_, "SECOND"));

  messenger_->answer = [&] {
    device_.Repair();
    return MessageFlags::kRetry;
  };
  EXPECT_EQ(RunInBatch(), BatchResult::kSucceeded);
  EXPECT_TRUE(HasLabel(second_, "SECOND"));
}

TEST_F(OperationFrame, TheOutermostCommitRuns) {
  struct Outer : CommitImpl {
    BatchResult Run(bool) override { return BatchResult::kContinuesAfterRestart; }
  };
  const AutoRef<Commit> inner = CreateCommit();
  inner->SetNext(MakeRef<CommitDelegator>(MakeRef<Outer>()));
  EXPECT_EQ(inner->Run(false), BatchResult::kContinuesAfterRestart);
  inner->SetNext(MakeRef<CommitDelegator>(nullptr));
  EXPECT_EQ(inner->Run(false), BatchResult::kFailed);
}

using ComputerCheck = EngineFixture;

TEST_F(ComputerCheck, TellsTheUserOfAMachineWithoutASupportedDisk) {
  machine_.AddDisk(10 * kCylinderBytes, {{Cylinders(0, 9, 0x44)}});
  const auto messenger = MakeRef<ScriptedMessenger>();
  const AutoRef<Commit> commit = CreateCommit();
  commit->SetMessenger(messenger);
  OpenEngine();

  EXPECT_FALSE(commit->CheckComputer(0, false));
  EXPECT_FALSE(commit->CheckComputer(4, false));
  EXPECT_THAT(messenger->questions,
              testing::ElementsAre(HasSubstr("не поддерживаемый"), HasSubstr("Недостаточно прав")));
}

}  // namespace
}  // namespace DaProcessor

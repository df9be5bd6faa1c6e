/*
 * Drives batches of stages and scripted operations, and checks what a run returns, reports and
 * leaves behind. A run starts the operations in order and hands them a progress object, through
 * which they report, ask the user or reach the context; the reports come out at a recording
 * target, whose history the tests read. Cancellation enters through the batch, the context, a
 * progress handler or another thread, and has to reach the operation.
 */
#include "framework/batch/batch.h"

#include <gmock/gmock.h>

#include "fakes.h"
#include "framework/batch/batch_statement.h"
#include "framework/batch/commit_impl.h"
#include "framework/object/collector.h"
#include "framework/object/listener.h"
#include "framework/text/process_guid.h"
#include "platform/memory/manual_clock.h"
#include "runtime/scheduler/thread.h"

namespace Processor {
namespace {

using enum BatchResult;
using testing::ElementsAre;
using testing::IsEmpty;

// An operation that a test scripts through its fields. The log is shared by reference, so it must
// outlive the operations, and it shows the order in which they were started.
struct Work : Implements<Operation> {
  Work(const char* name, std::vector<std::string>& log) : name(name), log(log) {}

  bool Execute(Progress*) override {
    log.push_back(name);
    // Wipes a cancel that came before the start, so the flag is set at the end only if Cancel is
    // called, or called again, after this.
    cancelled = false;
    return starts;
  }
  BatchResult GetResult(Progress* progress) override { return body ? body(progress) : kSucceeded; }
  void Finish() override { ++finishes; }
  void Cancel() override { cancelled = true; }
  bool IsEnabled() override { return enabled; }
  String GetTitle() override { return name.c_str(); }
  String GetDescription() override { return name.c_str(); }
  uint32_t GetWeight() override { return weight; }

  std::string name;
  std::vector<std::string>& log;
  std::function<BatchResult(Progress*)> body;
  uint32_t weight = 1000;
  bool starts = true;
  bool enabled = true;
  bool cancelled = false;
  int finishes = 0;
};

// The extra interface changes how work is announced: a batch stage stops numbering the steps
// beside it, and a plain statement announces this kind only.
struct SelfDescribedWork : Implements<Work, BatchDummyInterface> {
  using Implements::Implements;
};

String Step(int number, int count, const char* description) {
  return String::FromUtf8("Операция " + std::to_string(number) + " из " + std::to_string(count) +
                          "<endl/><tabpoint value=30><bold>" + description + "<endl/></bold>");
}

const String kFirstHeader = u"<separator type='gradient'/>Этап 1 из 2<endl/>Backup<endl/>";
const String kSecondHeader = u"<separator type='gradient'/>Этап 2 из 2<endl/>Check<endl/>";

// A batch of two stages with one operation each, of the weights 1000 and 3000.
class Batches : public testing::Test {
 protected:
  Batches() {
    batch_->SetProgressTarget(target_);
    check_->weight = 3000;
    first_stage_->AppendOperation(backup_);
    AddStage(u"Check")->AppendOperation(check_);
  }

  AutoRef<Work> Make(const char* name) { return MakeRef<Work>(name, log_); }

  AutoRef<BatchStage> AddStage(const String& name) {
    const AutoRef<BatchStage> stage = CreateBatchStage(context_);
    stage->SetName(name);
    batch_->Append(stage);
    return stage;
  }

  // Needs at least one report, since back() of an empty vector is undefined.
  ProgressPhase FinalPhase() const { return target_->reports.back().phase; }

  // The order of these members matters: the log is built first and destroyed last, and AddStage
  // already uses context_ and batch_ while first_stage_ is being initialized.
  std::vector<std::string> log_;
  AutoRef<CommitImpl> context_ = MakeRef<CommitImpl>();
  AutoRef<RecordingHandler> target_ = MakeRef<RecordingHandler>();
  AutoRef<Batch> batch_ = CreateBatch(context_);
  AutoRef<BatchStage> first_stage_ = AddStage(u"Backup");
  AutoRef<Work> backup_ = Make("backup");
  AutoRef<Work> check_ = Make("check");
};

TEST_F(Batches, WeighsTheProgressOfItsStages) {
  SetProcessGuid(u"run");
  check_->body = [](Progress* progress) {
    // The first operation fills 0 to 1000, so 500 units into this one is position 1500 of 1000 +
    // 3000 = 4000.
    Query<ProgressCommit>(progress)->Notify(ProgressState().SetStepPosition(500));
    return kSucceeded;
  };
  EXPECT_EQ(batch_->Run(), kSucceeded);

  const ProgressState& opening = target_->reports.front();
  EXPECT_EQ(ToNumber(opening.mask), 0x101ACBu);
  EXPECT_EQ(opening.total, 4000u);
  EXPECT_EQ(opening.run_id_text, u"run");

  auto positions = target_->History(ProgressMask::kPosition, &ProgressState::position);
  // Drops only neighbouring repeats, so a position that jumped back would still show.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  EXPECT_THAT(positions, ElementsAre(0, 1000, 1500, 4000));
  EXPECT_THAT(target_->History(ProgressMask::kActionText, &ProgressState::action_text),
              testing::Contains(kSecondHeader + Step(1, 1, "check")));
  EXPECT_THAT(target_->History(ProgressMask::kOperationText, &ProgressState::operation_text),
              ElementsAre(u"backup", u"check"));
  EXPECT_EQ(FinalPhase(), ProgressPhase::kSucceeded);
}

TEST_F(Batches, BesideWorkThatNumbersItsOwnStepsTheOthersAreAnnouncedWithoutANumber) {
  first_stage_->AppendOperation(MakeRef<SelfDescribedWork>("own text", log_));
  EXPECT_EQ(batch_->Run(), kSucceeded);
  const auto texts = target_->History(ProgressMask::kActionText, &ProgressState::action_text);
  EXPECT_THAT(texts, testing::Contains(kFirstHeader + String(u"backup\n")));
  EXPECT_THAT(texts, testing::Not(testing::Contains(kFirstHeader + Step(1, 2, "backup"))));
  // A stage of its own still numbers its one step.
  EXPECT_THAT(texts, testing::Contains(kSecondHeader + Step(1, 1, "check")));
}

struct Ending {
  BatchResult result;
  bool requests_restart;
  ProgressPhase phase;
};

class BatchEnding : public Batches, public testing::WithParamInterface<Ending> {};

TEST_P(BatchEnding, StopsAtTheFirstOperationThatDoesNotSucceed) {
  backup_->body = [](Progress* progress) {
    if (GetParam().requests_restart) Query<RebootHandler>(progress)->RequestReboot();
    return GetParam().result;
  };
  EXPECT_EQ(batch_->Run(), GetParam().result);
  EXPECT_THAT(log_, ElementsAre("backup"));
  EXPECT_EQ(backup_->finishes, 1);
  EXPECT_EQ(FinalPhase(), GetParam().phase);
}

// A failure with a restart requested still returns kFailed, but its phase stays kRunning, as it
// does for work that continues after the restart.
INSTANTIATE_TEST_SUITE_P(Results, BatchEnding,
                         testing::Values(Ending{kFailed, false, ProgressPhase::kFailed},
                                         Ending{kFailed, true, ProgressPhase::kRunning},
                                         Ending{kContinuesAfterRestart, false,
                                                ProgressPhase::kRunning}));

TEST_F(Batches, FailsWhenNothingRuns) {
  backup_->starts = false;
  EXPECT_EQ(batch_->Run(), kFailed);
  // Finish pairs with a successful start: the operation that refused to start gets none, whereas
  // one that started and then failed gets one.
  EXPECT_EQ(backup_->finishes, 0);

  batch_->Clear();
  backup_->enabled = false;
  batch_->AppendOperation(backup_);
  EXPECT_EQ(batch_->Run(), kFailed);
  EXPECT_EQ(FinalPhase(), ProgressPhase::kFailed);
}

TEST_F(Batches, LetsAnErrorThroughAndKeepsNoCurrentCommand) {
  backup_->body = [&](Progress*) -> BatchResult {
    EXPECT_EQ(batch_->CreateIteratorFromCurrent()->Current(), first_stage_);
    // The current command is there while the operation runs, and it has to be cleared on the way
    // out of a throw as well.
    throw Error(make_error(1));
  };
  EXPECT_THROW(batch_->Run(), Error);
  EXPECT_FALSE(batch_->CreateIteratorFromCurrent());
}

TEST_F(Batches, OperationReachesTheMessengerAndTheContext) {
  batch_->SetMessenger(MakeRef<YesMessenger>());
  backup_->body = [&](Progress* progress) {
    EXPECT_EQ(Query<ProgressCommit>(progress)->Ask({}), MessageFlags::kYes);
    EXPECT_EQ(Query<Commit>(progress), context_);
    return kSucceeded;
  };
  EXPECT_EQ(batch_->Run(), kSucceeded);
}

TEST_F(Batches, RunsOnAWorkerWhilePolledAndIsCancelledFromOutside) {
  struct Display : ProgressCommitImpl {
    using ProgressCommitImpl::Update;
    void Update(const ProgressState& report) override { Notify(report); }
  };
  platform::memory::ManualClock clock;
  const auto display = MakeRef<Display>();
  batch_->SetProgressTarget(display);
  backup_->body = [this](Progress* progress) {
    for (uint32_t done = 1; !backup_->cancelled; ++done) {
      Query<ProgressCommit>(progress)->Notify(ProgressState().SetStepPosition(done));
      ThreadSleep(100);
    }
    return kCancelled;
  };

  ThreadDJ thread;
  const auto worker = MakeRef<Listener>();
  worker->Start(thread);
  BatchResult result = kSucceeded;
  ASSERT_TRUE(worker->Post([&] { result = batch_->Run(); }));

  ProgressState seen;
  while (seen.phase != ProgressPhase::kCancelled) {
    ThreadSleep(250);
    // The mask is the request on the way in and the changed fields on the way out, so it is set
    // again before each poll.
    seen.mask = ProgressMask::kEveryField | ProgressMask::kRequestChanged;
    ASSERT_TRUE(display->UpdateProgress(seen));
    // Cancels through the context, not the batch, so the request has to find its way to the
    // operation that is running on the worker.
    if (seen.position >= 10) context_->Cancel();
  }
  // The empty call goes through the same worker after the posted run, so that result has been
  // written before it is read here.
  worker->Execute([] {});
  EXPECT_EQ(result, kCancelled);
  EXPECT_FALSE(seen.running);
  EXPECT_THAT(log_, ElementsAre("backup"));
}

TEST_F(Batches, CancelThatComesBeforeAnOperationStartsIsNotLost) {
  batch_->Cancel();
  EXPECT_EQ(batch_->Run(), kCancelled);

  // These arrive while the first step, and then its operation, is being announced.
  struct Impatient : ProgressHandler {
    Impatient(Batch& batch, ProgressMask cue) : batch(batch), cue(cue) {}
    void Update(const ProgressState& report) override {
      if (report.Has(cue)) batch.Cancel();
    }
    Batch& batch;
    ProgressMask cue;
  };
  batch_->SetProgressTarget(MakeRef<Impatient>(*batch_, ProgressMask::kStepTotal));
  EXPECT_EQ(batch_->Run(), kCancelled);
  EXPECT_THAT(log_, IsEmpty());

  batch_->SetProgressTarget(MakeRef<Impatient>(*batch_, ProgressMask::kOperationText));
  EXPECT_EQ(batch_->Run(), kCancelled);
  // The operation has no body and would succeed, and starting it clears its flag; kCancelled and
  // the set flag therefore show that the batch kept the request and passed it on.
  EXPECT_TRUE(backup_->cancelled);

  log_.clear();
  batch_->SetProgressTarget(nullptr);
  // The cancels before this were each used up by the run they stopped.
  EXPECT_EQ(batch_->Run(), kSucceeded);
  EXPECT_THAT(log_, ElementsAre("backup", "check"));
}

TEST_F(Batches, DescribesItselfStageByStage) {
  const AutoRef<Work> disabled = Make("disabled");
  disabled->enabled = false;
  first_stage_->PrependOperation(disabled);
  first_stage_->AppendOperation(MakeRef<SelfDescribedWork>("own text", log_));
  // The disabled operation and this one outside the stages are left out of the description, and
  // neither changes the count of two stages.
  batch_->AppendOperation(Make("outside every stage"));
  // Beside the work that numbers its own steps, the stage gives no number that would repeat one.
  EXPECT_EQ(batch_->GetDescription(), kFirstHeader + String(u"backup\n") + String(u"own text\n\n") +
                                          kSecondHeader + Step(1, 1, "check"));

  // A nested stage counts as well: 2 + 1 = 3.
  first_stage_->Append(CreateBatchStage(nullptr));
  EXPECT_EQ(batch_->CountStages(), 3u);
}

TEST_F(Batches, RollsBackToAMark) {
  batch_->SetMark(1);
  for (int round = 0; round < 2; ++round) {
    batch_->AppendOperation(Make("dropped"));
    // Mark 2 was never set, so the added operation stays and the weight is 4000 + 1000. Mark 1
    // takes it off again and still holds in the second round.
    batch_->RollbackToMark(2);
    EXPECT_EQ(batch_->GetWeight(), 5000u);
    batch_->RollbackToMark(1);
    EXPECT_EQ(batch_->GetWeight(), 4000u);
  }
}

TEST_F(Batches, PlainStatementRepeatsUntilCancelledAndAnnouncesOnlyMarkedCommands) {
  struct Loop : BatchStatementImpl {
    Loop() : BatchStatementImpl(nullptr) {}
    bool CheckLoop(LoopPhase) override { return true; }
  };
  const auto loop = MakeRef<Loop>();
  loop->AppendOperation(MakeRef<SelfDescribedWork>("marked", log_));
  loop->AppendOperation(check_);
  check_->body = [&](Progress*) {
    // The fourth entry is the second round's check, so the loop ends after two rounds; CheckLoop
    // alone would never end it.
    if (log_.size() == 4) loop->Cancel();
    return kSucceeded;
  };
  context_->AddListener(target_);
  EXPECT_EQ(loop->Execute(context_.get()), kSucceeded);
  EXPECT_THAT(target_->History(ProgressMask::kActionText, &ProgressState::action_text),
              ElementsAre(Step(1, 2, "marked"), Step(2, 2, "marked")));
  EXPECT_EQ(loop->GetDescription(), u"marked\ncheck\n");
}

TEST_F(Batches, CycleThroughTheContextIsCollected) {
  batch_->Run();
  // Taken while a handle still exists. The four resets then drop the fixture's own ways to the
  // operation, and one left in place could keep the cycle reachable.
  const WeakRef<Work> operation(nullptr, backup_);
  backup_.reset();
  first_stage_.reset();
  batch_.reset();
  context_.reset();
  GcCollectNow();
  EXPECT_FALSE(operation);
}

}  // namespace
}  // namespace Processor

#include "operations/commit/callback.h"

#include "framework/batch/fakes.h"
#include "framework/object/serializer.h"
#include "operations/commit/operation_progress.h"
#include "operations/commit/pending_steps.h"
#include "runtime/base/scope_exit.h"

namespace DaProcessor {
namespace {

using Processor::ProgressMask;
using Processor::ProgressState;
using testing::ElementsAre;

struct Answering : CallbackDelegator {
  explicit Answering(HookAnswer answer) : answer(answer) {}
  HookAnswer AskDiskError(uint32_t, Fdisk::IoCode, uint32_t, uint32_t) override { return answer; }

  HookAnswer answer;
};

struct Serializing : Implements<CallbackDelegator, Processor::Serializer> {
  void Execute(const Call& call) override {
    ++calls;
    call();
  }
  bool Post(Call) override { return false; }

  int calls = 0;
};

HookAnswer AskHook() {
  return disks::Ask(disks::GetDiskErrorHook(), 1, Fdisk::IoCode::kRead, 0, 0);
}

TEST(CallbackChain, TheLastAttachedAnswersAndTheEarlierHookComesBack) {
  disks::SetDiskErrorHook([](auto...) { return HookAnswer::kSkipAll; });
  const ScopeExit unhook([] { disks::SetDiskErrorHook({}); });
  const auto retrying = MakeRef<Answering>(HookAnswer::kRetry);
  const auto forwarding = MakeRef<CallbackDelegator>(MakeRef<Answering>(HookAnswer::kSkip));

  retrying->AttachToController();
  forwarding->AttachToController();
  EXPECT_EQ(AskHook(), HookAnswer::kSkip);
  retrying->AttachToController();
  EXPECT_EQ(AskHook(), HookAnswer::kRetry);
  retrying->DetachFromController();
  EXPECT_FALSE(retrying->IsAttachedToController());
  EXPECT_EQ(AskHook(), HookAnswer::kSkip);

  forwarding->SetNext(nullptr);
  retrying->DetachFromController();
  EXPECT_EQ(AskHook(), HookAnswer::kAbort);
  forwarding->DetachFromController();
  EXPECT_EQ(AskHook(), HookAnswer::kSkipAll);
}

TEST(CallbackChain, AllButUserOperationsGoThroughTheSerializer) {
  const auto callback = MakeRef<Serializing>();
  callback->SetNext(MakeRef<Answering>(HookAnswer::kRetry));
  const AttachedCallback attached(callback);

  EXPECT_EQ(AskHook(), HookAnswer::kRetry);
  da_api_get_step_hook()(1, 2);
  EXPECT_EQ(callback->calls, 2);
  EXPECT_FALSE(da_api_get_user_run_hook()(1, 1));
  da_api_get_user_release_hook()(1);
  EXPECT_EQ(callback->calls, 2);
}

TEST(OperationProgressTest, ScalesPositionsAndKeepsBackWhatTheBatchOwns) {
  const auto target = MakeRef<Processor::RecordingHandler>();
  const auto progress = MakeRef<OperationProgress>(target, 1000);
  progress->Update(ProgressState().SetPosition(5).SetStepPosition(7));
  progress->Update(ProgressState().SetPhase(Processor::ProgressPhase::kSucceeded).SetTotal(200));
  EXPECT_TRUE(target->reports.empty());

  progress->Update(ProgressState().SetPosition(50).SetStepPosition(0));
  progress->Update(ProgressState().SetTotal(4'000'000'000).SetPosition(3'000'000'000));
  EXPECT_THAT(target->History(ProgressMask::kPosition, &ProgressState::position),
              ElementsAre(250, 750));
}

TEST(PendingStepListTest, ScalesWeightsAndStopsOnTheLastStep) {
  PendingStepList list({{.weight = 600}, {.weight = 600}, {.weight = 900}});
  EXPECT_EQ(list.TotalWeight(), 700);
  EXPECT_EQ(list.Current(), nullptr);
  for (const uint32_t weight_before : {0, 200, 400, 400}) {
    list.CursorNext();
    EXPECT_EQ(list.WeightBefore(), weight_before);
  }
  EXPECT_EQ(list.Current(), &list.steps().back());
}

}  // namespace
}  // namespace DaProcessor

/*
 * Checks the commit object, which merges partial progress reports into one state, and the
 * delegator that forwards to it. Listeners are called as reports arrive, while a reader polls and
 * receives the fields changed since its last poll. The mask in a progress state says which fields
 * it carries or asks for.
 */
#include <gmock/gmock.h>

#include "fakes.h"
#include "framework/batch/commit_delegator.h"
#include "framework/batch/commit_impl.h"
#include "platform/memory/manual_clock.h"

namespace Processor {
namespace {

using enum ProgressMask;
using testing::ElementsAre;

class Commits : public testing::Test {
 protected:
  Commits() { commit_->AddListener(listener_); }

  // The fields that have changed since the last call.
  ProgressMask Poll() {
    seen_.mask = kEveryField | kRequestChanged;
    commit_->UpdateProgress(seen_);
    return seen_.mask & kEveryField;
  }

  AutoRef<CommitImpl> commit_ = MakeRef<CommitImpl>();
  AutoRef<RecordingHandler> listener_ = MakeRef<RecordingHandler>();
  ProgressState seen_;
};

TEST_F(Commits, ReaderReceivesEachChangeOnce) {
  commit_->Notify(ProgressState().SetTotal(10).SetActionText(u"copy"));
  EXPECT_EQ(Poll(), kTotal | kActionText);
  EXPECT_EQ(Poll(), kNone);

  // Total is still 10, so only the position counts as changed, and the repeat after it reaches no
  // listener: two reports for three calls.
  commit_->Notify(ProgressState().SetTotal(10).SetPosition(4));
  commit_->Notify(ProgressState().SetPosition(4));
  EXPECT_EQ(Poll(), kPosition);
  EXPECT_EQ(listener_->reports.size(), 2u);

  commit_->Notify(ProgressState().SetPhase(ProgressPhase::kFailed));
  EXPECT_EQ(Poll(), kPhase);
  EXPECT_EQ(commit_->GetRevision(), 0u);

  // Asks for two fields outright: both come back though neither has changed since the last poll,
  // and no others do.
  ProgressState all{.mask = kTotal | kValue | kRequestChanged | kRequestAll, .revision = 99};
  EXPECT_TRUE(commit_->UpdateProgress(all));
  EXPECT_EQ(all.mask & kEveryField, kTotal | kValue);
  EXPECT_EQ(all.total, 10u);
}

TEST_F(Commits, ElapsedTimeComesWithANewPosition) {
  platform::memory::ManualClock clock;
  commit_->Notify(ProgressState().SetPosition(1));
  EXPECT_EQ(Poll(), kPosition);
  // A start time alone gives no elapsed time; that comes with the next position, 7 seconds later
  // by the manual clock.
  commit_->Notify(ProgressState().SetStartTime(platform::UnixTime()));
  EXPECT_EQ(Poll(), kStartTime);
  clock.Advance(std::chrono::seconds(7));
  commit_->Notify(ProgressState().SetPosition(2));
  EXPECT_EQ(Poll(), kPosition | kElapsed);
  EXPECT_EQ(seen_.elapsed, 7u);
}

TEST_F(Commits, SimpleReportBecomesAStep) {
  commit_->Update(ProgressReport{.text = u"file", .percentage = 37});
  EXPECT_EQ(Poll(), kStepKind | kCaptionText | kStepTotal | kStepPosition);
  EXPECT_EQ(seen_.step_position * 100 / seen_.step_total, 37u);
  EXPECT_EQ(seen_.caption_text, u"file");
}

TEST_F(Commits, SurvivesAListenerThatReportsBackLeavesAndThrows) {
  struct Unruly : ProgressHandler {
    explicit Unruly(Commit& commit) : commit(commit) {}
    void Update(const ProgressState&) override {
      // This nested report is dropped while the outer one is being delivered: the recording
      // listener sees 1 and 2 but not 99. Having removed itself, this listener is not called for
      // 2, so that report does not throw.
      commit.Notify(ProgressState().SetPosition(99));
      commit.RemoveListener(this);
      throw Error(make_error(1));
    }
    Commit& commit;
  };
  commit_->AddListener(MakeRef<Unruly>(*commit_));
  EXPECT_THROW(commit_->Notify(ProgressState().SetPosition(1)), Error);
  commit_->Notify(ProgressState().SetPosition(2));
  EXPECT_THAT(listener_->History(kPosition, &ProgressState::position), ElementsAre(1, 2));
}

TEST_F(Commits, DelegatorReachesTheTargetAndItsMessenger) {
  const auto delegator = MakeRef<CommitDelegator>(commit_);
  EXPECT_EQ(delegator->Ask({}), MessageFlags::kNone);
  commit_->SetMessenger(MakeRef<YesMessenger>());
  EXPECT_EQ(delegator->Ask({}), MessageFlags::kYes);
  EXPECT_EQ(Query<Messenger>(delegator), commit_->GetMessenger());

  delegator->AddListener(listener_);
  delegator->Cancel();
  EXPECT_TRUE(commit_->IsCancelled());
  EXPECT_EQ(listener_->cancels, 1);

  // With no target, Cancel has nothing to pass on and both questions are answered with no.
  const auto orphan = MakeRef<CommitDelegator>(nullptr);
  orphan->Cancel();
  EXPECT_FALSE(orphan->IsCancelled() || orphan->CanCommit());
}

}  // namespace
}  // namespace Processor

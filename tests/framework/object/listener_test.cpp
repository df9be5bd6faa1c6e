#include "framework/object/listener.h"

#include <gmock/gmock.h>

#include "framework/object/framework_error.h"
#include "framework/object/object_proxy.h"
#include "platform/memory/manual_clock.h"
#include "runtime/scheduler/thread.h"
#include "support/errors.h"

namespace Processor {
namespace {

using testing::ElementsAre;

class Worker : public testing::Test {
 protected:
  platform::memory::ManualClock clock_;
  std::vector<int> served_;
  ThreadDJ thread_;
  AutoRef<Listener> listener_ = MakeRef<Listener>();
};

TEST_F(Worker, ThrowsTheErrorOfACallInItsCallerAndGoesOn) {
  listener_->Start(thread_);
  const ErrorRef raised = make_error(0x70001);
  const ErrorRef caught =
      support::ErrorOf([&] { listener_->Execute([&] { throw Common::Error(raised); }); });
  EXPECT_EQ(caught.Record(), raised.Record());
  EXPECT_NE(listener_->Evaluate(CurrentThreadId), CurrentThreadId());
}

TEST_F(Worker, GivesEachCallerItsOwnResult) {
  listener_->Start(thread_);
  clock_.AdvanceOnEveryReading(platform::kTimerPeriod);
  std::array<ThreadDJ, 3> callers;
  for (ThreadDJ& caller : callers) {
    caller.Start([&] {
      const ThreadId me = CurrentThreadId();
      for (int i = 0; i < 20; ++i) EXPECT_EQ(listener_->Evaluate([me] { return me; }), me);
    });
  }
}

TEST_F(Worker, ServesPostedCallsEvenIfStoppedBeforeItsThreadHadATurn) {
  listener_->Start(thread_);
  EXPECT_TRUE(listener_->Post([&] { served_.push_back(1); }));
  EXPECT_TRUE(listener_->Post(nullptr));
  EXPECT_TRUE(listener_->Post([&] { served_.push_back(2); }));
  listener_->Stop();
  EXPECT_FALSE(listener_->Post([&] { served_.push_back(3); }));
  listener_.reset();
  EXPECT_THAT(served_, ElementsAre(1, 2));
}

TEST_F(Worker, ExecuteAfterTheEndThrows) {
  listener_->Start(thread_);
  listener_->Stop();
  thread_.Join();
  EXPECT_TRUE(support::FailedWith(support::ErrorOf([&] { listener_->Execute([] {}); }),
                                  FrameworkError::kWorkerStopped));
}

TEST_F(Worker, CallMayUseAndDropItsOwnListener) {
  listener_->Start(thread_);
  EXPECT_TRUE(listener_->Post([this] {
    ThreadSleep(100);
    listener_->Execute([this] { served_.push_back(1); });
    listener_.reset();
  }));
  thread_.Join();
  EXPECT_THAT(served_, ElementsAre(1));
}

TEST_F(Worker, WithoutALoopItsOwnerServesTheQueue) {
  EXPECT_TRUE(listener_->Post([&] { served_.push_back(1); }));
  EXPECT_TRUE(listener_->ProcessOne());
  EXPECT_FALSE(listener_->ProcessOne());
  EXPECT_THAT(served_, ElementsAre(1));
}

TEST_F(Worker, ProxyDetachWaitsForWhoeverUsesTheWindow) {
  const auto proxy = MakeRef<ObjectProxy<std::vector<int>>>(&served_);
  thread_.Start([proxy] {
    if (const auto window = proxy->Lock()) {
      ThreadSleep(1000);
      window->push_back(1);
    }
  });
  ThreadSleep(100);
  proxy->Detach();
  EXPECT_THAT(served_, ElementsAre(1));
  EXPECT_FALSE(proxy->Lock());
}

}  // namespace
}  // namespace Processor

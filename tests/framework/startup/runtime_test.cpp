#include "framework/startup/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/object/member_ref.h"
#include "runtime/scheduler/scheduler.h"
#include "support/main/test_runtime.h"

namespace Processor {
namespace {

class StartUp : public testing::Test {
  support::WithoutRuntime stopped_;
};

TEST_F(StartUp, ShutDownFreesGarbageAndLeavesNoThread) {
  struct Loop : RefObject {
    MemberRef<Loop> self{this, this};
  };
  WeakRef<Loop> watcher(nullptr);
  {
    const Runtime runtime({.catch_fatal_signals = false});
    watcher = MakeRef<Loop>();
    EXPECT_TRUE(SchedulerIsRunning());
  }
  EXPECT_FALSE(watcher);
  EXPECT_FALSE(SchedulerIsRunning());
}

TEST_F(StartUp, FatalSignalEndsTheProgramWithAFailure) {
  const auto crash = [] {
    const Runtime runtime({});
    std::abort();
  };
  EXPECT_EXIT(crash(), testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace Processor

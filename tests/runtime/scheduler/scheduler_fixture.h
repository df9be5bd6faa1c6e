// A scheduler with no threads but the test's, on a hand-driven clock.
#pragma once

#include <gtest/gtest.h>

#include "platform/memory/manual_clock.h"
#include "runtime/scheduler/scheduler.h"
#include "support/main/test_runtime.h"

class SchedulerFixture : public testing::Test {
 protected:
  using Thread = ThreadScheduler::Thread;

  SchedulerFixture() { SchedulerEnsureInit(); }
  ~SchedulerFixture() override {
    for (Thread* thread : threads_) SchedRelease(*thread);
    SchedulerShutdown();
    EXPECT_FALSE(SchedulerIsRunning()) << "a thread's record was left behind";
  }

  Thread& Spawn(std::function<void()> entry,
                ThreadScheduler::Priority priority = ThreadScheduler::kNormalPriority) {
    return *threads_.emplace_back(&ThreadScheduler::CreateThread(std::move(entry), priority));
  }
  // The thread runs at once, until it blocks, and again whenever it can.
  Thread& SpawnUrgent(std::function<void()> entry) {
    return Spawn(std::move(entry), ThreadScheduler::kHighPriority);
  }
  void JoinAll() {
    for (Thread* thread : threads_) SchedJoin(*thread);
  }

  void Tick(int count = 1) { clock_.Advance(count * platform::kTimerPeriod); }
  // Keeps the processor for as long as it is allowed to, noting `name` for each tick of its work.
  void Work(char name, int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      log_ += name;
      Tick();
    }
  }
  int64_t ElapsedTicks() const { return clock_.elapsed() / platform::kTimerPeriod; }

  support::WithoutRuntime without_runtime_;
  platform::memory::ManualClock clock_;
  std::string log_;
  std::vector<Thread*> threads_;
};

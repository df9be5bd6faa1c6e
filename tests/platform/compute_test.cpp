/*
 * Exercises the pool of compute threads through single futures and through queues that hand
 * results back in order. Latches and atomics shared with the jobs force the overlaps under test,
 * so a pool that ran too few jobs at once would hang some tests rather than fail an expectation.
 */
#include "platform/compute.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/interrupts.h"

namespace platform {
namespace {

TEST(Compute, ResultsComeInTheOrderOfSubmission) {
  OrderedResults<std::unique_ptr<int>> results;
  int expected = 0;
  for (int number = 0; number < 5000; ++number) {
    // A full queue must give up its oldest result before it takes another job.
    if (results.full()) {
      ASSERT_EQ(*results.Take(), expected++);
    }
    results.Submit([value = std::make_unique<int>(number)]() mutable { return std::move(value); });
  }
  while (!results.empty()) ASSERT_EQ(*results.Take(), expected++);
  EXPECT_EQ(expected, 5000);
}

TEST(Compute, JobsRunSideBySide) {
  // No job can return until as many as there are compute threads have started.
  std::latch all_running(ComputeThreadCount());
  OrderedResults<void> jobs;
  while (jobs.size() < ComputeThreadCount()) jobs.Submit([&] { all_running.arrive_and_wait(); });
  while (!jobs.empty()) jobs.Take();
}

TEST(Compute, ThePoolWakesForEveryJobThatComesWhileItFallsAsleep) {
  // Each submitter waits for the pool to run its job, never running it itself, and lets the pool
  // go idle for a varying while before the next one.
  const auto submit = [](int seed) {
    for (int round = 0; round < 1000; ++round) {
      // Declared before the job, so the future is destroyed first if the assertion returns early.
      std::atomic<bool> ran = false;
      auto job = Compute([&] { ran = true; });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!ran && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      ASSERT_TRUE(ran) << "round " << round;
      job.Get();
      // The pause varies from 0 to 96 microseconds: round 40 with seed 3 gives 120 % 97 = 23.
      std::this_thread::sleep_for(std::chrono::microseconds((round * seed) % 97));
    }
  };
  std::vector<std::jthread> submitters;
  for (int seed = 1; seed <= 4; ++seed) submitters.emplace_back(submit, seed);
}

TEST(Compute, PoolThreadsGiveWayToTheThreadThatFeedsThem) {
  const int own = getpriority(PRIO_PROCESS, 0);
  std::mutex mutex;
  std::map<pid_t, int> niceness;  // Of each thread that ran a job.
  std::latch all_running(ComputeThreadCount());
  OrderedResults<void> jobs;
  while (jobs.size() < ComputeThreadCount()) {
    jobs.Submit([&] {
      {
        const std::lock_guard lock(mutex);
        niceness[gettid()] = getpriority(PRIO_PROCESS, 0);
      }
      all_running.arrive_and_wait();
    });
  }
  while (!jobs.empty()) jobs.Take();
  // The submitting thread keeps its own niceness, so any job it ran while waiting must not count.
  niceness.erase(gettid());
  ASSERT_FALSE(niceness.empty());
  // Niceness stops at 19: an own value of 0 gives 10, and 15 gives 19.
  for (const auto& [thread, value] : niceness) EXPECT_EQ(value, std::min(own + 10, 19)) << thread;
}

TEST(Compute, AFailureReachesTheWaiter) {
  auto future = Compute([]() -> int { throw std::bad_alloc(); });
  EXPECT_THROW(future.Get(), std::bad_alloc);
}

TEST(Compute, NoJobOutlivesItsFuture) {
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  OrderedResults<void> jobs;
  for (int count = 0; count < 200; ++count) {
    jobs.Submit([&] {
      ++started;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++finished;
    });
  }
  while (started == 0) std::this_thread::yield();
  jobs.Clear();
  // Read right after Clear(): a job still running would leave this below started, and one begun
  // later would raise started past it.
  const int finished_by_now = finished;
  Compute([] {}).Get();
  EXPECT_EQ(started, finished_by_now);
}

TEST(Compute, InputIsTakenDuringALongWait) {
  std::latch running(1);
  std::latch handled(1);
  InterruptLine line([&] { handled.count_down(); });
  auto job = Compute([&] {
    running.count_down();
    line.Raise();
    handled.wait();
  });
  // The job must already be running elsewhere before Get() waits, because it ends only once the
  // interrupt handler has run during that wait.
  running.wait();
  job.Get();
}

}  // namespace
}  // namespace platform

/*
 * Checks the scheduler mainly through the order in which threads write to one log. Under the
 * fixture the test body is itself a normal-priority thread, time moves by Tick or by waiting, and
 * Work logs a letter before each tick, so the log tells who held the processor. WaitFor and OnPool
 * add real pool threads for the waits on compute jobs. The HostSchedule tests do without the
 * fixture and use real time and child processes.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/compute.h"
#include "platform/interrupts.h"
#include "platform/memory/scoped_machine.h"
#include "platform/process.h"
#include "runtime/scheduler/diagnostics.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/scheduler_fixture.h"
#include "runtime/scheduler/thread.h"
#include "runtime/scheduler/tick_clock.h"

namespace {

using namespace ThreadScheduler;
using Schedule = SchedulerFixture;
using testing::ExitedWithCode;

TEST_F(Schedule, TwoEqualsTakeTurnsAndAThirdWaitsForOneToEnd) {
  Spawn([&] { Work('C', 1); });
  // Spawned after C, yet first to share with A: a new thread goes ahead of its waiting equals. C
  // gets its turn once B has ended.
  Spawn([&] { Work('B', 2); });
  Work('A', 3);
  JoinAll();
  EXPECT_EQ(log_, "ABABAC");
}

TEST_F(Schedule, PriorityDecidesWhoRuns) {
  Thread& low = Spawn([&] { Work('L', 1); }, kLowPriority);
  SpawnUrgent([&] { Work('H', 3); });
  Work('M', 2);
  EXPECT_FALSE(SchedSetPriority(low, kHighPriority + 1));
  log_ += '|';
  // Raising the ready thread above the caller switches inside this call, so 'L' is logged before
  // it returns.
  EXPECT_TRUE(SchedSetPriority(low, kNormalPriority + 1));
  EXPECT_EQ(log_, "HHHMM|L");
}

TEST_F(Schedule, AWokenEqualPreemptsOnceTheCriticalSectionEnds) {
  EventRecord event(EventMode::kAutoReset);
  Spawn([&] {
    EventWait(event);
    Work('W', 2);
  });
  ThreadSleep(0);
  {
    const CriticalSection section;
    // Makes the waiter ready, but neither this nor the two ticks below can switch until the
    // section closes. 'W' then cuts in before 'M'.
    EventSet(event);
    Work('c', 2);
  }
  Work('M', 1);
  EXPECT_EQ(log_, "ccWMW");
}

TEST_F(Schedule, AStarvedThreadGetsADoubleQuantum) {
  Spawn([&] { Work('L', 3); }, kLowPriority);
  Work('M', 70);
  // Checks come every 19 ticks, and the third is the first to find it ready for over 54.
  EXPECT_EQ(log_, std::string(57, 'M') + "LL" + std::string(13, 'M'));
}

TEST_F(Schedule, SleepersWakeByDeadline) {
  // Out of order, so that the log's order comes from the deadlines. Sleeps round up to whole ticks
  // of about 55 ms: 110 ms is just over two and ends at 3. The largest value is a long but finite
  // sleep.
  for (const uint32_t milliseconds : {1000u, 0xFFFFFFFFu, 1u, 110u}) {
    Spawn([=, this] {
      ThreadSleep(milliseconds);
      log_ += std::to_string(ElapsedTicks()) + " ";
    });
  }
  JoinAll();
  EXPECT_EQ(log_, "1 3 19 78168400 ");
}

TEST_F(Schedule, TimeOutsSurviveTheWrapOfTheClock) {
  // Leaves between two and three ticks before the 32-bit clock wraps. The 1 ms deadline falls
  // before the wrap and the 1000 ms one after it, where its smaller number must not make it look
  // earlier.
  Tick((UINT32_MAX - TickClock()) / kUnitsPerTick - 2);
  const int64_t start = ElapsedTicks();
  Spawn([&] { ThreadSleep(1000); });
  ThreadSleep(1);
  EXPECT_EQ(ElapsedTicks() - start, 1);
  JoinAll();
  EXPECT_EQ(ElapsedTicks() - start, 19);
}

TEST_F(Schedule, AWakeUpBeatsATimeOutUntilTheWaiterHasRun) {
  for (const bool set_in_time : {true, false}) {
    EventRecord event(EventMode::kAutoReset);
    bool woken = false;
    Thread& waiter = Spawn([&] { woken = EventTimedWait(event, 100); }, kLowPriority);
    ThreadSleep(0);
    // Outlasts the 100 ms, but the low-priority waiter has not run to notice, so EventSet can
    // still wake it and is used up. If the join comes first, the wait has returned false and the
    // signal stays set.
    Tick(5);
    if (!set_in_time) SchedJoin(waiter);
    EventSet(event);
    SchedJoin(waiter);
    EXPECT_EQ(woken, set_in_time);
    EXPECT_EQ(event.signalled, !set_in_time);
  }
}

TEST_F(Schedule, StopWaitsItsTimeAndThenKills) {
  EventRecord event(EventMode::kAutoReset);
  Mutex mutex;
  Processor::ThreadDJ quick;
  Processor::ThreadDJ stuck;
  quick.Start([&] { Work('Q', 2); });
  quick.Stop(500);
  stuck.Start([&] {
    const MutexGuard guard(mutex);
    EventWait(event);
    log_ += "never";
  });
  stuck.Stop(500);
  EXPECT_EQ(ElapsedTicks(), 2 + 10);

  EventSet(event);
  ThreadSleep(100);
  EXPECT_EQ(log_, "QQ");
  EXPECT_TRUE(event.signalled);
  // Killing unwinds nothing: the guard's destructor did not run in the dead thread, so the mutex
  // stays locked.
  EXPECT_FALSE(MutexTryLock(mutex));
}

TEST_F(Schedule, ShutDownWaitsForThreadsThatCleanUpAfterThemselves) {
  auto captured = std::make_shared<int>();
  Processor::Thread::Create(Processor::Thread::Mode::kDetached)->Start([captured] {
    ThreadSleep(100);
  });
  auto own = Processor::Thread::Create();
  own->Start([&] { own.reset(); });

  // Leaves the scheduler running while the two threads exist; it goes down during the sleep below,
  // after both have ended and freed what they held.
  SchedulerShutdown();
  EXPECT_TRUE(SchedulerIsRunning());
  ThreadSleep(1000);
  EXPECT_FALSE(SchedulerIsRunning());
  EXPECT_EQ(captured.use_count(), 1);
}

TEST_F(Schedule, AnInterruptFromAHostThreadEndsTheIdleWait) {
  EventRecord input(EventMode::kAutoReset);
  platform::InterruptLine line([&] { EventSet(input); });
  // The raise may land before or after the wait begins. The auto-reset event keeps an early
  // signal, so neither order may hang.
  for (int round = 0; round < 200; ++round) {
    const std::jthread device([&] {
      InterruptPoint();
      line.Raise();
    });
    EventWait(input);
  }
}

TEST_F(Schedule, InputWaitsForTheEndOfACriticalSection) {
  platform::InterruptLine line([&] { log_ += 'i'; });
  {
    const CriticalSection section;
    line.Raise();
    Work('c', 2);
  }
  line.Raise();
  InterruptPoint();
  EXPECT_EQ(log_, "ccii");
}

// For a compute job: waits, up to a long while, for another side's `flag`.
bool WaitFor(const std::atomic<bool>& flag) {
  // The limit, on the real clock, turns a deadlock into a false result that the test can report.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Returns once a pool thread has begun the job, so that the waiter cannot run it itself.
template <typename Work>
auto OnPool(Work work) {
  // Shared because the closure captures by value and an atomic cannot be copied.
  auto begun = std::make_shared<std::atomic<bool>>(false);
  auto future = platform::Compute([=] {
    *begun = true;
    return work();
  });
  while (!*begun) std::this_thread::yield();
  return future;
}

TEST_F(Schedule, AnotherThreadRunsWhileOneWaitsForTheCores) {
  using Job = std::function<bool()>;
  const std::map<std::string, std::function<bool(Job)>> waits = {
      {"a future", [](Job job) { return OnPool(job).Get(); }},
      {"ordered results",
       [](Job job) {
         platform::OrderedResults<bool> results;
         std::atomic<bool> begun = false;
         results.Submit([&] {
           begun = true;
           return job();
         });
         while (!begun) std::this_thread::yield();
         return results.Take();
       }},
      {"a step that the job claimed",
       [](Job job) {
         platform::SharedStep step;
         std::atomic<bool> claimed = false;
         auto future = platform::Compute([&] {
           claimed = step.Claim();
           step.Finish(job());
         });
         while (!claimed) std::this_thread::yield();
         return step.Await();
       }},
      {"a job that fails",
       [](Job job) {
         try {
           OnPool([&] {
             if (job()) throw std::runtime_error("failed");
           }).Get();
         } catch (const std::runtime_error&) {
           return true;
         }
         return false;
       }},
  };
  for (const auto& [name, wait] : waits) {
    std::atomic<bool> ran = false;
    Spawn([&] { ran = true; });
    // The job succeeds only after the spawned thread has set `ran`. A wait that kept the processor
    // would starve that thread until WaitFor gave up and returned false.
    EXPECT_TRUE(wait([&] { return WaitFor(ran); })) << name;
    JoinAll();
  }
}

TEST_F(Schedule, AWaiterTakesTheProcessorBackAtTheNextInterruptPointOnceItsJobEnds) {
  std::atomic<bool> spinning = false;
  std::atomic<bool> waiter_back = false;
  bool gave_up = false;
  Spawn([&] {
    spinning = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Nothing ticks the clock here, so no quantum runs out: the processor has to go back because
    // the job ended.
    while (!waiter_back && !gave_up) {
      InterruptPoint();
      gave_up = std::chrono::steady_clock::now() > deadline;
    }
  });
  EXPECT_TRUE(OnPool([&] { return WaitFor(spinning); }).Get());
  waiter_back = true;
  EXPECT_FALSE(gave_up);
  JoinAll();
}

TEST_F(Schedule, AWaitForTheCoresInsideACriticalSectionKeepsTheProcessor) {
  Spawn([&] { log_ += 'o'; });
  {
    const CriticalSection section;
    OnPool([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }).Get();
    platform::SharedStep step;
    std::atomic<bool> claimed = false;
    auto future = platform::Compute([&] {
      claimed = step.Claim();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      step.Finish(true);
    });
    while (!claimed) std::this_thread::yield();
    EXPECT_TRUE(step.Await());
    log_ += 'w';
  }
  JoinAll();
  EXPECT_EQ(log_, "wo");
}

TEST_F(Schedule, AThreadKilledWhileItWaitsForTheCoresStaysDead) {
  std::atomic<bool> release = false;
  std::atomic<bool> ended = false;
  bool returned = false;
  Thread& waiter = Spawn([&] {
    OnPool([&] {
      WaitFor(release);
      ended = true;
    }).Get();
    returned = true;
  });
  ThreadSleep(0);
  // Must come while `release` still holds the job back, so that the job's end arrives for a waiter
  // already dead.
  SchedKill(waiter);
  release = true;
  while (!ended) std::this_thread::yield();
  // The job's end raises the line just after.
  while (!platform::InterruptPending()) std::this_thread::yield();
  ThreadSleep(0);
  EXPECT_FALSE(returned);
}

TEST_F(Schedule, DiagnosticsGoToTheChosenPort) {
  std::ostringstream port;
  const platform::memory::ScopedMachine machine;
  machine->serial_ports[1] = &port;
  // Ports count from 1, so this selects serial_ports[0], not the stream at index 1. The 6 is four
  // letters and a two-character line end.
  DebugToSerial(1, 9600);
  EXPECT_EQ(DebugPuts("lost"), 6);

  DebugToSerial(2, 9600);
  // The unsupported %d and the lone final % are printed as they stand, and \n becomes \r\n, which
  // makes 25 characters.
  EXPECT_EQ(DebugPrintf("%s %u %x %X %d %%\n%", "a", -1, 0, 0xAB), 25);
  EXPECT_EQ(port.str(), "a 4294967295 0 AB %d %\r\n%");
  SpawnUrgent([] { ThreadSleep(1000); });
  DumpThreads();
  DebugToNowhere();
  EXPECT_THAT(port.str(), testing::ContainsRegex("priority: 0\r\n  state: READY_TO_RUN.*"
                                                 "priority: 16\r\n  state: RUNNING.*"
                                                 "priority: 30\r\n  state: SUSPENDED.*delay: 91"));
}

TEST(HostSchedule, SleepingTakesRealTimeAndNoProcessor) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t used = std::clock();
  ThreadSleep(400);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_LT(std::clock() - used, CLOCKS_PER_SEC / 20);
}

TEST(HostSchedule, TheProgramExitsPastParkedThreads) {
  const auto exit_on_a_worker = [] {
    Processor::ThreadDJ sleeper;
    Processor::ThreadDJ quitter;
    // Would last some 49 days, so the exit must not wait for it.
    sleeper.Start([] { ThreadSleep(UINT32_MAX); });
    quitter.Start([] { std::exit(7); });
  };
  EXPECT_EXIT(exit_on_a_worker(), ExitedWithCode(7), "");
}

TEST(HostSchedule, AFatalSignalGivesTheScreenBack) {
  const auto die = [](int number) {
    // Drops any handler set earlier, so the calls below must arrange the ending. ExitedWithCode
    // rejects a process that the signal itself killed.
    std::signal(number, SIG_DFL);
    SchedulerInit();
    platform::SetScreenRestorer([] { std::fputs("restored", stderr); });
    std::raise(number);
  };
  for (const int number : {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT}) {
    EXPECT_EXIT(die(number), ExitedWithCode(255), "restored");
  }
}

}  // namespace

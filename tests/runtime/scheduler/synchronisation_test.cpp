/*
 * Checks the locks, events, semaphore, once-only call and thread-local storage on the fixture's
 * single processor. Urgent threads run inside SpawnUrgent until they block, which puts them in a
 * known order of waiting before the test body acts. The log then shows whom each release let
 * through, and JoinAll lets the remaining threads finish before the objects they use go away.
 */
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/once.h"
#include "runtime/scheduler/reader_writer_lock.h"
#include "runtime/scheduler/scheduler_fixture.h"
#include "runtime/scheduler/semaphore.h"
#include "runtime/scheduler/tls.h"

namespace {

using Synchronisation = SchedulerFixture;

// With constinit no constructor has to run first, so the initialiser below can lock it before
// main.
constinit Mutex static_mutex;
const bool locked_before_main = [] {
  const MutexGuard guard(static_mutex);
  return static_mutex.owner == 1;
}();

TEST_F(Synchronisation, LocksWorkWithoutTheScheduler) {
  EXPECT_TRUE(locked_before_main);
  SchedulerShutdown();
  const MutexGuard guard(static_mutex);
  EventRecord event(EventMode::kAutoReset);
  // Has to precede the wait: with the scheduler shut down, no other thread could set the event.
  EventSet(event);
  EventWait(event);
  EXPECT_FALSE(SchedulerIsRunning());
}

TEST_F(Synchronisation, AMutexPassesOnWithItsOwnersLastHold) {
  Mutex mutex;
  MutexLock(mutex);
  EXPECT_TRUE(MutexTryLock(mutex));
  for (const char name : {'a', 'b'}) {
    SpawnUrgent([&, name] {
      // Not the owner, so this must have no effect, as the failed try on the next line shows.
      MutexUnlock(mutex);
      EXPECT_FALSE(MutexTryLock(mutex));
      const MutexGuard guard(mutex);
      log_ += name;
    });
  }
  // Drops one of two holds, so the waiters stay blocked and '|' comes first. The release guard
  // further down gives up both holds, lets 'a' and 'b' through, and takes both back: the count is
  // 2 again.
  MutexUnlock(mutex);
  log_ += '|';
  MutexLock(mutex);
  { const MutexReleaseGuard released(mutex); }
  EXPECT_EQ(log_, "|ab");
  EXPECT_EQ(mutex.count, 2);
}

TEST_F(Synchronisation, OnceSurvivesASwitchAndAFailure) {
  Once once;
  EXPECT_ANY_THROW(once.Call([] { throw std::runtime_error("first try"); }));
  const auto use = [&](char name) {
    // The switch after the first tick brings in the other thread, which must wait rather than
    // start a second run. It is woken when the call completes and logs 'b' before 'a'.
    once.Call([&] { Work('i', 3); });
    log_ += name;
  };
  Spawn([&] { use('b'); });
  use('a');
  JoinAll();
  EXPECT_EQ(log_, "iiiba");
}

TEST_F(Synchronisation, EventsReleaseOneWaiterOrAll) {
  struct Case {
    EventMode mode;
    void (*signal)(EventRecord&);
    size_t released;
    bool stays_set;
  };
  for (const auto& [mode, signal, released, stays_set] :
       {Case{EventMode::kAutoReset, EventSet, 1, false},
        Case{EventMode::kAutoReset, EventPulse, 1, false},
        Case{EventMode::kManualReset, EventSet, 2, true},
        Case{EventMode::kManualReset, EventPulse, 2, false}}) {
    EventRecord event(mode);
    log_.clear();
    const auto wait = [&] {
      if (EventTimedWait(event, 1000)) log_ += 'w';
    };
    SpawnUrgent(wait);
    SpawnUrgent(wait);
    signal(event);
    JoinAll();
    EXPECT_EQ(log_.size(), released);
    // A zero time-out polls. Asking twice tells a signal that lasts from one that the first
    // successful wait would use up.
    EXPECT_EQ(EventTimedWait(event, 0), stays_set);
    EXPECT_EQ(EventTimedWait(event, 0), stays_set);
  }
}

TEST_F(Synchronisation, ASemaphoreServesInOrderAndATimeOutCostsNoCredit) {
  Processor::SemaphoreDJ semaphore;
  for (const char name : {'a', 'b'}) {
    SpawnUrgent([&, name] {
      semaphore.Wait();
      log_ += name;
    });
  }
  EXPECT_FALSE(semaphore.TryWait());
  semaphore.Post();
  EXPECT_EQ(log_, "a");
  semaphore.Post();
  semaphore.Post();
  EXPECT_EQ(log_, "ab");
  EXPECT_TRUE(semaphore.TryWait());
  EXPECT_FALSE(semaphore.TryWait());
}

TEST_F(Synchronisation, ReadersPassAWaitingWriterAndQueueBehindAnActiveOne) {
  ReaderWriterLock lock;
  const auto read = [&] {
    const SharedGuard guard(lock);
    log_ += 'r';
  };
  lock.LockShared();
  SpawnUrgent([&] {
    const SharedGuard before(lock);
    const ExclusiveGuard upgraded(lock);
    const SharedGuard nested(lock);
    log_ += 'W';
    ThreadSleep(1000);
    log_ += 'w';
  });
  // Gets in at once although a writer is waiting for the test's shared hold to end. The two
  // readers spawned after Unlock find the writer active and queue until its 'w'.
  SpawnUrgent(read);
  lock.Unlock();
  SpawnUrgent(read);
  SpawnUrgent(read);
  JoinAll();
  EXPECT_EQ(log_, "rWwrr");
}

TEST_F(Synchronisation, AWriterIsAloneWhateverTheSwitches) {
  clock_.AdvanceOnEveryReading(platform::kTimerPeriod);
  ReaderWriterLock lock;
  int writers = 0;
  int readers = 0;
  const auto occupy = [&](int& count) {
    ++count;
    ThreadSleep(0);
    EXPECT_TRUE(writers == 0 || (writers == 1 && readers == 0));
    --count;
  };
  for (unsigned seed = 0; seed < 5; ++seed) {
    Spawn([&, seed] {
      std::mt19937 random(seed);
      for (int round = 0; round < 100; ++round) {
        std::optional<SharedGuard> shared;
        if (random() % 3 != 0) {
          shared.emplace(lock);
          occupy(readers);
        }
        if (random() % 2 != 0) continue;
        const ExclusiveGuard exclusive(lock);
        occupy(writers);
      }
    });
  }
  // A deadlock shows as a failed join. The risk is real, as several threads can hold `shared`
  // while they ask for the exclusive lock.
  for (Thread* thread : threads_) EXPECT_TRUE(SchedTimedJoin(*thread, UINT32_MAX));
}

TEST_F(Synchronisation, EachThreadHasItsOwnObjectUntilItEnds) {
  const auto token = std::make_shared<int>();
  const Processor::TlsRef<std::shared_ptr<int>> local(
      [&] { return std::make_unique<std::shared_ptr<int>>(token); });
  auto* own = local.get();
  SpawnUrgent([&] {
    EXPECT_NE(local.get(), own);
    ThreadSleep(100);
  });
  EXPECT_EQ(local.get(), own);
  // The test's pointer, its own copy and the copy of the sleeping thread. The last one goes when
  // that thread ends.
  EXPECT_EQ(token.use_count(), 3);
  JoinAll();
  EXPECT_EQ(token.use_count(), 2);
}

TEST_F(Synchronisation, KeysRunOutAndComeBackEmpty) {
  std::vector<TlsKey> keys;
  while (const auto key = TlsAlloc(nullptr)) keys.push_back(*key);
  // Allows for one key already in use elsewhere.
  ASSERT_GE(keys.size(), kTlsKeyCount - 1);
  EXPECT_TRUE(TlsSet(keys[0], this));
  EXPECT_TRUE(TlsFree(keys[0]));
  EXPECT_FALSE(TlsSet(keys[0], this));
  EXPECT_EQ(TlsAlloc(nullptr), keys[0]);
  EXPECT_EQ(TlsGet(keys[0]), nullptr);
  for (const TlsKey key : keys) EXPECT_TRUE(TlsFree(key));
}

}  // namespace

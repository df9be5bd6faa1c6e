#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "gui/application/application.h"
#include "gui/graphics/event_queue.h"
#include "gui/toolkit/window.h"
#include "runtime/base/error.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/thread.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

using support::CorvaneOptions;

class CorvaneUi : public support::TestUi {
 public:
  CorvaneUi() : TestUi(CorvaneOptions()) {}
  UiCorvaneApp& corvane() { return *UiCorvaneApp::of(app()); }
};

// Notes each param that it deletes, by its tag.
struct Tagged : UiCorvaneApp::choreParam {
  Tagged(int tag, std::vector<int>& deleted) : tag(tag), deleted(deleted) {}
  ~Tagged() override { deleted.push_back(tag); }
  int tag;
  std::vector<int>& deleted;
};

// Takes the calls after refusing `refusals` of them, and notes the tags it took.
class Receiver : public UiObject {
 public:
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHORE) return 0;
    if (refusals > 0) {
      --refusals;
      return 0;
    }
    taken.push_back(
        static_cast<Tagged*>(static_cast<UiCorvaneApp::choreParam*>(message.data))->tag);
    return 1;
  }
  int refusals = 0;
  std::vector<int> taken;
};

// A window that takes calls the same way.
class ReceivingWindow : public UiWindow {
 public:
  explicit ReceivingWindow(UiComposite* parent) : UiWindow(parent) {}
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHORE) return UiWindow::onDefault(message);
    taken->push_back(
        static_cast<Tagged*>(static_cast<UiCorvaneApp::choreParam*>(message.data))->tag);
    return 1;
  }
  std::vector<int>* taken = nullptr;
};

struct QueueFixture {
  CorvaneUi& ui;
  Receiver a;
  Receiver b;
  std::vector<int> deleted;
  std::vector<int> taken_by_window;
  ReceivingWindow* window = nullptr;
  int tags = 0;

  UiCorvaneApp& app() { return ui.corvane(); }
  int queue(UiObject* target, UiMessageId id, bool replace = false) {
    const int tag = ++tags;
    app().executeAsync(target, id, new Tagged(tag, deleted), nullptr, replace);
    return tag;
  }
};

struct QueueCase {
  const char* name;
  std::function<void(QueueFixture&)> run;
  // Of a, then b, then the window.
  std::vector<int> a;
  std::vector<int> b;
  std::vector<int> window;
};

class CallQueue : public testing::TestWithParam<QueueCase> {};

TEST_P(CallQueue, DeliversInOrderAndDeletesEachParamOnce) {
  CorvaneUi ui;
  QueueFixture fixture{ui};
  fixture.window = new ReceivingWindow(ui.shell());
  fixture.window->taken = &fixture.taken_by_window;
  ui.Show();
  GetParam().run(fixture);
  ui.RunToIdle();
  EXPECT_EQ(fixture.a.taken, GetParam().a);
  EXPECT_EQ(fixture.b.taken, GetParam().b);
  EXPECT_EQ(fixture.taken_by_window, GetParam().window);
  std::vector<int> all(fixture.tags);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_THAT(fixture.deleted, UnorderedElementsAreArray(all));
  ui.corvane().cancelAsync(&fixture.a, 0);
  ui.corvane().cancelAsync(&fixture.b, 0);
}

const QueueCase kQueueCases[] = {
    {"InQueueOrder",
     [](QueueFixture& f) {
       f.queue(&f.a, 1);
       f.queue(&f.b, 1);
       f.queue(&f.a, 2);
     },
     {1, 3},
     {2},
     {}},
    {"NewestReplacesSameTargetAndId",
     [](QueueFixture& f) {
       f.queue(&f.a, 1);
       f.queue(&f.a, 2);
       f.queue(&f.b, 1);
       f.queue(&f.a, 1, /*replace=*/true);
     },
     {2, 4},
     {3},
     {}},
    {"ReplaceWithIdZeroDropsAllOfTheTarget",
     [](QueueFixture& f) {
       f.queue(&f.a, 1);
       f.queue(&f.a, 2);
       f.queue(&f.a, 0, /*replace=*/true);
     },
     {3},
     {},
     {}},
    {"CancelById",
     [](QueueFixture& f) {
       f.queue(&f.a, 1);
       f.queue(&f.a, 2);
       f.queue(&f.b, 1);
       f.app().cancelAsync(&f.a, 1);
     },
     {2},
     {3},
     {}},
    {"CancelWithIdZeroLeavesOthersInOrder",
     [](QueueFixture& f) {
       f.queue(&f.b, 1);
       f.queue(&f.a, 1);
       f.queue(&f.a, 2);
       f.queue(&f.b, 2);
       f.app().cancelAsync(&f.a, 0);
     },
     {},
     {1, 4},
     {}},
    {"WindowDestroyedBeforeDelivery",
     [](QueueFixture& f) {
       f.queue(f.window, 5);
       f.queue(&f.a, 1);
       delete f.window;
     },
     {2},
     {},
     {}},
    {"RefusedCallComesAgainBehindTheOthers",
     [](QueueFixture& f) {
       f.a.refusals = 2;
       f.queue(&f.a, 1);
       f.queue(&f.b, 1);
       f.queue(&f.b, 2);
     },
     {1},
     {2, 3},
     {}},
    {"HeldCallsFollowThoseQueuedDuringTheSuspension",
     [](QueueFixture& f) {
       f.queue(&f.a, 1);
       f.app().suspendEvents();
       f.queue(&f.a, 2);
       f.ui.RunToIdle();
       f.queue(&f.a, 3);
       f.app().resumeEvents();
     },
     {2, 3, 1},
     {},
     {}},
    {"HeldCallOfADestroyedWindowIsDropped",
     [](QueueFixture& f) {
       f.queue(f.window, 5);
       f.app().suspendEvents();
       delete f.window;
       f.app().resumeEvents();
     },
     {},
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CallQueue, testing::ValuesIn(kQueueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CallQueue, CallsFromAnotherThreadArriveOnTheGuiThread) {
  CorvaneUi ui;
  ThreadId delivered_on = 0;
  Processor::ThreadDJ thread;
  thread.Start([&] {
    ui.corvane().postChore([&] {
      delivered_on = CurrentThreadId();
      return intptr_t{1};
    });
  });
  thread.Join();
  ui.RunToIdle();
  EXPECT_EQ(delivered_on, CurrentThreadId());
}

TEST(CallQueue, AWorkerGetsTheDisplayLockWhileARefusedCallGoesRound) {
  CorvaneUi ui;
  Receiver stubborn;
  stubborn.refusals = INT32_MAX;
  ui.corvane().executeAsync(&stubborn, 1);
  bool locked = false;
  Processor::ThreadDJ thread;
  thread.Start([&] {
    ui.corvane().callLocked([&] {
      locked = true;
      return intptr_t{0};
    });
  });
  for (int turn = 0; turn < 10000 && !locked; ++turn) ui.app()->runOneEvent();
  EXPECT_TRUE(locked);
  // So that a failure ends rather than hangs.
  ui.corvane().unlockDisplay(false);
  ui.corvane().lockDisplay();
  thread.Join();
  ui.corvane().cancelAsync(&stubborn, 0);
  ui.RunToIdle();
}

// A worker that holds a volume's lock asks the user under the display lock while the GUI thread,
// in a handler, waits for that very lock: the GUI thread gives up the display for its wait, so the
// question is shown; once it has the volume it holds the display again.
TEST(CallLocked, AWorkerHoldingAVolumeAsksWhileTheGuiThreadWaitsForTheVolume) {
  CorvaneUi ui;
  AskingMutex volume;
  Processor::EventDJ holding(EventMode::kManualReset);
  Processor::EventDJ done(EventMode::kManualReset);
  bool asked = false;
  Processor::ThreadDJ watchdog;
  watchdog.Start([&done] {
    if (!done.Wait(60000)) {
      std::fprintf(stderr, "The GUI thread waits for the volume with the display held.\n");
      std::abort();
    }
  });
  Processor::ThreadDJ worker;
  worker.Start([&] {
    const MutexGuard held(volume);
    holding.Set();
    ui.corvane().callLocked([&] {
      asked = true;
      return intptr_t{0};
    });
  });
  ASSERT_TRUE(holding.Wait(60000));
  bool display_kept = true;
  {
    const MutexGuard waited(volume);
    Processor::ThreadDJ looker;
    looker.Start([&display_kept] {
      display_kept = !grTryLockDisplay();
      if (!display_kept) grUnlockDisplay();
    });
    looker.Join();
  }
  done.Set();
  worker.Join();
  watchdog.Join();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(display_kept);
}

// The GUI thread waits for a volume, and so does a worker that holds the display for a question.
// Once the volume's holder lets it go, the GUI thread, woken first, must not keep the volume while
// it waits for the display, which that worker gives back only once it has had the volume.
TEST(CallLocked, TheGuiThreadNeverWaitsForTheDisplayWhileItHoldsTheVolume) {
  CorvaneUi ui;
  AskingMutex volume;
  const auto waiters = [&volume] {
    int count = 0;
    volume.waiters.ForEach([&count](const auto&) { ++count; });
    return count;
  };
  Processor::EventDJ done(EventMode::kManualReset);
  Processor::ThreadDJ watchdog;
  watchdog.Start([&done] {
    if (!done.Wait(60000)) {
      std::fprintf(stderr, "The GUI thread holds the volume while it waits for the display.\n");
      std::abort();
    }
  });
  Processor::EventDJ holding(EventMode::kManualReset);
  Processor::ThreadDJ holder;
  holder.Start([&] {
    const MutexGuard held(volume);
    holding.Set();
    while (waiters() < 2) ThreadSleep(1);
  });
  ASSERT_TRUE(holding.Wait(60000));
  bool asked = false;
  Processor::ThreadDJ asker;
  asker.Start([&] {
    while (waiters() < 1) ThreadSleep(1);
    ui.corvane().callLocked([&] {
      const MutexGuard used(volume);
      asked = true;
      return intptr_t{0};
    });
  });
  { const MutexGuard waited(volume); }
  asker.Join();
  holder.Join();
  done.Set();
  watchdog.Join();
  EXPECT_TRUE(asked);
}

// A worker asks under the display lock and waits in its loop for input, while the GUI thread waits
// for input too and then for the display. Input is signalled one event at a time: each signal must
// reach the worker, which alone can take the input, also when the GUI thread waits on it first.
TEST(CallLocked, EachSignalOfInputReachesTheWorkerThatHoldsTheDisplay) {
  CorvaneUi ui;
  constexpr int kSignals = 4;
  Processor::EventDJ done(EventMode::kManualReset);
  Processor::ThreadDJ watchdog;
  watchdog.Start([&done] {
    if (!done.Wait(60000)) {
      std::fprintf(stderr,
                   "A signal of input went to the GUI thread, which waits for the display.\n");
      std::abort();
    }
  });
  bool asking = true;
  Processor::ThreadDJ worker;
  worker.Start([&] {
    ui.corvane().callLocked([&] {
      GrInputEvent event;
      // The first is the wake-up with which the call took the display from the GUI thread.
      for (int signal = 0; signal <= kSignals; ++signal) grWaitEvent(event, std::nullopt);
      asking = false;
      return intptr_t{0};
    });
  });
  Processor::ThreadDJ input;
  input.Start([] {
    for (int signal = 0; signal < kSignals; ++signal) {
      ThreadSleep(50);
      grWakeUp();
    }
  });
  // As the GUI thread's loop waits while nothing is due.
  for (GrInputEvent event; asking;) grWaitEvent(event, std::nullopt);
  input.Join();
  worker.Join();
  done.Set();
  watchdog.Join();
}

// ---- Calls on workers.

TEST(RunOnWorker, GivesTheResultAndKeepsTheLoopGoing) {
  CorvaneUi ui;
  int turns = 0;
  Processor::EventDJ go(EventMode::kManualReset);
  const intptr_t result = ui.corvane().runOnWorker([&] {
    // The GUI thread serves this while the worker waits.
    ui.corvane().postChore([&] {
      ++turns;
      go.Set();
      return intptr_t{1};
    });
    go.Wait();
    return intptr_t{42};
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(turns, 1);
  EXPECT_NE(ui.corvane().busyCount(), 1);
}

TEST(RunOnWorker, CarriesBackWhateverTheCallThrows) {
  CorvaneUi ui;
  try {
    ui.corvane().runOnWorker([]() -> intptr_t { throw Common::Error(0x70001, "broken"); });
    ADD_FAILURE() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x70001u);
  }
  EXPECT_THROW(ui.corvane().runOnWorker([]() -> intptr_t { throw std::runtime_error("other"); }),
               std::runtime_error);
  // The worker went back to the pool and serves again.
  EXPECT_EQ(ui.corvane().runOnWorker([] { return intptr_t{7}; }), 7);
}

TEST(RunOnWorker, NestedCallsFinishBeforeTheOuterOne) {
  CorvaneUi ui;
  std::vector<int> order;
  ui.corvane().runOnWorker([&] {
    ui.corvane().postChore([&] {
      order.push_back(ui.corvane().runOnWorker([] { return intptr_t{1}; }));
      return intptr_t{1};
    });
    // Waits for the chore, which runs the inner call on a second worker.
    while (order.empty()) ThreadSleep(1);
    order.push_back(2);
    return intptr_t{0};
  });
  EXPECT_THAT(order, ElementsAre(1, 2));
}

TEST(RunOnWorker, IsRefusedInsideALockedCall) {
  CorvaneUi ui;
  EXPECT_THROW(
      ui.corvane().callLocked([&] { return ui.corvane().runOnWorker([] { return intptr_t{0}; }); }),
      Common::Error);
}

}  // namespace

#include "runtime/scheduler/scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "runtime/scheduler/diagnostics.h"
#include "runtime/scheduler/thread_record.h"

namespace ThreadScheduler {
namespace {

constexpr ClockUnits kStarvationCheckInterval = 90;
constexpr ClockUnits kStarvedAfter = 272;
constexpr ClockUnits kRescueQuantum = 8;

// Every thread but the main and the idle one.
struct ThreadWithStack : Thread {
  std::function<void()> entry;
};

// All of the state is constant-initialised and has no destructor, so that locks work in static
// initialisers and destructors. Only the holder of the processor touches it.
constinit platform::ThreadContext main_context;
constinit Thread main_thread{.id = 1,
                             .state = ThreadState::kRunning,
                             .base_priority = kNormalPriority,
                             .context = &main_context};
constinit Thread idle_thread{.id = 2};
constinit ThreadId last_thread_id = 2;

constinit Thread* current = &main_thread;
constinit ThreadQueue all_threads;
constinit ThreadQueue run_queue;   // Most urgent first.
constinit ThreadQueue timer_list;  // Earliest deadline first.
constinit WaitList yielded_waits;  // For the work of host threads, such as compute jobs.
constinit unsigned created_threads = 0;

constinit ClockUnits now = 0;  // One reading serves a whole critical section.
constinit ClockUnits last_starvation_check = 0;
constinit bool starvation_check_armed = false;

constinit bool running = false;
constinit bool shutdown_requested = false;
constinit unsigned critical_depth = 0;
constinit bool in_interrupt_handler = false;
// True in compute jobs and on the host threads of devices. Its initial value is not zero on
// purpose: a program whose thread-local data are all zero-filled can be linked with the area
// that is made read-only after relocation beginning on a page that is not mapped, and then the
// loader refuses to start it.
constinit thread_local bool is_foreign_thread = true;

bool DelayHasPassed(const Thread& thread) { return now - thread.state_set_at >= thread.delay; }

// A newcomer goes ahead of its equals.
void Enqueue(Thread& thread) {
  run_queue.InsertBeforeFirst(
      thread.queue_link, [&](const Thread& other) { return other.priority <= thread.priority; });
}

void WakeThread(Thread& thread) {
  thread.wait_link.Unlink();
  // Queued before it is boosted: the boost lets it preempt, but not overtake.
  Enqueue(thread);
  thread.state = ThreadState::kReadyToRun;
  thread.priority = std::min(thread.base_priority + 1, kRescuePriority);
  thread.woken = true;
}

void CheckTimeouts() {
  while (!timer_list.empty() && DelayHasPassed(*timer_list.front())) {
    Thread& thread = *timer_list.front();
    Enqueue(thread);
    thread.state = ThreadState::kTimeout;
  }
}

void TakeInterrupts() {
  in_interrupt_handler = true;
  platform::RunInterruptHandlers();
  in_interrupt_handler = false;
  CheckTimeouts();
}

void RescueStarvedThread() {
  if (!starvation_check_armed || now - last_starvation_check <= kStarvationCheckInterval) return;
  last_starvation_check = now;
  Thread* starved = run_queue.Find([](const Thread& thread) {
    return now - thread.state_set_at > kStarvedAfter && thread.base_priority != kIdlePriority;
  });
  if (starved == nullptr) return;
  starved->priority = kRescuePriority;
  starved->next_quantum = kRescueQuantum;
  Enqueue(*starved);
  starvation_check_armed = false;
}

bool MustYieldTo(const Thread& next) {
  if (current->state != ThreadState::kRunning || current == &idle_thread) return true;
  if (current->priority != next.priority) return current->priority < next.priority;
  return DelayHasPassed(*current);
}

void SwitchIn(Thread& thread) {
  if (thread.state == ThreadState::kTimeout) {
    thread.wait_link.Unlink();
    thread.woken = false;
  }
  thread.queue_link.Unlink();
  thread.state = ThreadState::kRunning;
  // A rescued thread stays urgent for its quantum, or it would lose the processor again at once.
  if (thread.next_quantum != kRescueQuantum) thread.priority = thread.base_priority;
  thread.state_set_at = now;
  thread.delay = std::exchange(thread.next_quantum, kQuantum);
  current = &thread;
  starvation_check_armed = true;
}

std::unique_ptr<ThreadWithStack> Unregister(Thread& thread) {
  thread.thread_link.Unlink();
  --created_threads;
  return std::unique_ptr<ThreadWithStack>(static_cast<ThreadWithStack*>(&thread));
}

// Makes the thread that should run the current one, in the records only.
void ChooseThread() {
  if (current->state != ThreadState::kRunning || DelayHasPassed(*current)) {
    current->priority = current->base_priority;
  }
  RescueStarvedThread();
  if (run_queue.empty() || !MustYieldTo(*run_queue.front())) return;
  Thread& previous = *current;
  SwitchIn(*run_queue.front());
  if (previous.state == ThreadState::kRunning) {
    previous.state = ThreadState::kReadyToRun;
    Enqueue(previous);
  } else if (previous.state == ThreadState::kTerminated && previous.detached) {
    Unregister(previous);
  }
}

std::optional<std::chrono::nanoseconds> NextDeadline() {
  const Thread* first = timer_list.front();
  if (first == nullptr) return std::nullopt;
  return UptimeAt(first->state_set_at + first->delay);
}

void IdleLoop() {
  while (current == &idle_thread) {
    if (run_queue.empty()) platform::IdleUntil(NextDeadline());
    now = TickClock();
    TakeInterrupts();
    ChooseThread();
  }
}

// Returns where the processor goes next, once somebody has a use for it.
platform::ThreadContext& NextContext() {
  ChooseThread();
  IdleLoop();
  return *current->context;
}

void Reschedule() {
  platform::ThreadContext& own = *current->context;
  platform::ThreadContext& next = NextContext();
  if (&next == &own) return;
  const unsigned own_depth = critical_depth;
  own.SwitchTo(next);
  critical_depth = own_depth;
}

void StopIfRequested() {
  if (!shutdown_requested || created_threads != 0) return;
  shutdown_requested = false;
  running = false;
  idle_thread.queue_link.Unlink();
  idle_thread.thread_link.Unlink();
  main_thread.thread_link.Unlink();
}

void EnterCritical() {
  if (critical_depth++ == 0) now = TickClock();
}

void LeaveCritical() {
  if (critical_depth == 1 && running) {
    TakeInterrupts();
    Reschedule();
    StopIfRequested();
  }
  --critical_depth;
}

void Suspend() {
  if (in_interrupt_handler) AssertFailed("an interrupt handler never blocks");
  SchedulerEnsureInit();
  current->state = ThreadState::kSuspended;
  Reschedule();
}

void SuspendFor(uint32_t milliseconds) {
  SchedulerEnsureInit();
  CheckTimeouts();
  current->state_set_at = now;
  current->delay = ToClockUnits(milliseconds);
  const ClockUnits deadline = now + current->delay;
  timer_list.InsertBeforeFirst(current->queue_link, [&](const Thread& other) {
    return deadline - other.state_set_at <= other.delay;
  });
  Suspend();
}

void Terminate(Thread& thread) {
  if (&thread == &main_thread) platform::EndProgram(EXIT_SUCCESS);
  WakeAll(thread.joiners);
  thread.state = ThreadState::kTerminated;
  thread.woken = false;
  thread.wait_link.Unlink();
  thread.queue_link.Unlink();
}

platform::ThreadContext& ThreadEntry(void* record) noexcept {
  auto& thread = *static_cast<ThreadWithStack*>(record);
  is_foreign_thread = false;
  {
    // What the entry has captured is destroyed here, while the thread can still run.
    const auto entry = std::exchange(thread.entry, nullptr);
    critical_depth = 1;  // It was switched to inside somebody's critical section.
    LeaveCritical();
    entry();
  }
  RunTlsDestructors();
  EnterCritical();
  Terminate(thread);
  return NextContext();
}

// The handler of the line that ends yielded waits.
void WakeEndedYieldedWaits() {
  const auto ended = [](const Thread& thread) {
    return thread.yielded_word->load() != thread.yielded_value;
  };
  while (Thread* thread = yielded_waits.Find(ended)) WakeThread(*thread);
}

bool YieldWhileAwaited(std::atomic<uint32_t>& word, uint32_t awaited, uint32_t yielded) {
  if (is_foreign_thread || !running || critical_depth != 0) return false;
  // As cheap as an interrupt point when nothing has changed and nobody else is ready.
  if (run_queue.front() == &idle_thread && TickClock() == now && !platform::InterruptPending()) {
    return false;
  }
  const CriticalSection section;
  TakeInterrupts();
  if (run_queue.front() == &idle_thread) return false;
  // The work cannot end unseen from here on: its end raises the line, whose handler runs only
  // where this thread, which holds the processor, takes interrupts, and by then it is listed.
  uint32_t seen = awaited;
  if (!word.compare_exchange_strong(seen, yielded) && seen != yielded) return true;
  current->yielded_word = &word;
  current->yielded_value = yielded;
  yielded_waits.PushBack(current->wait_link);
  Suspend();
  return true;
}

void Start() {
  running = true;
  is_foreign_thread = false;
  starvation_check_armed = true;
  now = last_starvation_check = main_thread.state_set_at = TickClock();
  main_thread.created = idle_thread.created = platform::UnixTime();
  all_threads.PushBack(idle_thread.thread_link);
  all_threads.PushBack(main_thread.thread_link);
  Enqueue(idle_thread);
  platform::SetInterruptPointHook(&InterruptPoint);
  // Made once, on the first start, and kept: a pool thread may raise it at any time.
  static auto* const end_of_yielded_waits = new platform::InterruptLine(&WakeEndedYieldedWaits);
  platform::SetYieldingWaitHook(&YieldWhileAwaited, end_of_yielded_waits);
}

}  // namespace

CriticalSection::CriticalSection() { EnterCritical(); }

CriticalSection::~CriticalSection() { LeaveCritical(); }

void WaitOnList(WaitList& list) {
  list.PushBack(current->wait_link);
  Suspend();
}

bool TimedWaitOnList(WaitList& list, uint32_t milliseconds) {
  list.PushBack(current->wait_link);
  SuspendFor(milliseconds);
  return current->woken;
}

bool WakeOne(WaitList& list) {
  if (list.empty()) return false;
  WakeThread(*list.front());
  return true;
}

void WakeAll(WaitList& list) {
  while (!list.empty()) WakeThread(*list.front());
}

Thread& CurrentThread() { return *current; }

Thread& CreateThread(std::function<void()> entry, Priority priority) {
  auto record = std::make_unique<ThreadWithStack>();
  record->entry = std::move(entry);

  const CriticalSection section;
  SchedulerEnsureInit();
  record->context = &platform::ThreadContext::Start(&ThreadEntry, record.get());
  Thread& thread = *record.release();
  thread.id = ++last_thread_id;
  thread.priority = thread.base_priority = std::max(priority, kLowPriority);
  thread.state_set_at = now;
  thread.created = platform::UnixTime();
  all_threads.PushBack(thread.thread_link);
  ++created_threads;
  Enqueue(thread);
  return thread;
}

void SchedJoin(Thread& thread) {
  const CriticalSection section;
  if (thread.state != ThreadState::kTerminated) WaitOnList(thread.joiners);
}

bool SchedTimedJoin(Thread& thread, uint32_t milliseconds) {
  const CriticalSection section;
  return thread.state == ThreadState::kTerminated || TimedWaitOnList(thread.joiners, milliseconds);
}

void SchedKill(Thread& thread) {
  if (thread.detached) return SchedRelease(thread);
  const CriticalSection section;
  Terminate(thread);
}

void SchedRelease(Thread& thread) {
  std::unique_ptr<ThreadWithStack> record;  // Destroyed outside the section: it may run any code.
  const CriticalSection section;
  Terminate(thread);
  if (&thread == current) {
    thread.detached = true;
  } else {
    record = Unregister(thread);
  }
}

void SchedDetach(Thread& thread) {
  if (thread.state == ThreadState::kTerminated) return SchedRelease(thread);
  thread.detached = true;
}

bool SchedSetPriority(Thread& thread, Priority priority) {
  if (priority > kHighPriority) return false;
  const CriticalSection section;
  thread.priority = thread.base_priority = priority;
  if (thread.queue_link.queue == &run_queue) Enqueue(thread);
  return true;
}

const ThreadQueue& AllThreads() { return all_threads; }
const Thread& MainThread() { return main_thread; }
const Thread& IdleThread() { return idle_thread; }

}  // namespace ThreadScheduler

using namespace ThreadScheduler;

void SchedulerEnsureInit() {
  if (!running) Start();
}

void SchedulerInit() {
  shutdown_requested = false;
  SchedulerEnsureInit();
  platform::InstallSignalHandlers();
}

void SchedulerShutdown() {
  const CriticalSection section;
  shutdown_requested = running;
}

bool SchedulerIsRunning() { return running; }

ThreadId CurrentThreadId() { return current->id; }

void InterruptPoint() {
  if (is_foreign_thread || !running || critical_depth != 0) return;
  if (TickClock() == now && !platform::InterruptPending()) return;
  const CriticalSection take_interrupts;
}

void ThreadSleep(uint32_t milliseconds) {
  const CriticalSection section;
  SuspendFor(milliseconds);
}

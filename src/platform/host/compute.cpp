#include "platform/compute.h"

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/host/futex.h"
#include "platform/interrupts.h"

namespace platform {
namespace {

// More cores than this outrun any medium, and would only hold more buffers.
constexpr int kMaxThreads = 16;
// How much less than the rest of the program a pool thread weighs with the host. The thread that
// feeds the pool and writes out its results in order would otherwise get no more of a busy
// machine's processors than any one of the pool's threads, and the pool would soon wait for it.
// Where the host shares processors between sessions or control groups first, as Linux does by
// default, the program as a whole loses nothing by it.
constexpr int kPoolNiceness = 10;

}  // namespace

// Adding a job never waits for a pool thread: a pool thread at its lower weight may not run for a
// while, and the system thread that feeds the pool must not wait with it. Jobs are pushed onto a
// stack that the pool threads take over whole, and a sleeping pool thread is woken by a futex,
// which returns at once.
class Pool {
 public:
  Pool() {
    try {
      for (; threads_ < ComputeThreadCount(); ++threads_) std::thread(&Pool::Serve, this).detach();
    } catch (const std::system_error&) {
      // Fewer threads will do, even none: a waiter runs a job that nobody has taken.
    }
  }

  void Add(std::shared_ptr<ComputeJob> job) {
    if (threads_ == 0) return;
    ComputeJob* const added = job.get();
    added->queued_ = std::move(job);
    added->next_queued_ = added_.load();
    while (!added_.compare_exchange_weak(added->next_queued_, added)) {
    }
    // A thread that counted itself a sleeper after this load sees the job before it sleeps.
    if (sleepers_.load() == 0) return;
    wake_ups_.fetch_add(1);
    host::FutexWake(wake_ups_, 1);
  }

 private:
  [[noreturn]] void Serve() {
    // On Linux the niceness of the calling thread alone; a refusal leaves it as it is.
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) setpriority(PRIO_PROCESS, 0, niceness + kPoolNiceness);
    while (true) Next()->RunIfUnclaimed();
  }

  std::shared_ptr<ComputeJob> Next() {
    while (true) {
      if (auto job = Take()) return job;
      const uint32_t wake_ups = wake_ups_.load();
      sleepers_.fetch_add(1);
      auto job = Take();
      if (!job) host::FutexWait(wake_ups_, wake_ups);
      sleepers_.fetch_sub(1);
      if (job) return job;
    }
  }

  // The oldest job, if any. Only the pool threads take, one at a time.
  std::shared_ptr<ComputeJob> Take() {
    const std::lock_guard lock(taking_);
    if (oldest_ == nullptr) {
      // The stack holds the newest first: turn it over.
      for (ComputeJob* job = added_.exchange(nullptr); job != nullptr;) {
        ComputeJob* const next = std::exchange(job->next_queued_, oldest_);
        oldest_ = std::exchange(job, next);
      }
      if (oldest_ == nullptr) return nullptr;
    }
    ComputeJob* const job = std::exchange(oldest_, oldest_->next_queued_);
    job->next_queued_ = nullptr;
    return std::move(job->queued_);
  }

  unsigned threads_ = 0;
  std::atomic<ComputeJob*> added_ = nullptr;  // Newest first.
  std::atomic<uint32_t> sleepers_ = 0;
  std::atomic<uint32_t> wake_ups_ = 0;
  std::mutex taking_;
  ComputeJob* oldest_ = nullptr;  // Taken over from `added_`, oldest first.
};

namespace {

unsigned CountCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) != 0) return kMaxThreads;
  return std::clamp(CPU_COUNT(&cores), 1, kMaxThreads);
}

}  // namespace

unsigned ComputeThreadCount() {
  static const unsigned count = CountCores();
  return count;
}

void ComputeJob::Submit(std::shared_ptr<ComputeJob> job) {
  static auto* pool = new Pool;  // Its threads sleep on it until the process ends.
  pool->Add(std::move(job));
}

bool ComputeJob::RunIfUnclaimed() {
  if (!Claim(kRunning)) return false;
  try {
    Run();
  } catch (...) {
    failure_ = std::current_exception();
  }
  const uint32_t waiter = state_.exchange(kDone);
  if (waiter == kAwaited) host::FutexWake(state_);
  if (waiter == kYielded) EndYieldedWaits();
  return true;
}

void ComputeJob::Wait() {
  RunIfUnclaimed();
  while (MarkAwaited()) {
    if (!YieldWhileAwaited(state_, kAwaited, kYielded)) {
      host::FutexWait(state_, kAwaited, kTimerPeriod);
    }
  }
  if (failure_) std::rethrow_exception(failure_);
}

void ComputeJob::Abandon() {
  if (Claim(kDone)) return;
  // No thread switch here: whoever lets a future go may be in the middle of anything.
  while (MarkAwaited()) host::FutexWait(state_, kAwaited, kTimerPeriod);
}

bool SharedStep::Claim() {
  uint32_t expected = kOpen;
  return state_.compare_exchange_strong(expected, kClaimed);
}

void SharedStep::Finish(bool succeeded) {
  const uint32_t waiter = state_.exchange(succeeded ? kSucceeded : kFailed);
  if (waiter == kAwaited) host::FutexWake(state_);
  if (waiter == kYielded) EndYieldedWaits();
}

bool SharedStep::Await() {
  while (true) {
    uint32_t seen = kClaimed;
    state_.compare_exchange_strong(seen, kAwaited);
    if (seen == kSucceeded || seen == kFailed) return seen == kSucceeded;
    if (!YieldWhileAwaited(state_, kAwaited, kYielded)) {
      host::FutexWait(state_, kAwaited, kTimerPeriod);
    }
  }
}

bool ComputeJob::Claim(uint32_t new_state) {
  uint32_t expected = kQueued;
  return state_.compare_exchange_strong(expected, new_state);
}

bool ComputeJob::MarkAwaited() {
  uint32_t seen = kRunning;
  state_.compare_exchange_strong(seen, kAwaited);
  return seen != kDone;
}

}  // namespace platform

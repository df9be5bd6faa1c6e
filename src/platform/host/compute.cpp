#include "platform/compute.h"

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
    }
    has_jobs_.notify_one();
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
    std::unique_lock lock(mutex_);
    has_jobs_.wait(lock, [this] { return !queue_.empty(); });
    auto job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }

  unsigned threads_ = 0;
  std::mutex mutex_;
  std::condition_variable has_jobs_;
  std::deque<std::shared_ptr<ComputeJob>> queue_;
};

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
  if (state_.exchange(kDone) == kAwaited) host::FutexWake(state_);
  return true;
}

void ComputeJob::Wait() {
  RunIfUnclaimed();
  do {
    SleepWhileRunning();
    InterruptPoint();
  } while (!IsDone());
  if (failure_) std::rethrow_exception(failure_);
}

void ComputeJob::Abandon() {
  if (Claim(kDone)) return;
  while (!IsDone()) SleepWhileRunning();
}

bool SharedStep::Claim() {
  uint32_t expected = kOpen;
  return state_.compare_exchange_strong(expected, kClaimed);
}

void SharedStep::Finish(bool succeeded) {
  if (state_.exchange(succeeded ? kSucceeded : kFailed) == kAwaited) host::FutexWake(state_);
}

bool SharedStep::Await() {
  while (true) {
    uint32_t seen = kClaimed;
    state_.compare_exchange_strong(seen, kAwaited);
    if (seen == kSucceeded || seen == kFailed) return seen == kSucceeded;
    host::FutexWait(state_, kAwaited, kTimerPeriod);
    InterruptPoint();
  }
}

bool ComputeJob::Claim(uint32_t new_state) {
  uint32_t expected = kQueued;
  return state_.compare_exchange_strong(expected, new_state);
}

void ComputeJob::SleepWhileRunning() {
  uint32_t seen = kRunning;
  state_.compare_exchange_strong(seen, kAwaited);
  if (seen != kDone) host::FutexWait(state_, kAwaited, kTimerPeriod);
}

}  // namespace platform

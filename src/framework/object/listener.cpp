#include "framework/object/listener.h"

#include <deque>
#include <exception>

#include "framework/object/framework_error.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/semaphore.h"
#include "runtime/scheduler/thread.h"

namespace Processor {

class Listener::Queue {
 public:
  // False once the listener is stopped.
  bool Post(Call call) {
    const MutexGuard guard(mutex_);
    if (stopped_) return false;
    Add(std::move(call));
    return true;
  }

  // Still accepted after a stop, for as long as somebody is going to serve it.
  bool AddAwaited(Call call) {
    const MutexGuard guard(mutex_);
    if (stopped_ && !loop_active_) return false;
    Add(std::move(call));
    return true;
  }

  void Stop() {
    const MutexGuard guard(mutex_);
    if (!std::exchange(stopped_, true)) work_.Post();
  }

  bool ProcessOne() {
    std::optional<Call> call = Take();
    if (call && *call) (*call)();
    return call.has_value();
  }

  // From now on the loop counts as running, although its thread may not have had a turn yet.
  void ExpectLoop() {
    loop_active_ = true;
    EventReset(idle_);
  }

  void ListenerLoop() {
    worker_ = CurrentThreadId();
    while (WaitForWork()) ProcessOne();
    worker_.reset();
    EventSet(idle_);
  }

  bool OnWorkerThread() const { return worker_ == CurrentThreadId(); }
  void WaitUntilIdle() { EventWait(idle_); }

 private:
  void Add(Call call) {
    calls_.push_back(std::move(call));
    work_.Post();
  }

  std::optional<Call> Take() {
    const MutexGuard guard(mutex_);
    if (calls_.empty()) return std::nullopt;
    Call call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

  // False when the loop is to end.
  bool WaitForWork() {
    if (!stopped_) work_.Wait();
    const MutexGuard guard(mutex_);
    loop_active_ = !stopped_ || !calls_.empty();
    return loop_active_;
  }

  Mutex mutex_;
  std::deque<Call> calls_;
  SemaphoreDJ work_;
  EventRecord idle_{EventMode::kManualReset, true};
  bool stopped_ = false;
  bool loop_active_ = false;
  std::optional<ThreadId> worker_;
};

Listener::Listener() : queue_(std::make_shared<Queue>()) {}

Listener::~Listener() {
  queue_->Stop();
  if (!queue_->OnWorkerThread()) queue_->WaitUntilIdle();
}

void Listener::Start(Thread& thread) {
  // The loop is expected only if its thread did start, and before that thread can run.
  const ThreadScheduler::CriticalSection section;
  thread.Start([queue = queue_] { queue->ListenerLoop(); });
  queue_->ExpectLoop();
}

void Listener::Stop() { queue_->Stop(); }

bool Listener::ProcessOne() { return queue_->ProcessOne(); }

void Listener::Execute(const Call& call) {
  if (queue_->OnWorkerThread()) return call();

  std::exception_ptr failure;
  EventRecord done(EventMode::kAutoReset);
  const bool accepted = queue_->AddAwaited([&] {
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
    EventSet(done);
  });
  if (!accepted) throw Error(FrameworkError::kWorkerStopped, "The worker has been stopped.");
  EventWait(done);
  if (failure) std::rethrow_exception(failure);
}

bool Listener::Post(Call call) { return queue_->Post(std::move(call)); }

}  // namespace Processor

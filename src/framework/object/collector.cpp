#include "framework/object/collector.h"

#include <utility>
#include <vector>

#include "framework/object/gc_graph.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/mutex.h"
#include "runtime/scheduler/once.h"
#include "runtime/scheduler/thread.h"

namespace Processor {
namespace GC {
namespace {

using Callback = std::function<void()>;

class Collector {
 public:
  static Collector& Instance() {
    static constinit Lazy<Collector> instance;
    return instance.Get();
  }

  void Start() {
    if (std::exchange(running_, true)) return;
    GcGraph::Instance().SetChangeObserver([] { Instance().CountChange(); });
    thread_ = Thread::Create();
    thread_->Start([this] { Serve(); });
    thread_->SetPriority(PriorityLevel::kLow);
  }

  void Stop() {
    if (!running_) return;
    for (const Callback& hook : std::exchange(shutdown_hooks_, {})) hook();
    GcGraph::Instance().SetChangeObserver(nullptr);
    running_ = false;
    EventSet(wake_);
    thread_.reset();
  }

  void Collect() {
    // So that the caller also waits for destructors that another thread's pass has begun.
    const MutexGuard guard(cycle_lock_);
    while (GcGraph::Instance().CollectStep()) InterruptPoint();
  }

  void AddShutdownHook(Callback hook) { shutdown_hooks_.push_back(std::move(hook)); }

  Event Subscribe(Callback callback) {
    auto subscription = std::make_shared<const Callback>(std::move(callback));
    subscriptions_.push_back(subscription);
    return subscription;
  }

 private:
  static constexpr uint32_t kPeriodMs = 1000;
  static constexpr int kChangesPerWake = 42;

  void Serve() {
    while (running_) {
      RunCycle();
      Rest();
    }
    RunCycle();
  }

  void RunCycle() {
    Collect();
    std::erase_if(subscriptions_, [](const auto& entry) { return entry.expired(); });
    for (const auto& entry : std::vector(subscriptions_)) {
      if (const auto callback = entry.lock()) (*callback)();
    }
  }

  // An empty graph can hold no garbage until it changes, so then there is no need for a timer.
  void Rest() {
    const bool dormant = GcGraph::Instance().empty();
    changes_until_wake_ = dormant ? 1 : kChangesPerWake;
    if (dormant) {
      EventWait(wake_);
    } else {
      EventTimedWait(wake_, kPeriodMs);
    }
  }

  void CountChange() {
    if (changes_until_wake_ > 0 && --changes_until_wake_ == 0) EventSet(wake_);
  }

  bool running_ = false;
  std::unique_ptr<Thread> thread_;
  EventRecord wake_{EventMode::kAutoReset};
  int changes_until_wake_ = 0;
  Mutex cycle_lock_;
  std::vector<Callback> shutdown_hooks_;
  std::vector<std::weak_ptr<const Callback>> subscriptions_;
};

}  // namespace
}  // namespace GC

void GcHeapCreate() { GC::Collector::Instance().Start(); }

void GcHeapDestroy() { GC::Collector::Instance().Stop(); }

void GcAddShutdownHook(std::function<void()> release) {
  GC::Collector::Instance().AddShutdownHook(std::move(release));
}

void GcCollectNow() { GC::Collector::Instance().Collect(); }

GC::Event GcSubscribe(std::function<void()> callback) {
  return GC::Collector::Instance().Subscribe(std::move(callback));
}

}  // namespace Processor

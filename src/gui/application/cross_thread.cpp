// Where threads meet: the display lock, the queue of calls for the GUI thread, and the workers
// that serve long calls of the GUI thread.
#include <algorithm>
#include <exception>

#include "framework/object/framework_error.h"
#include "framework/object/listener.h"
#include "gui/application/application.h"
#include "gui/application/application_parts.h"
#include "gui/graphics/event_queue.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/awaited_work.h"
#include "runtime/scheduler/thread.h"

namespace {

// At most this many workers wait in the pool.
constexpr size_t kMostIdleWorkers = 3;

// How deep the GUI thread is in callLocked; a worker call from there could never take the lock.
int gui_locked_depth = 0;

}  // namespace

struct UiCorvaneApp::ExecuteAsyncChore : choreParam {
  explicit ExecuteAsyncChore(Call call) : call(std::move(call)) {}
  Call call;
};

// ---- The display lock.

bool UiCorvaneApp::isGuiThread() const { return CurrentThreadId() == gui_thread_; }

void UiCorvaneApp::lockDisplay() { grLockDisplay(); }

void UiCorvaneApp::unlockDisplay(bool wake) { grUnlockDisplayAndWake(wake); }

void UiCorvaneApp::wakeUp() {
  if (isInitialized()) grWakeUp();
}

// Work that another thread waits for waits for nobody in turn: that thread may hold the lock.
bool UiCorvaneApp::lockDisplayUnlessAwaited() {
  if (!AwaitedWork::CallerInSpan()) {
    lockDisplay();
    return true;
  }
  if (!AwaitedWork::WaitUnlessAwaited([] { return grTryLockDisplay(); })) return false;
  if (!AwaitedWork::CallerAwaited()) return true;
  unlockDisplay(false);
  return false;
}

intptr_t UiCorvaneApp::callLocked(const Call& call) {
  const bool gui = isGuiThread();
  if (!lockDisplayUnlessAwaited()) return 0;
  lockDisplay();
  // The GUI thread leaves its wait for the lock, so that input now reaches this thread's loops.
  if (!gui) wakeUp();
  if (gui) ++gui_locked_depth;
  const ScopeExit release([&] {
    if (gui) --gui_locked_depth;
    unlockDisplay(false);
    unlockDisplay(!gui && isInitialized());
  });
  return call();
}

// ---- Queued calls.

void UiCorvaneApp::executeAsync(UiObject* target, UiMessageId id, choreParam* param, void* data,
                                bool replace) {
  queueAsync({target, id, param, data}, replace);
}

void UiCorvaneApp::queueAsync(const AsyncCall& call, bool replace) {
  {
    const MutexGuard guard(lock_);
    if (replace) cancelAsync(call.target, call.id);
    pending_calls_.push_back(call);
  }
  wakeUp();
}

void UiCorvaneApp::cancelAsync(const UiObject* target, UiMessageId id) {
  std::vector<choreParam*> dropped;
  {
    const MutexGuard guard(lock_);
    const auto matches = [&](const AsyncCall& call) {
      if (call.target != target || (id != 0 && call.id != id)) return false;
      dropped.push_back(call.param);
      return true;
    };
    std::erase_if(pending_calls_, matches);
    std::erase_if(held_calls_, matches);
  }
  // A param's destructor may queue or cancel in turn.
  for (choreParam* param : dropped) delete param;
}

void UiCorvaneApp::clearCalls() {
  std::vector<AsyncCall> calls;
  {
    const MutexGuard guard(lock_);
    calls = std::exchange(pending_calls_, {});
    calls.insert(calls.end(), held_calls_.begin(), held_calls_.end());
    held_calls_.clear();
  }
  for (const AsyncCall& call : calls) delete call.param;
}

bool UiCorvaneApp::takeNextCall(AsyncCall& call) {
  const MutexGuard guard(lock_);
  if (pending_calls_.empty()) return false;
  call = pending_calls_.front();
  pending_calls_.erase(pending_calls_.begin());
  return true;
}

bool UiCorvaneApp::handleChore() {
  AsyncCall call;
  if (!takeNextCall(call)) return UiApp::handleChore();
  void* data = call.param ? static_cast<void*>(call.param) : call.data;
  UiResult taken = 0;
  try {
    taken = UiObject::isAlive(call.target) &&
            call.target->handle(this, uiSelector(SEL_CHORE, call.id), data);
  } catch (...) {
    // A handler that failed has had the call.
    delete call.param;
    throw;
  }
  if (taken) {
    delete call.param;
    refresh();
    return true;
  }
  // The call goes round until it is taken or cancelled. A worker that waits for the display lock
  // still gets it: every turn's poll for input gives the lock up for a moment.
  queueAsync(call, false);
  return true;
}

bool UiCorvaneApp::peekEvent() {
  if (UiApp::peekEvent()) return true;
  const MutexGuard guard(lock_);
  return !pending_calls_.empty();
}

bool UiCorvaneApp::runWhileEventsImpl(UiWindow* window) {
  if (isGuiThread()) return UiApp::runWhileEventsImpl(window);
  wakeUp();
  return false;
}

void UiCorvaneApp::suspendEventsImpl() {
  UiApp::suspendEventsImpl();
  const MutexGuard guard(lock_);
  held_calls_.insert(held_calls_.end(), pending_calls_.begin(), pending_calls_.end());
  pending_calls_.clear();
}

void UiCorvaneApp::resumeEventsImpl() {
  {
    const MutexGuard guard(lock_);
    pending_calls_.insert(pending_calls_.end(), held_calls_.begin(), held_calls_.end());
    held_calls_.clear();
  }
  UiApp::resumeEventsImpl();
}

void UiCorvaneApp::postChore(Call call) {
  executeAsync(this, ID_CALL, new ExecuteAsyncChore(std::move(call)));
}

void UiCorvaneApp::onChore(const UiMessage& message) {
  auto* chore = static_cast<ExecuteAsyncChore*>(static_cast<choreParam*>(message.data));
  chore->call();
}

// ---- Calls on workers.

std::unique_ptr<UiCorvaneApp::Worker> UiCorvaneApp::takeWorker() {
  if (idle_workers_.empty()) return std::make_unique<Worker>();
  std::unique_ptr<Worker> worker = std::move(idle_workers_.back());
  idle_workers_.pop_back();
  return worker;
}

void UiCorvaneApp::stopWorkers() {
  idle_workers_.clear();
  workers_in_use_.clear();
}

intptr_t UiCorvaneApp::runOnWorker(Call function) {
  if (!isGuiThread() || gui_locked_depth > 0) {
    throw Common::Error(Processor::FrameworkError::kInternal,
                        "A call on a worker was asked for where it cannot be served.");
  }
  int level = 0;
  if (status_flags_ & StatusRecord::kBusyWorkers) {
    level = beginBusy();
    if (level > 0) armBusyTimer();
  }

  const auto record = std::make_shared<WorkerCall>();
  record->function = std::move(function);
  workers_in_use_.push_back(takeWorker());
  Worker* worker = workers_in_use_.back().get();
  const bool posted = worker->listener->Post([record, this] {
    try {
      record->result = record->function();
    } catch (...) {
      record->error = std::current_exception();
    }
    record->done.store(true, std::memory_order_release);
    wakeUp();
  });
  if (!posted) record->done.store(true, std::memory_order_release);

  const auto take_back = [&] {
    const auto found = std::ranges::find_if(
        workers_in_use_, [&](const auto& in_use) { return in_use.get() == worker; });
    std::unique_ptr<Worker> taken = std::move(*found);
    workers_in_use_.erase(found);
    return taken;
  };
  {
    // Should the loop throw, the worker still writes the record, which it shares, and then ends.
    ScopeExit abandon([&] { take_back()->abandon(); });
    ++awaiting_workers_;
    const ScopeExit awaited([&] { --awaiting_workers_; });
    while (!record->done.load(std::memory_order_acquire)) runOneEvent();
    abandon.Dismiss();
  }
  std::unique_ptr<Worker> done = take_back();
  if (idle_workers_.size() < kMostIdleWorkers) idle_workers_.push_back(std::move(done));
  // Views that left the engine alone while the worker had it kept their passes for now.
  if (!isAwaitingWorker()) refresh(nullptr);

  if (level > 0) {
    if (busy_timer_) {
      busy_timer_ = removeTimeout(busy_timer_);
    } else {
      endWaitCursor(WAIT_LEAVE);
    }
    endBusy(level);
  }
  if (record->error) std::rethrow_exception(record->error);
  return record->result;
}

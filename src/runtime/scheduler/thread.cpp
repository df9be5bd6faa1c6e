#include "runtime/scheduler/thread.h"

#include <utility>

namespace {

ThreadScheduler::Priority PriorityOf(PriorityLevel level) {
  if (level == PriorityLevel::kLow) return ThreadScheduler::kLowPriority;
  if (level == PriorityLevel::kHigh) return ThreadScheduler::kHighPriority;
  return ThreadScheduler::kNormalPriority;
}

}  // namespace

ThreadHandle ThreadCreate(std::function<void()> entry) {
  return &ThreadScheduler::CreateThread(std::move(entry), ThreadScheduler::kNormalPriority);
}

void ThreadRelease(ThreadHandle thread) { SchedRelease(*thread); }

void ThreadJoin(ThreadHandle thread) { SchedJoin(*thread); }

bool ThreadTimedJoin(ThreadHandle thread, uint32_t milliseconds) {
  return SchedTimedJoin(*thread, milliseconds);
}

void ThreadKill(ThreadHandle thread) { SchedKill(*thread); }

void ThreadSetPriority(ThreadHandle thread, PriorityLevel level) {
  SchedSetPriority(*thread, PriorityOf(level));
}

namespace Processor {

std::unique_ptr<Thread> Thread::Create(Mode mode) { return std::make_unique<ThreadDJ>(mode); }

ThreadDJ::~ThreadDJ() {
  if (handle_ == nullptr) return;
  if (handle_ != &ThreadScheduler::CurrentThread()) ThreadJoin(handle_);
  SchedDetach(*handle_);
}

void ThreadDJ::Start(std::function<void()> entry) {
  if (handle_ != nullptr) SchedDetach(*std::exchange(handle_, nullptr));
  // The thread may use or destroy this object, so it must not run before the handle is stored.
  const ThreadScheduler::CriticalSection section;
  const ThreadHandle thread = ThreadCreate(std::move(entry));
  if (mode_ == Mode::kDetached) {
    SchedDetach(*thread);
  } else {
    handle_ = thread;
  }
}

void ThreadDJ::Join() {
  if (handle_ != nullptr) ThreadJoin(handle_);
}

void ThreadDJ::Stop(uint32_t milliseconds) {
  if (handle_ == nullptr) return;
  if (milliseconds == 0 || !ThreadTimedJoin(handle_, milliseconds)) ThreadKill(handle_);
}

void ThreadDJ::SetPriority(PriorityLevel level) {
  if (handle_ != nullptr) ThreadSetPriority(handle_, level);
}

}  // namespace Processor

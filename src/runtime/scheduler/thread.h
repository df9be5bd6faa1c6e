// Threads as their owners see them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/scheduler/scheduler.h"

enum class PriorityLevel { kLow, kNormal, kHigh };

using ThreadHandle = ThreadScheduler::Thread*;

// Starts a thread of normal priority, which gets its first turn when its creator waits or has used
// up its quantum. The handle is valid until ThreadRelease.
[[nodiscard]] ThreadHandle ThreadCreate(std::function<void()> entry);
// Kills the thread if it has not ended.
void ThreadRelease(ThreadHandle thread);
void ThreadJoin(ThreadHandle thread);
bool ThreadTimedJoin(ThreadHandle thread, uint32_t milliseconds);
// Nothing is unwound, and the thread's locks stay held.
void ThreadKill(ThreadHandle thread);
void ThreadSetPriority(ThreadHandle thread, PriorityLevel level);

namespace Processor {

// Destroying the object waits for its thread, unless that is the one that destroys it. A detached
// thread is out of the object's reach from its start: it outlives it and cleans up after itself.
class Thread {
 public:
  enum class Mode { kJoinable, kDetached };

  static std::unique_ptr<Thread> Create(Mode mode = Mode::kJoinable);
  virtual ~Thread() = default;

  // What `entry` captures stays alive until it returns, and is then destroyed on the new thread.
  // Starting again leaves the earlier thread to itself.
  virtual void Start(std::function<void()> entry) = 0;
  virtual void Join() = 0;
  // Waits that long for the thread to end, and then kills it.
  virtual void Stop(uint32_t milliseconds) = 0;
  // Null before Start, and when detached.
  virtual ThreadHandle Handle() const = 0;
  virtual void SetPriority(PriorityLevel level) = 0;
};

// May be used as a plain member.
class ThreadDJ final : public Thread {
 public:
  explicit ThreadDJ(Mode mode = Mode::kJoinable) : mode_(mode) {}
  ~ThreadDJ() override;
  ThreadDJ(const ThreadDJ&) = delete;
  ThreadDJ& operator=(const ThreadDJ&) = delete;

  void Start(std::function<void()> entry) override;
  void Join() override;
  void Stop(uint32_t milliseconds) override;
  ThreadHandle Handle() const override { return handle_; }
  void SetPriority(PriorityLevel level) override;

 private:
  Mode mode_;
  ThreadHandle handle_ = nullptr;
};

}  // namespace Processor

// The place where a system thread runs: a host thread that is parked unless it was handed the
// processor.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ThreadContext {
 public:
  // Returns the context that gets the processor when the thread is done.
  using Entry = ThreadContext& (*)(void* argument);

  // The context of a host thread that already runs.
  constexpr ThreadContext() = default;

  // Makes a parked thread that calls `entry` when it is first switched to. The context belongs to
  // that thread and goes away when `entry` returns; one that is never resumed stays parked for the
  // life of the process. Throws std::bad_alloc when the host gives no thread.
  static ThreadContext& Start(Entry entry, void* argument);

  // Called on this context's thread: hands the processor over, and returns when it is back.
  void SwitchTo(ThreadContext& next);

 private:
  static void* Run(void* context);
  void Park();
  void Resume();

  std::atomic<uint32_t> may_run_ = 0;
  Entry entry_ = nullptr;
  void* argument_ = nullptr;
};

}  // namespace platform

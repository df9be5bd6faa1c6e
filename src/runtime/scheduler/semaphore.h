// Counting semaphores. Every operation is an interrupt point; interrupt handlers may post.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/scheduler/thread_queue.h"

// May be `constinit`.
struct SemaphoreRecord {
  constexpr explicit SemaphoreRecord(int32_t credit = 0) : value(credit) {}

  int32_t value;  // When negative, it counts the waiting threads.
  ThreadScheduler::WaitList waiters;
};

void SemaphorePost(SemaphoreRecord& semaphore);
void SemaphorePostMany(SemaphoreRecord& semaphore, uint32_t count);
void SemaphoreWait(SemaphoreRecord& semaphore);
// False when the time ran out.
bool SemaphoreTimedWait(SemaphoreRecord& semaphore, uint32_t milliseconds);

namespace Processor {

class Semaphore {
 public:
  static std::unique_ptr<Semaphore> Create(int32_t credit);
  virtual ~Semaphore() = default;

  virtual void Post() = 0;
  virtual void Wait() = 0;
  // Without credit it first gives way to the other threads, and succeeds if one of them posts.
  virtual bool TryWait() = 0;
};

// May be used as a plain member.
class SemaphoreDJ final : public Semaphore {
 public:
  explicit SemaphoreDJ(int32_t credit = 0) : record_(credit) {}

  void Post() override { SemaphorePost(record_); }
  void Wait() override { SemaphoreWait(record_); }
  bool TryWait() override { return SemaphoreTimedWait(record_, 0); }

 private:
  SemaphoreRecord record_;
};

}  // namespace Processor

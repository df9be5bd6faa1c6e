#include "runtime/scheduler/semaphore.h"

#include "runtime/scheduler/scheduler.h"

using ThreadScheduler::CriticalSection;

void SemaphorePost(SemaphoreRecord& semaphore) {
  const CriticalSection section;
  if (++semaphore.value <= 0) WakeOne(semaphore.waiters);
}

void SemaphorePostMany(SemaphoreRecord& semaphore, uint32_t count) {
  for (uint32_t post = 0; post < count; ++post) SemaphorePost(semaphore);
}

void SemaphoreWait(SemaphoreRecord& semaphore) {
  const CriticalSection section;
  if (--semaphore.value < 0) WaitOnList(semaphore.waiters);
}

bool SemaphoreTimedWait(SemaphoreRecord& semaphore, uint32_t milliseconds) {
  const CriticalSection section;
  if (--semaphore.value >= 0 || TimedWaitOnList(semaphore.waiters, milliseconds)) return true;
  ++semaphore.value;
  return false;
}

std::unique_ptr<Processor::Semaphore> Processor::Semaphore::Create(int32_t credit) {
  return std::make_unique<SemaphoreDJ>(credit);
}

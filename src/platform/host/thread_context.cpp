/*
 * Runs each context on a detached thread of its own and passes control between them by hand. A
 * context waits in Park until another calls Resume on it; SwitchTo does both, waking the next
 * before parking itself.
 */
#include "platform/thread_context.h"

#include <pthread.h>

#include <memory>
#include <new>

#include "platform/host/futex.h"

namespace platform {
namespace {

constexpr size_t kStackBytes = 8 << 20;

}  // namespace

ThreadContext& ThreadContext::Start(Entry entry, void* argument) {
  auto context = std::make_unique<ThreadContext>();
  context->entry_ = entry;
  context->argument_ = argument;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int failure = pthread_create(&thread, &attributes, &Run, context.get());
  pthread_attr_destroy(&attributes);
  if (failure != 0) throw std::bad_alloc();
  // Run owns the context from here on; it is still parked, so the reference is valid.
  return *context.release();
}

void ThreadContext::SwitchTo(ThreadContext& next) {
  next.Resume();
  Park();
}

void* ThreadContext::Run(void* context) {
  std::unique_ptr<ThreadContext> self(static_cast<ThreadContext*>(context));
  self->Park();
  ThreadContext& next = self->entry_(self->argument_);
  // Freed before the next context is woken, so `next` must be a different one.
  self.reset();
  next.Resume();
  return nullptr;
}

// Takes the permission as it leaves, so a Resume that came before the wait is not lost.
void ThreadContext::Park() {
  while (may_run_.exchange(0) == 0) host::FutexWait(may_run_, 0);
}

void ThreadContext::Resume() {
  may_run_ = 1;
  host::FutexWake(may_run_);
}

}  // namespace platform

#include "runtime/scheduler/awaited_work.h"

#include "runtime/scheduler/event.h"
#include "runtime/scheduler/scheduler.h"

namespace {

// The innermost span of the thread; each names the one it stands in.
constinit thread_local AwaitedWork::Span* innermost = nullptr;

// Pulsed as work comes to be awaited; a wait that missed the pulse looks again soon.
constinit EventRecord work_awaited(EventMode::kManualReset);
constexpr uint32_t kLookAgainMs = 2;

}  // namespace

AwaitedWork::Span::Span(const AwaitedWork& work) : work_(work), outer_(innermost) {
  innermost = this;
}

AwaitedWork::Span::~Span() {
  // Spans end in the order they began but for one kept past a later one's start.
  for (Span** link = &innermost; *link; link = &(*link)->outer_) {
    if (*link == this) {
      *link = outer_;
      return;
    }
  }
}

void AwaitedWork::Await() {
  awaited_.store(true);
  EventPulse(work_awaited);
}

bool AwaitedWork::CallerInSpan() { return innermost != nullptr; }

bool AwaitedWork::CallerAwaited() {
  for (const Span* span = innermost; span; span = span->outer_) {
    if (span->work_.awaited()) return true;
  }
  return false;
}

bool AwaitedWork::WaitUnlessAwaited(const std::function<bool()>& ready) {
  for (;;) {
    if (CallerAwaited()) return false;
    if (ready()) return true;
    (void)EventTimedWait(work_awaited, kLookAgainMs);
  }
}

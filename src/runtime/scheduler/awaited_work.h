// Work that another thread may come to wait for, as the end of an image's drives waits for the
// operations on them under way. That end is often run by the window's thread, which holds the
// display all the while: an operation that then asked the user would wait for that thread in turn,
// and neither would ever go on. So once its work is awaited, a thread asks nothing: the display's
// lock is not waited for there (UiCorvaneApp::callLocked), and its question fails as cancelled.
//
//   AwaitedWork work;                                   // beside what the work runs on
//   { const AwaitedWork::Span span(work); ...one operation... }    // on each working thread
//   work.Await(); ...wait for the spans under way...               // on the ending thread
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class AwaitedWork {
 public:
  // One operation of the work on the calling thread, for its scope.
  class [[nodiscard]] Span {
   public:
    explicit Span(const AwaitedWork& work);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

   private:
    friend class AwaitedWork;
    const AwaitedWork& work_;
    Span* outer_;
  };

  AwaitedWork() = default;
  AwaitedWork(const AwaitedWork&) = delete;
  AwaitedWork& operator=(const AwaitedWork&) = delete;

  // From any thread: the spans under way and those to come are awaited. Wakes the threads that
  // wait in WaitUnlessAwaited.
  void Await();
  bool awaited() const { return awaited_.load(); }

  // Whether the calling thread runs a span of any work, and of awaited work.
  static bool CallerInSpan();
  static bool CallerAwaited();
  // Asks `ready` until it answers true, and then answers true; false as soon as the calling
  // thread's work is awaited. `ready` must not block: it is asked again every few milliseconds.
  static bool WaitUnlessAwaited(const std::function<bool()>& ready);

 private:
  std::atomic<bool> awaited_{false};
};

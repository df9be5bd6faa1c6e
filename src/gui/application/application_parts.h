// What the application's sources share and its users need not see.
#pragma once

#include <atomic>
#include <exception>
#include <memory>

#include "framework/batch/commit.h"
#include "framework/object/listener.h"
#include "gui/application/application.h"
#include "runtime/scheduler/thread.h"

struct UiCorvaneApp::Worker {
  std::unique_ptr<Processor::Thread> thread =
      Processor::Thread::Create(Processor::Thread::Mode::kDetached);
  Processor::AutoRef<Processor::Listener> listener = Processor::MakeRef<Processor::Listener>();

  Worker() { listener->Start(*thread); }
  // The loop serves what it has and ends; the thread cleans up after itself.
  ~Worker() {
    if (listener) listener->Stop();
  }
  // For a worker whose call may still run: it stops itself once the call is done, without
  // anybody waiting for it.
  void abandon() {
    Processor::Listener* own = listener.get();
    // Only this worker stops its listener, so the post is always taken.
    static_cast<void>(own->Post([listener = std::move(listener)] { listener->Stop(); }));
  }
};

// Shared by the GUI thread, which waits, and the worker, which writes it last: `done` is set after
// the result and the error, and once it reads true they may be read.
struct UiCorvaneApp::WorkerCall {
  Call function;
  std::atomic<bool> done = false;
  std::exception_ptr error;
  intptr_t result = 0;
};

// The framework's progress interface over UiCorvaneApp::notify. It may outlive the application,
// which detaches it; from then on it answers false.
class UiCorvaneAppProgress final : public Processor::Implements<Processor::Progress> {
 public:
  explicit UiCorvaneAppProgress(UiCorvaneApp* app) : app_(app) {}

  bool Update(const Processor::ProgressReport& report) override;
  void detach() { app_ = nullptr; }

 private:
  UiCorvaneApp* app_;
};

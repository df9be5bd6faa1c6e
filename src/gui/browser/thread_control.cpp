/*
 * Runs one background call per held task; stopping cuts the task loose before its queued results
 * are dropped, so none can arrive behind the sweep.
 */
#include "gui/browser/thread_control.h"

#include "gui/toolkit/window.h"

void CvThreadControl::renew(UiWindow* window) {
  stop();
  task_ = Processor::MakeRef<_taskManager>(window);
  // A fresh flag for each task, so that an old worker still running marks its own.
  ended_ = std::make_shared<std::atomic<bool>>(false);
  window_ = window;
  started_ = false;
}

bool CvThreadControl::start(CvThreadManager::Task call) {
  if (!task_ || started_) return false;
  started_ = true;
  const bool started = task_->start([call = std::move(call), ended = ended_]() -> intptr_t {
    struct Mark {
      ~Mark() { flag->store(true); }
      const std::shared_ptr<std::atomic<bool>>& flag;
    } const mark{ended};
    return call();
  });
  // After a failed start no worker will set the flag, and running() would stay true.
  if (!started) ended_->store(true);
  return started;
}

void CvThreadControl::stop(UiMessageId dropped) {
  if (!task_) return;
  // Waits for a worker that is delivering right now; after it, nothing more arrives.
  task_->release();
  task_.reset();
  if (window_ && dropped != 0) {
    if (UiCorvaneApp* app = UiCorvaneApp::of(window_->getApp())) app->cancelAsync(window_, dropped);
  }
  window_ = nullptr;
}

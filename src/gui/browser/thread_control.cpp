#include "gui/browser/thread_control.h"

#include "gui/toolkit/window.h"

void CvThreadControl::renew(UiWindow* window) {
  stop();
  task_ = Processor::MakeRef<_taskManager>(window);
  window_ = window;
  started_ = false;
}

bool CvThreadControl::start(CvThreadManager::Task call) {
  if (!task_ || started_) return false;
  started_ = true;
  return task_->start(std::move(call));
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

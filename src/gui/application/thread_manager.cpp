#include "gui/application/thread_manager.h"

#include "gui/toolkit/window.h"
#include "runtime/scheduler/thread.h"

CvThreadManager::CvThreadManager(UiWindow* window) : Processor::ObjectProxyBase<UiWindow>(window) {}

CvThreadManager::~CvThreadManager() = default;

bool CvThreadManager::start(Task task) {
  const MutexGuard guard(*this);
  // A manager runs one task in its life: a second one would never run, so it is refused.
  if (thread_) return false;
  thread_ = Processor::Thread::Create(Processor::Thread::Mode::kDetached);
  // The task holds the manager, which it may outlive its widget by.
  thread_->Start([manager = Processor::AutoRef<CvThreadManager>(this), task = std::move(task)] {
    static_cast<void>(task());  // nobody waits for the answer: a task posts what it has to say
  });
  return true;
}

void CvThreadManager::post(UiMessageId id, UiCorvaneApp::choreParam* param, void* data,
                           bool replace) {
  if (const auto window = ObjectProxyBase::Lock(); window && isEnabled()) {
    if (UiCorvaneApp* app = UiCorvaneApp::of(window->getApp())) {
      app->executeAsync(window.get(), id, param, data, replace);
      return;
    }
  }
  // Nothing queued it, so nobody else will free it.
  delete param;
}

void CvThreadManager::disable() {
  const MutexGuard guard(*this);
  enabled_ = false;
}

bool CvThreadManager::isEnabled() const {
  const MutexGuard guard(*this);
  return enabled_;
}

void CvThreadManager::release() {
  disable();
  Detach();
}

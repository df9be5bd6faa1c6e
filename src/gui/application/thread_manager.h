// The bond between a widget and the thread that works for it. The task holds the manager by
// counted reference; the widget cuts it loose when it goes, and what the task posts after that is
// dropped instead of reaching a destroyed window.
//
//   manager_ = MakeRef<CvThreadManager>(this);
//   manager_->start([manager = manager_] { ...; manager->post(ID_RESULT, new Result(...)); return
//   0; });
//   ...
//   manager_->release();   // in the widget's destructor
#pragma once

#include <functional>
#include <memory>

#include "framework/object/object_proxy.h"
#include "gui/application/application.h"
#include "runtime/scheduler/mutex.h"

class UiWindow;

class CvThreadManager : public Processor::ObjectProxyBase<UiWindow>,
                        public Processor::ThreadSafe,
                        public Processor::ProtectedObject {
 public:
  using Task = std::function<intptr_t()>;

  explicit CvThreadManager(UiWindow* window);
  ~CvThreadManager() override;

  // Runs the task on a thread of its own; a manager runs one task in its life, so false when it
  // was started before (the task is then dropped unrun).
  bool start(Task task);
  // As UiCorvaneApp::executeAsync to the window, while it is attached and enabled. Otherwise
  // nothing is queued and the param is deleted here.
  void post(UiMessageId id, UiCorvaneApp::choreParam* param = nullptr, void* data = nullptr,
            bool replace = false);
  void disable();
  bool isEnabled() const;
  // What the widget does as it goes: disable, then detach.
  void release();

 private:
  bool enabled_ = true;
  std::unique_ptr<Processor::Thread> thread_;
};

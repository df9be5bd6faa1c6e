// Ties a window's background job to the window's life. The control holds the job's task; stopping
// it (at the latest when the window goes) cuts the task loose first, so a worker that is still
// running delivers nothing afterwards, and the window's queued results of that job are dropped.
//
//   control_.renew(this);
//   control_.start([task = control_.task(), ...] { ...; task->post(ID_RESULT, record); return 0;
//   });
//   ...
//   control_.stop(ID_RESULT);   // or just let the control go with the window
#pragma once

#include <atomic>
#include <memory>

#include "framework/object/auto_ref.h"
#include "gui/application/thread_manager.h"

class CvThreadControl {
 public:
  // The tasks of the file selection: a class of their own, with nothing added.
  class _taskManager final : public CvThreadManager {
   public:
    explicit _taskManager(UiWindow* window) : CvThreadManager(window) { ++live_; }
    ~_taskManager() override { --live_; }
    // How many tasks still exist; a task goes once its worker has ended and its window let go.
    static int liveCount() { return live_; }

   private:
    static inline std::atomic<int> live_ = 0;
  };

  CvThreadControl() = default;
  CvThreadControl(const CvThreadControl&) = delete;
  CvThreadControl& operator=(const CvThreadControl&) = delete;
  ~CvThreadControl() { stop(); }

  // Stops the held task and holds a new one bound to the window.
  void renew(UiWindow* window);
  // Runs the call on the task's own worker thread. A task runs one call in its life; false when
  // there is none to run it.
  bool start(CvThreadManager::Task call);
  // Stops the task: it posts nothing more, forgets its window, and is dropped. With an id, the
  // window's queued messages of that id go too.
  void stop(UiMessageId dropped = 0);

  const Processor::AutoRef<CvThreadManager>& task() const { return task_; }
  // Whether the held task's call is still to run or running; what it posted may still wait in
  // the window's queue.
  bool running() const { return task_ && !ended_->load(); }

 private:
  Processor::AutoRef<CvThreadManager> task_;
  // Set by the worker as its call returns; each task has its own.
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
  UiWindow* window_ = nullptr;
  bool started_ = false;
};

// The background tasks of a tree list: a queue of rows whose children are to be listed, and one
// worker thread that lists them through the browser. Each result goes back to the GUI thread
// through the application's call queue, where it is merged into the tree and the task's actions
// are applied.
//
//   GUI thread:  addTask -> queue -> (worker) processTask -> executeAsync -> onChoreFilled
//                -> mergeChildren -> continueTask -> CvTreeList::applyAction
//
// Tasks for the same row and key merge their flags into one. The worker holds the proxy lock
// around every use of the list, and posts a result only while the list lives.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gui/browser/tree_lists.h"
#include "runtime/scheduler/semaphore.h"
#include "runtime/scheduler/thread.h"

class CvTreeList::_tagItemTask : public Processor::RefObject {
 public:
  _tagItemTask(Processor::AutoRef<CvTreeItem> task_item, std::unique_ptr<CvBrowserItem> task_key,
               bool allow)
      : item(std::move(task_item)), key(std::move(task_key)), allowExpand(allow) {}

  Processor::AutoRef<CvTreeItem> item;
  std::unique_ptr<CvBrowserItem> key;  // looked for below item, or null
  CvTreeItem* found = nullptr;         // the child that matched key, set on delivery
  uint32_t flags = 0;
  bool exact = false;  // found is the key's own row; for a probe, the row has a child
  bool allowExpand = false;
};

// Browser item copies that a listing found, in listing order.
using CvListedChildren = std::vector<std::unique_ptr<CvBrowserItem>>;

class CvTreeList::choreFilledParam : public UiCorvaneApp::choreParam {
 public:
  choreFilledParam(Processor::AutoRef<_tagItemTask> filled, std::unique_ptr<CvListedChildren> list)
      : task(std::move(filled)), children(std::move(list)) {}

  Processor::AutoRef<_tagItemTask> task;
  std::unique_ptr<CvListedChildren> children;  // null: nothing listed
  // The worker's count of the browser, let go of here on the GUI thread.
  Processor::AutoRef<CvBrowser> browser;
};

class CvTreeList::_taskManager : public UiObject, public Processor::ObjectProxy<CvTreeList> {
  UI_CLASS(_taskManager);

 public:
  enum : UiMessageId { ID_FILLED = 1 };

  explicit _taskManager(CvTreeList* list);
  ~_taskManager() override;

  // GUI thread.
  void addTask(CvTreeItem* item, const CvBrowserItem* key, uint32_t flags, bool allow_expand);
  Processor::AutoRef<_tagItemTask> findTask(CvTreeItem* item, const CvBrowserItem* key);
  // Empties the queue; answers what it held.
  std::deque<Processor::AutoRef<_tagItemTask>> clearTasks();
  void requestStop();
  void detach();
  bool isIdle();
  // Whether a task is queued, being listed or on its way back.
  bool isBusy();
  void continueTask(_tagItemTask& task);
  void mergeChildren(CvTreeItem* item, CvListedChildren& children);

  // Worker thread.
  void run();
  Processor::AutoRef<_tagItemTask> takeTask(bool remove);
  void processTask(_tagItemTask& task);
  bool collectChildren(CvListedChildren& children, CvTreeItem* item, CvBrowser::iterator& iterator,
                       bool first_only);

  CvTreeList* treeList() const { return tree_list_; }

 private:
  UiResult onChoreFilled(const UiMessage& message);

  CvTreeList* tree_list_;
  std::deque<Processor::AutoRef<_tagItemTask>> tasks_;
  std::unique_ptr<Processor::Thread> thread_;
  Processor::SemaphoreDJ wakeup_{0};
  Mutex mutex_;
  // Tasks that left the queue and have not yet come back to the GUI thread.
  int in_flight_ = 0;
  std::atomic<uint32_t> stop_requested_ = 0;
  std::atomic<uint32_t> finished_ = 1;
};

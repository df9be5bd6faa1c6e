#include "gui/browser/tree_tasks.h"

#include <unicode/unistr.h>

#include <string>
#include <unordered_map>

UI_DEFINE_CLASS(CvTreeList::_taskManager, UiObject,
                on<&CvTreeList::_taskManager::onChoreFilled>(SEL_CHORE,
                                                             CvTreeList::_taskManager::ID_FILLED));

namespace {

// Items that are the same entry almost always carry one name, up to case, so the merge looks for a
// listed item's row among the rows of that name first.
std::u16string mergeKey(const CvBrowserItem* item) {
  if (!item) return {};
  const UiString name = item->getName();
  icu::UnicodeString folded(false, name.view().data(), static_cast<int32_t>(name.view().size()));
  folded.foldCase();
  return {folded.getBuffer(), static_cast<size_t>(folded.length())};
}

// Beyond this many comparisons the rows left over are not searched one by one: a folder whose
// entries were all replaced gets new rows.
constexpr size_t kMostLinearMatches = 1 << 20;

}  // namespace

CvTreeList::_taskManager::_taskManager(CvTreeList* list)
    : Processor::ObjectProxy<CvTreeList>(list), tree_list_(list) {}

CvTreeList::_taskManager::~_taskManager() {
  if (thread_) {
    requestStop();
    // Waits for the worker's loop to end.
    thread_.reset();
  }
  std::deque<Processor::AutoRef<_tagItemTask>> dropped;
  {
    const MutexGuard guard(mutex_);
    dropped.swap(tasks_);
  }
}

// ---- The queue, on the GUI thread.

Processor::AutoRef<CvTreeList::_tagItemTask> CvTreeList::_taskManager::findTask(
    CvTreeItem* item, const CvBrowserItem* key) {
  if (!key) return nullptr;
  const MutexGuard guard(mutex_);
  for (const Processor::AutoRef<_tagItemTask>& task : tasks_) {
    if (task->item.get() == item && cvSameItem(task->key.get(), key)) return task;
  }
  return nullptr;
}

void CvTreeList::_taskManager::addTask(CvTreeItem* item, const CvBrowserItem* key, uint32_t flags,
                                       bool allow_expand) {
  // A task lists a row's children; without a row there is nothing to list.
  if (!item) return;
  bool added = false;
  {
    const MutexGuard guard(mutex_);
    Processor::AutoRef<_tagItemTask> task = findTask(item, key);
    if (!task) {
      task = Processor::MakeRef<_tagItemTask>(Processor::AutoRef<CvTreeItem>(item), cvClone(key),
                                              allow_expand);
      tasks_.push_back(task);
      added = true;
      if (!thread_) {
        finished_ = 0;
        thread_ = Processor::Thread::Create();
        thread_->Start([this] { run(); });
      }
    }
    task->flags |= flags;
    task->exact = false;
  }
  if (added) wakeup_.Post();
}

std::deque<Processor::AutoRef<CvTreeList::_tagItemTask>> CvTreeList::_taskManager::clearTasks() {
  std::deque<Processor::AutoRef<_tagItemTask>> dropped;
  const MutexGuard guard(mutex_);
  dropped.swap(tasks_);
  return dropped;
}

bool CvTreeList::_taskManager::isIdle() {
  const MutexGuard guard(mutex_);
  return tasks_.empty();
}

bool CvTreeList::_taskManager::isBusy() {
  const MutexGuard guard(mutex_);
  return !tasks_.empty() || in_flight_ > 0;
}

void CvTreeList::_taskManager::requestStop() {
  stop_requested_ = 1;
  wakeup_.Post();
}

void CvTreeList::_taskManager::detach() {
  // Waits while the worker uses the list.
  Detach();
  tree_list_ = nullptr;
}

// ---- The worker.

void CvTreeList::_taskManager::run() {
  for (;;) {
    wakeup_.Wait();
    if (stop_requested_) break;
    if (Processor::AutoRef<_tagItemTask> task = takeTask(true)) processTask(*task);
  }
  finished_ = 1;
}

Processor::AutoRef<CvTreeList::_tagItemTask> CvTreeList::_taskManager::takeTask(bool remove) {
  const MutexGuard guard(mutex_);
  if (tasks_.empty()) return nullptr;
  Processor::AutoRef<_tagItemTask> task = tasks_.front();
  if (remove) {
    tasks_.pop_front();
    ++in_flight_;
  }
  return task;
}

void CvTreeList::_taskManager::processTask(_tagItemTask& task) {
  CvTreeItem* item = task.item.get();
  const uint32_t flags = task.flags;
  const bool probe = flags & TASK_PROBE_CHILDREN;
  const bool relist = probe || (flags & TASK_DROP_MISSING);
  bool alive = false;
  bool was_populating = false;
  {
    const MutexGuard guard(*item);
    alive = item->live_flags_ & CvTreeItem::ITEM_ALIVE;
    was_populating = item->live_flags_ & CvTreeItem::ITEM_POPULATING;
    if (alive) item->live_flags_ |= CvTreeItem::ITEM_POPULATING;
  }

  std::unique_ptr<CvListedChildren> children;
  // The worker's own count of the browser, so that a walk never outlives it; it goes back to the
  // GUI thread with the result.
  Processor::AutoRef<CvBrowser> browser;
  const bool skip = !alive || (flags & TASK_NO_LISTING) || (was_populating && !relist) ||
                    (!relist && item->getFirst());
  if (!skip) {
    std::unique_ptr<CvBrowser::iterator> walk;
    {
      const auto list = Lock();
      if (list) {
        browser = list->browser_;
        const MutexGuard guard(*item);
        if (item->browserItem() && browser->mayHaveChildren(*item->browserItem())) {
          walk = list->childIterator(item, probe ? 2 : 0);
        }
      }
    }
    if (walk) {
      if (walk->isValid()) {
        children = std::make_unique<CvListedChildren>();
        if (collectChildren(*children, item, *walk, probe)) {
          if (probe) task.exact = true;
        } else {
          children.reset();
        }
      } else if (const auto list = Lock()) {
        const MutexGuard guard(*item);
        if (item->browserItem()) list->browser_->setHasChildren(*item->browserItem(), false);
      }
      walk.reset();
    }
  }

  // Even a task whose row went is delivered while the list lives, so that the list learns that
  // the queue ran dry and puts its cursor back.
  if (const auto list = Lock()) {
    if (UiCorvaneApp* app = list->corvane()) {
      auto* param =
          new choreFilledParam(Processor::AutoRef<_tagItemTask>(&task), std::move(children));
      param->browser = std::move(browser);
      app->executeAsync(this, ID_FILLED, param);
      return;
    }
  }
  {
    const MutexGuard guard(mutex_);
    --in_flight_;
  }
  children.reset();
  // The list is gone: its browser is let go of on the GUI thread.
  if (browser) {
    if (UiCorvaneApp* app = UiCorvaneApp::instance()) {
      app->postChore([keep = std::move(browser)]() mutable {
        keep = nullptr;
        return intptr_t{0};
      });
    }
  }
}

bool CvTreeList::_taskManager::collectChildren(CvListedChildren& children, CvTreeItem* item,
                                               CvBrowser::iterator& iterator, bool first_only) {
  bool collected = false;
  while (iterator.isValid()) {
    {
      const MutexGuard guard(*item);
      if (!(item->live_flags_ & CvTreeItem::ITEM_ALIVE)) break;
    }
    {
      const auto list = Lock();
      if (!list) {
        children.clear();
        return false;
      }
      CvBrowserItem* current = iterator.current();
      if (current && list->acceptsBrowserItem(*current)) {
        list->browser_->refreshItem(*current);
        children.push_back(current->clone());
        collected = true;
        if (first_only) return true;
      }
    }
    iterator.next();
  }
  if (!collected) children.clear();
  return collected;
}

// ---- Results, on the GUI thread.

UiResult CvTreeList::_taskManager::onChoreFilled(const UiMessage& message) {
  auto* param =
      static_cast<choreFilledParam*>(static_cast<UiCorvaneApp::choreParam*>(message.data));
  if (!param || !param->task) return 1;
  const Processor::AutoRef<_tagItemTask> task = std::move(param->task);
  {
    const MutexGuard guard(mutex_);
    --in_flight_;
  }
  CvTreeList* list = tree_list_;
  if (!list) return 1;
  CvTreeItem* item = task->item.get();
  const bool alive = item->isAlive();
  if (alive) {
    if (!(task->flags & TASK_PROBE_CHILDREN)) {
      if (param->children) {
        mergeChildren(item, *param->children);
        param->children.reset();
      } else if ((task->flags & TASK_DROP_MISSING) && item->getFirst()) {
        list->removeItems(item->getFirst(), item->getLast(), true);
      }
      if (task->key) {
        for (UiTreeItem* child = item->getFirst(); child; child = child->getNext()) {
          CvTreeItem* row = asTreeItem(child);
          if (!row || !row->browserItem()) continue;
          const CvRelation relation = row->browserItem()->relation(*task->key);
          if (relation == REL_SAME) {
            task->found = row;
            task->exact = true;
            break;
          }
          if (relation == REL_CONTAINS) {
            task->found = row;
            break;
          }
        }
      }
    }
    {
      const MutexGuard guard(*item);
      item->live_flags_ &= ~CvTreeItem::ITEM_POPULATING;
    }
    if (list->taskManagerRef()) continueTask(*task);
  }
  if (list->taskManagerRef()) {
    if (alive && item->has(UiTreeItem::BUSY)) {
      item->setBusy(false);
      list->repaint(item, true);
    }
    if (!isBusy()) list->setListCursor(CURSOR_ARROW);
  }
  return 1;
}

void CvTreeList::_taskManager::mergeChildren(CvTreeItem* item, CvListedChildren& children) {
  CvTreeList* list = tree_list_;
  if (!list) return;
  std::vector<CvTreeItem*> present;
  std::unordered_multimap<std::u16string, size_t> by_name;
  for (UiTreeItem* child = item->getFirst(); child; child = child->getNext()) {
    if (CvTreeItem* row = asTreeItem(child)) {
      by_name.emplace(mergeKey(row->browserItem()), present.size());
      present.push_back(row);
    }
  }
  std::vector<bool> kept(present.size(), false);
  const auto keep = [&](size_t index, std::unique_ptr<CvBrowserItem>& listed) {
    kept[index] = true;
    list->replaceBrowserItem(present[index], *listed);
    listed.reset();
  };
  // First among the rows of the listed item's name, which is where a row of the same entry is.
  std::vector<std::unique_ptr<CvBrowserItem>*> unmatched;
  for (std::unique_ptr<CvBrowserItem>& listed : children) {
    if (!listed) continue;
    const auto [first, last] = by_name.equal_range(mergeKey(listed.get()));
    auto at = first;
    while (at != last && !cvSameItem(present[at->second]->browserItem(), listed.get())) ++at;
    if (at != last) {
      keep(at->second, listed);
      by_name.erase(at);
    } else {
      unmatched.push_back(&listed);
    }
  }
  // An item whose name differs from its row's is still found, while the search stays small.
  const size_t rows_left = by_name.size();
  if (rows_left > 0 && unmatched.size() * rows_left <= kMostLinearMatches) {
    for (std::unique_ptr<CvBrowserItem>* listed : unmatched) {
      for (size_t index = 0; index < present.size(); ++index) {
        if (!kept[index] && cvSameItem(present[index]->browserItem(), listed->get())) {
          keep(index, *listed);
          break;
        }
      }
    }
  }
  for (std::unique_ptr<CvBrowserItem>* listed : unmatched) {
    if (!*listed) continue;
    if (CvTreeItem* added = list->makeItem(std::move(*listed))) {
      list->addItemLast(item, added, false);
    }
  }
  for (size_t index = 0; index < present.size(); ++index) {
    if (kept[index]) continue;
    CvTreeItem* gone = present[index];
    // The current row is looked for again from the root.
    if (gone == list->getCurrentItem()) {
      list->scheduleItem(list->root_item_, gone->browserItem(), TASK_GO_TO, true);
    }
    list->removeItem(gone, false);
  }
  children.clear();
  list->sortChildItems(item);
}

void CvTreeList::_taskManager::continueTask(_tagItemTask& task) {
  CvTreeList* list = tree_list_;
  if (!list) return;
  const uint32_t flags = task.flags;
  // An action may remove the found row; the count keeps it for the later bits.
  const Processor::AutoRef<CvTreeItem> found(task.found);
  for (uint32_t bit = 1; bit != 0 && (flags & ~(bit - 1)) != 0; bit <<= 1) {
    if (!(flags & bit)) continue;
    if (found && found->isAlive()) {
      if (!task.item->isExpanded()) {
        list->handle(list, uiSelector(SEL_EXPANDED, 0), task.item.get());
      }
      if (!task.exact) {
        addTask(found.get(), task.key.get(), bit, true);
      } else {
        list->applyAction(found.get(), task.key.get(), bit, true, task.allowExpand, true);
      }
    } else {
      list->applyAction(task.item.get(), task.key.get(), bit, false, task.allowExpand, task.exact);
    }
  }
}

// The tree over a browser: its rows, their filling, expansion, the search for a browser item's
// row, the task actions and the answer to the browser's change bits.
#include "gui/browser/tree_lists.h"

#include "gui/browser/tree_tasks.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"

UI_DEFINE_CLASS(CvTreeItem, UiTreeItem);
// Notices that carry ID_PENDING_CHANGES come from the browser; the plain SEL_SELECTED and
// SEL_DESELECTED are the list's own and are declined. The left button acts on its press and the
// right one on its release, so the other two halves are declined.
UI_DEFINE_CLASS(
    CvTreeList, UiTreeList, on<&CvTreeList::onFocusIn>(SEL_FOCUSIN),
    on<&CvTreeList::onExpanded>(SEL_EXPANDED), on<&CvTreeList::onCollapsed>(SEL_COLLAPSED),
    on<&CvTreeList::onDeclined>(SEL_SELECTED), on<&CvTreeList::onDeclined>(SEL_DESELECTED),
    on<&CvTreeList::onLeftBtnPress>(SEL_LEFTBUTTONPRESS),
    on<&CvTreeList::onDeclined>(SEL_LEFTBUTTONRELEASE),
    on<&CvTreeList::onDeclined>(SEL_RIGHTBUTTONPRESS),
    on<&CvTreeList::onRightBtnRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&CvTreeList::onKeyPress>(SEL_KEYPRESS), on<&CvTreeList::onKeyRelease>(SEL_KEYRELEASE),
    on<&CvTreeList::onBrowserMarks>(SEL_SELECTED, ID_PENDING_CHANGES),
    on<&CvTreeList::onBrowserMarks>(SEL_DESELECTED, ID_PENDING_CHANGES),
    on<&CvTreeList::onBrowserInserted>(SEL_INSERTED, ID_PENDING_CHANGES),
    on<&CvTreeList::onBrowserDeleted>(SEL_DELETED, ID_PENDING_CHANGES),
    on<&CvTreeList::onClicked>(SEL_CLICKED), on<&CvTreeList::onDoubleClicked>(SEL_DOUBLECLICKED),
    on<&CvTreeList::onChoreMenu>(SEL_CHORE, CvTreeList::ID_CONTEXT_MENU),
    on<&CvTreeList::onChorePending>(SEL_CHORE, CvTreeList::ID_PENDING_MARKS),
    on<&CvTreeList::onChoreForget>(SEL_CHORE, CvTreeList::ID_FORGET_CHORE));

// ---- Rows.

namespace {

void createIcon(UiIcon* icon) {
  if (icon) icon->create();
}

}  // namespace

CvTreeItem::CvTreeItem(std::unique_ptr<CvBrowserItem> browser_item)
    : browser_item_(std::move(browser_item)) {}

CvTreeItem::~CvTreeItem() = default;

void CvTreeItem::setOpenIcon(UiIcon* icon) {
  UiTreeItem::setOpenIcon(icon);
  createIcon(icon);
}

void CvTreeItem::setClosedIcon(UiIcon* icon) {
  UiTreeItem::setClosedIcon(icon);
  createIcon(icon);
}

void CvTreeItem::setOverlayIcon(UiIcon* icon) {
  UiTreeItem::setOverlayIcon(icon);
  createIcon(icon);
}

// ---- Life.

CvTreeList::CvTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
                       const UiRectangle& bounds)
    : UiTreeList(parent, 0, nullptr, 0,
                 (options & ~TREELIST_SELECT_MASK) | TREELIST_MULTIPLESELECT | TREELIST_CHECKBOXES,
                 bounds),
      browser_(std::move(browser)) {
  setFlag(FLAG_CHANGED);
  enableChangeUpdates();
  // The one manager for the list's life: once stopTasks has taken it, scheduleItem drops every
  // request.
  task_manager_ = Processor::MakeRef<_taskManager>(this);
}

CvTreeList::~CvTreeList() {
  // Every row goes through releaseItem; a row that a task still holds lives on without the tree.
  clearItems(false);
  root_item_ = nullptr;
  pending_updates_.clear();
  if (chore_handle_ && getApp()) chore_handle_ = getApp()->removeChore(chore_handle_);
  // After destroy() there is no manager left and this does nothing; a list deleted without
  // destroy() stops its worker here, while browser_ is still set.
  stopTasks();
  // A list deleted without destroy still leaves the browser's views.
  detachFromBrowser();
  browser_ = nullptr;
}

UiCorvaneApp* CvTreeList::corvane() const { return UiCorvaneApp::of(getApp()); }

void CvTreeList::create() {
  // The flag pairs one SEL_CREATE with one SEL_DESTROY, however often create() or the teardown
  // runs.
  if (!attached_ && browser_) {
    send(browser_.get(), SEL_CREATE, 0);
    attached_ = true;
  }
  // The first update pass hears of every change, and builds the tree from the browser's root.
  UiTreeList::create();
}

void CvTreeList::stopTasks() {
  // Declared outside the locked block, so the last reference is let go after the mutex is free:
  // letting go may wait for the worker, and a worker that wants taskManagerRef would wait for the
  // mutex.
  Processor::AutoRef<_taskManager> manager;
  {
    const MutexGuard guard(task_manager_mutex_);
    manager = std::move(task_manager_);
    if (manager) {
      // Detaching comes before the sweep of queued calls, so that none is queued behind it.
      manager->detach();
      manager->requestStop();
      if (UiCorvaneApp* app = corvane()) app->cancelAsync(manager.get(), 0);
    }
  }
  // The last count ends the worker, on this thread.
}

void CvTreeList::destroy() {
  if (menu_pane_) {
    menu_pane_->destroy();
    menu_pane_.reset();
  }
  stopTasks();
  UiTreeList::destroy();
  detachFromBrowser();
}

void CvTreeList::detachFromBrowser() {
  if (attached_ && browser_) send(browser_.get(), SEL_DESTROY, 0);
  attached_ = false;
}

Processor::AutoRef<CvTreeList::_taskManager> CvTreeList::taskManagerRef() {
  // The counted copy keeps the manager alive for the caller even if stopTasks takes it away right
  // afterwards.
  const MutexGuard guard(task_manager_mutex_);
  return task_manager_;
}

bool CvTreeList::isListing() {
  const Processor::AutoRef<_taskManager> manager = taskManagerRef();
  return manager && manager->isBusy();
}

int CvTreeList::getDefaultWidth() { return std::max(UiTreeList::getDefaultWidth(), kMinimumWidth); }

bool CvTreeList::hasCheckBoxes() const {
  return UiTreeList::hasCheckBoxes() && browser_ &&
         (browser_->getOptions() & BROWSER_CHECK_BOXES) != 0;
}

void CvTreeList::setListCursor(UiStockCursor which) {
  if (getApp()) setDefaultCursor(getApp()->getDefaultCursor(which));
}

// ---- The tree list's hooks.

UiTreeItem* CvTreeList::createItem(const UiString&, UiIcon*, UiIcon*, void*) { return nullptr; }

// Takes the tree's hold off a row instead of deleting it. The alive flag is cleared under the
// row's own lock first, so a task that still holds the row can tell that it has left the tree; the
// row goes with its last holder.
void CvTreeList::releaseItem(UiTreeItem* tree_item) {
  CvTreeItem* item = asTreeItem(tree_item);
  if (!item) {
    delete tree_item;
    return;
  }
  if (item == root_item_) root_item_ = nullptr;
  {
    const MutexGuard guard(*item);
    item->live_flags_ &= ~CvTreeItem::ITEM_ALIVE;
  }
  // The row lives on while tasks hold it.
  const Processor::AutoRef<CvTreeItem> drop = std::move(item->tree_hold_);
}

// Answers false because the row does not open here: a task lists the children, and the row opens
// when the result is applied, through TASK_EXPAND and onExpanded.
bool CvTreeList::canExpandItem(UiTreeItem* item, bool notify) {
  scheduleItem(asTreeItem(item), nullptr, TASK_EXPAND, notify);
  return false;
}

// ---- Rows from browser items.

CvTreeItem* CvTreeList::allocItem(std::unique_ptr<CvBrowserItem> browser_item) {
  return new CvTreeItem(std::move(browser_item));
}

// Makes a row that the tree holds one count of, or answers null for a null item or one that could
// not be filled. On failure the count is dropped rather than the row deleted, as refreshItem may
// have given the row to a probing task.
CvTreeItem* CvTreeList::makeItem(std::unique_ptr<CvBrowserItem> browser_item) {
  if (!browser_item) return nullptr;
  CvTreeItem* item = allocItem(std::move(browser_item));
  // The tree's count; the row was made with none.
  item->tree_hold_ = Processor::AutoRef<CvTreeItem>(item);
  if (!fillItem(item)) {
    item->live_flags_ &= ~CvTreeItem::ITEM_ALIVE;
    const Processor::AutoRef<CvTreeItem> drop = std::move(item->tree_hold_);
    return nullptr;
  }
  return item;
}

bool CvTreeList::fillItem(CvTreeItem* item) {
  refreshItem(item);
  CvBrowserItem& browser_item = *item->browserItem();
  item->setClosedIcon(browser_->getIcon(browser_item, 0));
  item->setOpenIcon(browser_->getOpenIcon(browser_item, 0));
  if (browser_->getItemImage(browser_item) > 0) {
    item->setOverlayIcon(browser_->getItemValue(browser_item, 0, 0));
  }
  item->setText(browser_->getText(browser_item));
  if (browser_item.isContainer()) item->setHasItems(true);
  item->setEnabled(isBrowserEnabled(item));
  item->setSelected(isBrowserCurrent(item) || isBrowserSelected(item));
  if (hasCheckBoxes()) item->setCheck(getBrowserCheck(item));
  return true;
}

void CvTreeList::refreshItem(CvTreeItem* item) {
  if (!item || !item->browserItem()) return;
  CvBrowserItem& browser_item = *item->browserItem();
  if (browser_item.isContainer()) {
    // CHILDREN_UNKNOWN hands the question to the worker, since looking into a folder may take
    // long; the answer comes back through TASK_PROBE_CHILDREN in applyAction. The other two hints
    // are settled at once.
    switch (browser_item.getChildHint()) {
      case CHILDREN_UNKNOWN:
        scheduleItem(item, nullptr, TASK_PROBE_CHILDREN, false);
        break;
      case CHILDREN_SOME:
        item->setHasItems(true);
        break;
      case CHILDREN_NONE:
        item->setHasItems(false);
        break;
    }
  }
  if (hasCheckBoxes()) {
    item->setCheckLocked(!browser_->acceptsItem(browser_item));
    item->setCheck(getBrowserCheck(item));
  }
  item->setClosedIcon(browser_->getIcon(browser_item, 0));
  item->setOpenIcon(browser_->getOpenIcon(browser_item, 0));
  item->setText(browser_->getText(browser_item));
}

bool CvTreeList::acceptsBrowserItem(const CvBrowserItem& browser_item) {
  if (!(getOptions() & TREE_ALL_ITEMS) && !browser_item.isContainer()) return false;
  return browser_->isShown(browser_item);
}

void CvTreeList::updateHasItems(CvTreeItem* item) {
  if (!item) return;
  const bool had = item->has(UiTreeItem::HASITEMS);
  const bool has = item->getFirst() != nullptr;
  item->setHasItems(has);
  if (had != has) repaint(item, true);
}

// The copy is made before the lock and the old item destroyed after it, since old outlives the
// guard; the lock covers only the exchange.
void CvTreeList::replaceBrowserItem(CvTreeItem* item, const CvBrowserItem& browser_item) {
  std::unique_ptr<CvBrowserItem> copy = browser_item.clone();
  std::unique_ptr<CvBrowserItem> old;
  {
    const MutexGuard guard(*item);
    old = std::exchange(item->browser_item_, std::move(copy));
  }
}

bool CvTreeList::isBrowserSelected(CvTreeItem* item) {
  return item && item->browserItem() && browser_->isSelected(*item->browserItem());
}

bool CvTreeList::isBrowserEnabled(CvTreeItem* item) {
  return item && item->browserItem() && browser_->isEnabled(*item->browserItem());
}

bool CvTreeList::isBrowserCurrent(CvTreeItem* item) {
  return item && cvSameItem(item->browserItem(), browser_->getCurrent());
}

int CvTreeList::getBrowserCheck(CvTreeItem* item) {
  return item && item->browserItem() ? browser_->getCheckState(*item->browserItem()) : 0;
}

std::unique_ptr<CvBrowser::iterator> CvTreeList::childIterator(CvTreeItem* item,
                                                               uint32_t /*flags*/) {
  const CvBrowserItem* parent = item ? item->browserItem() : nullptr;
  if (item && !parent) return nullptr;
  // Whether a probe or a full listing asks, the walk has begun when it comes back; a probe stops
  // at the first child it takes.
  return browser_->createIterator(parent, CvBrowser::ITERATE_FIRST);
}

CvTreeItem* CvTreeList::rowOf(const CvBrowserItem& browser_item) const {
  // A stack of rows in place of recursion, so deep trees cost no call depth. Items in folders that
  // are not listed are not found.
  std::vector<UiTreeItem*> pending;
  for (UiTreeItem* top = getFirstItem(); top; top = top->getNext()) pending.push_back(top);
  while (!pending.empty()) {
    UiTreeItem* at = pending.back();
    pending.pop_back();
    CvTreeItem* row = asTreeItem(at);
    if (row && cvSameItem(row->browserItem(), &browser_item)) return row;
    for (UiTreeItem* child = at->getFirst(); child; child = child->getNext()) {
      pending.push_back(child);
    }
  }
  return nullptr;
}

// ---- Tasks.

void CvTreeList::scheduleItem(CvTreeItem* item, const CvBrowserItem* key, uint32_t flags,
                              bool allow_expand) {
  // After stopTasks there is no manager, and the request is dropped before the cursor or the row
  // shows busy, as no task would come back to clear them.
  const Processor::AutoRef<_taskManager> manager = taskManagerRef();
  if (!manager) return;
  setListCursor(CURSOR_BUSY_ARROW);
  if (item && !item->has(UiTreeItem::BUSY)) {
    item->setBusy(true);
    repaint(item, true);
  }
  manager->addTask(item, key, flags, allow_expand);
}

void CvTreeList::applyAction(CvTreeItem* item, const CvBrowserItem* key, uint32_t action,
                             bool found, bool allow_expand, bool exact) {
  // With found, item is the key's own row; otherwise it is the nearest listed folder above it. The
  // switch takes a single TASK_ value: combined flags belong to scheduleItem and would match no
  // case here.
  if (!item) return;
  switch (action) {
    case TASK_REVEAL:
      scheduleItem(item, nullptr, TASK_EXPAND, allow_expand);
      break;
    case TASK_REFRESH_MARKS:
      refreshMarks(item);
      break;
    case TASK_GO_TO:
      // The key lies deeper than the listed rows: a task goes on expanding, and meanwhile this
      // folder becomes the current row.
      if (!found) scheduleItem(item, key, TASK_EXPAND, true);
      setCurrentItem(item, false);
      if (isBrowserSelected(item) && !item->isSelected()) {
        item->setSelected(true);
        repaint(item, false);
      }
      makeItemVisible(item);
      break;
    case TASK_EXPAND:
      if (item->isExpanded() || !allow_expand || exact) break;
      // The handler opens the row only if it has child rows by now, and otherwise takes its
      // expansion sign away.
      handle(this, uiSelector(SEL_EXPANDED, 0), item);
      break;
    case TASK_RELIST:
      scheduleItem(item, nullptr, TASK_DROP_MISSING | TASK_EXPAND, allow_expand);
      break;
    case TASK_RELIST_OPEN:
      if (item->isExpanded()) {
        scheduleItem(item, nullptr, TASK_DROP_MISSING | TASK_REFRESH_CHILDREN, allow_expand);
      }
      break;
    case TASK_REFRESH_CHILDREN:
      updateHasItems(item);
      for (UiTreeItem* child = item->getFirst(); child; child = child->getNext()) {
        // An open child is listed again as well, which brings this case back one level deeper; a
        // shut one only has its own icons, text and marks read again.
        const uint32_t flags =
            child->isExpanded() ? TASK_REFRESH | TASK_RELIST_OPEN : TASK_NO_LISTING | TASK_REFRESH;
        scheduleItem(asTreeItem(child), nullptr, flags, allow_expand);
      }
      break;
    case TASK_REFRESH:
      if (found && key) replaceBrowserItem(item, *key);
      refreshItem(item);
      repaint(item, true);
      if (CvTreeItem* parent = asTreeItem(item->getParent())) {
        scheduleItem(parent, parent->browserItem(), TASK_SORT, allow_expand);
      }
      break;
    case TASK_REMOVE:
      if (found) removeItem(item, false);
      break;
    case TASK_INSERT:
      // A row that exists already is not added twice; a new one goes in last and the sort then
      // moves it to its place.
      if (!found && key) {
        if (CvTreeItem* added = makeItem(key->clone())) {
          addItemLast(item, added, false);
          applyAction(item, key, TASK_SORT, found, allow_expand, exact);
        }
      }
      break;
    case TASK_COLLAPSE:
      if (found) collapseTree(item, true);
      break;
    case TASK_SORT:
      sortChildItems(item);
      break;
    case TASK_PROBE_CHILDREN: {
      const bool had = item->has(UiTreeItem::HASITEMS);
      // For a probe, exact carries the answer whether the folder has a child.
      item->setHasItems(exact);
      if (had != exact) repaint(item, true);
      break;
    }
    default:
      break;
  }
}

// ---- Finding a browser item's row.

void CvTreeList::locateBrowserItem(CvTreeItem* start, const CvBrowserItem* key, uint32_t action,
                                   bool schedule) {
  // An item this tree does not list, such as a file in a tree of folders, ends the search at once,
  // whatever the action.
  if (!key || !acceptsBrowserItem(*key)) return;
  if (!start) {
    // Tries the current row and the folders above it first, which spares a walk from the root when
    // the item is near; the first row that contains the key becomes the start.
    for (CvTreeItem* at = asTreeItem(getCurrentItem()); at; at = asTreeItem(at->getParent())) {
      if (!at->browserItem()) continue;
      const CvRelation relation = at->browserItem()->relation(*key);
      if (relation == REL_SAME) {
        applyAction(at, key, action, true, true, false);
        return;
      }
      if (relation == REL_CONTAINS) {
        start = at;
        break;
      }
    }
  }
  if (!start) {
    const CvBrowserProviders& providers = browser_->getProviders();
    const auto record = providers.find(key->getKey());
    if (record != providers.end() && root_item_ && record->second.providerRoot) {
      const CvBrowserProvider& provider = record->second;
      // The last argument lets both searches open and fill shut rows on the way, so the mount row
      // can be reached even when it has not been listed.
      CvTreeItem* at =
          findItemBelow(root_item_, provider.mountItem.get(), nullptr, true, true, true);
      if (at && !(provider.flags & CvBrowserProvider::kListChildren)) {
        at = findItemBelow(at, provider.providerRoot.get(), nullptr, true, true, true);
      }
      if (at && cvSameItem(provider.providerRoot.get(), key)) {
        applyAction(at, key, action, true, true, false);
        return;
      }
      start = at;
    }
    if (!start) start = root_item_;
    if (!start) return;
  }
  // Rows below a shut folder are not listed. For TASK_GO_TO to /a/b/c with /a open and /a/b shut,
  // the task opens /a/b and carries the key on; without schedule the action is dropped, since a
  // later opening lists the folder afresh.
  if (!start->isExpanded()) {
    if (schedule) scheduleItem(start, key, action | TASK_EXPAND, true);
    return;
  }
  for (UiTreeItem* child = start->getFirst(); child; child = child->getNext()) {
    CvTreeItem* row = asTreeItem(child);
    if (!row || !row->browserItem()) continue;
    const CvRelation relation = row->browserItem()->relation(*key);
    if (relation == REL_CONTAINS) {
      locateBrowserItem(row, key, action, schedule);
      return;
    }
    if (relation == REL_SAME) {
      applyAction(row, key, action, true, true, false);
      return;
    }
  }
  // No child is or holds the key, so the open folder gets the action with found false: TASK_INSERT
  // adds a row there, TASK_REMOVE does nothing.
  applyAction(start, key, action, false, true, false);
}

CvTreeItem* CvTreeList::findItemBelow(CvTreeItem* start, const CvBrowserItem* key, CvTreeItem* skip,
                                      bool null_if_missing, bool descend, bool expand) {
  if (!key || !start) return nullptr;
  CvTreeItem* best = root_item_;
  // Fills on the calling thread, unlike a scheduled task, because the search needs the rows at
  // once.
  if (expand && !start->isExpanded()) {
    start->setExpanded(true);
    populateItem(start);
  }
  UiTreeItem* at = descend ? start->getFirst() : start;
  while (at) {
    CvTreeItem* row = asTreeItem(at);
    const CvRelation relation =
        row && row->browserItem() ? row->browserItem()->relation(*key) : REL_UNRELATED;
    if (relation == REL_SAME) return row;
    // The walk enters a containing row and never comes back up, so if the key is not below it, the
    // result is null or, without null_if_missing, the deepest containing row.
    if (relation == REL_CONTAINS) {
      best = row;
      if (expand && !row->isExpanded()) {
        row->setExpanded(true);
        populateItem(row);
      }
      at = row->getFirst();
      continue;
    }
    at = at->getNext();
    if (at && at == skip) at = at->getNext();
  }
  return null_if_missing ? nullptr : best;
}

void CvTreeList::populateItem(CvTreeItem* item) {
  if (!item) return;
  // Rows that are there already stay; only what is missing is added.
  if (!item->getFirst()) {
    std::unique_ptr<CvBrowser::iterator> walk = childIterator(item, 1);
    for (; walk && walk->isValid(); walk->next()) {
      CvBrowserItem* child = walk->current();
      if (!child || !acceptsBrowserItem(*child)) continue;
      if (CvTreeItem* added = makeItem(child->clone())) addItemLast(item, added, false);
    }
  }
  // onExpanded sorts the rows and lays them out, or takes away the expansion sign when the listing
  // gave none.
  handle(this, uiSelector(SEL_EXPANDED, 0), item);
}

// ---- Expansion.

UiResult CvTreeList::onExpanded(const UiMessage& message) {
  CvTreeItem* item = asTreeItem(static_cast<UiTreeItem*>(message.data));
  if (!item) return 0;
  if (item->getFirst()) {
    item->setExpanded(true);
    if (!item->has(UiTreeItem::HASITEMS)) {
      item->setHasItems(true);
      repaint(item, true);
    }
    sortChildItems(item);
    recalc();
    if (item == getCurrentItem()) makeItemVisible(item, item->getLast());
  } else if (item->has(UiTreeItem::HASITEMS)) {
    item->setHasItems(false);
    repaint(item, true);
  }
  return 0;
}

UiResult CvTreeList::onCollapsed(const UiMessage& message) {
  auto* item = static_cast<UiTreeItem*>(message.data);
  // A shut folder keeps no rows, so opening it lists it afresh, and notices about items inside it
  // can be passed over meanwhile.
  if (item && item->getFirst()) removeItems(item->getFirst(), item->getLast(), false);
  return UiItemView::onOwnNotification(message);
}

// ---- The browser's changes.

void CvTreeList::processPendingChanges(uint32_t mask) {
  if (!browser_) return UiTreeList::processPendingChanges(mask);
  if (mask & (CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE)) {
    // Waiting tasks belong to the old listing, so the queue is emptied before new ones are
    // scheduled; the dropped ones are kept for the loop below.
    std::deque<Processor::AutoRef<_tagItemTask>> dropped;
    if (const Processor::AutoRef<_taskManager> manager = taskManagerRef()) {
      dropped = manager->clearTasks();
    }
    const CvBrowserItem* root = browser_->getRoot();
    // With the same root the open folders are relisted in place; another root drops the whole tree
    // and starts from one new row. A browser without a root leaves the tree empty.
    if (root_item_ && cvSameItem(root_item_->browserItem(), root)) {
      scheduleItem(root_item_, nullptr, TASK_RELIST_OPEN, true);
    } else {
      if (root_item_) removeItem(root_item_, false);
      root_item_ = nullptr;
      if (root) {
        root_item_ = makeItem(root->clone());
        if (root_item_) {
          addItemLast(nullptr, root_item_, false);
          scheduleItem(root_item_, nullptr, TASK_EXPAND, true);
        }
      }
    }
    // A row still waiting to open when its listing was dropped opens from the new listing: the
    // worker may not have taken the task yet, and the row would stay shut for good.
    for (const Processor::AutoRef<_tagItemTask>& task : dropped) {
      CvTreeItem* item = task->item.get();
      // Rows of a removed tree are no longer alive and are passed over.
      if ((task->flags & TASK_EXPAND) && item->isAlive() && !item->isExpanded()) {
        scheduleItem(item, task->key.get(), TASK_EXPAND, task->allowExpand);
      }
    }
  }
  // Comes after the part above because the search needs the root row. Nothing moves when the
  // current row already shows the item, so a selection made in this tree does not come back as a
  // jump.
  if (mask & CvBrowser::UPDATE_CURRENT) {
    const CvBrowserItem* current = browser_->getCurrent();
    CvTreeItem* shown = asTreeItem(getCurrentItem());
    if (!current) {
      setCurrentItem(nullptr, false);
    } else if (!shown || !cvSameItem(shown->browserItem(), current)) {
      showBrowserItem(*current);
    }
  }
  UiTreeList::processPendingChanges(mask);
}

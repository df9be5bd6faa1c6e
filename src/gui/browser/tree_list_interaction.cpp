// How the tree over a browser answers the user and the browser's notices: keys, the pointer,
// check marks with their propagation to parents, the context menu that the browser fills, and the
// queue of mark refreshes.
#include <algorithm>
#include <utility>
#include <vector>

#include "gui/browser/tree_lists.h"
#include "gui/menus/menu_pane.h"
#include "gui/widgets/scrollbar.h"
#include "runtime/base/scope_exit.h"

namespace {

bool isOneOf(uint32_t code, uint32_t key, uint32_t pad_key) {
  return code == key || code == pad_key;
}

}  // namespace

// ---- What the user does to rows.

void CvTreeList::setCurrentByUser(CvTreeItem* item, uint32_t code, uint32_t state) {
  if (!item) return;
  if ((getOptions() & TREE_FOLLOW_FOLDER) && item->browserItem()) {
    const CvBrowserItem* folder = item->browserItem();
    // A row that is no container stands for its parent's folder: picking a file row below docs
    // makes docs the browser's folder. A row without a parent leaves the folder as it was.
    if (!folder->isContainer()) {
      CvTreeItem* parent = asTreeItem(item->getParent());
      folder = parent ? parent->browserItem() : nullptr;
    }
    if (folder) browser_->setFolderItem(folder, false);
  }
  if (item->browserItem()) {
    // The row owns its browser item, and a notice sent during the selection may remove the row;
    // the copy keeps the argument valid until selectInBrowser returns.
    const std::unique_ptr<CvBrowserItem> picked = item->browserItem()->clone();
    selectInBrowser(*picked, code, state);
  }
  // The browser's notice may have removed the row.
  if (UiObject::isAlive(item) && item->isAlive()) setCurrentItem(item, false);
}

void CvTreeList::selectInBrowser(const CvBrowserItem& browser_item, uint32_t code, uint32_t state) {
  browser_->selectItem(browser_item, static_cast<int>(code), state, true);
}

bool CvTreeList::fillContextMenu(UiMenuPane* pane, CvTreeItem* item) {
  if (!item || !item->browserItem()) return false;
  return browser_->fillContextMenu(pane, item->browserItem()) != 0;
}

// Follows the browser without notifying it back. The old current row gives up its focus, and its
// selection too unless the browser still counts it as selected.
void CvTreeList::showBrowserItem(const CvBrowserItem& browser_item) {
  if (CvTreeItem* current = asTreeItem(getCurrentItem())) {
    current->setFocus(false);
    if (!isBrowserSelected(current)) current->setSelected(false);
    repaint(current, false);
    // The search starts at the old current row's parent.
    setCurrentItem(current->getParent(), false);
  }
  updateArea();
  const std::unique_ptr<CvBrowserItem> key = browser_item.clone();
  locateBrowserItem(nullptr, key.get(), TASK_GO_TO, true);
}

// Opens or shuts a row that the browser thinks may have children. For any other row the browser's
// answer is first set back to yes, then a new expansion is asked for.
void CvTreeList::toggleExpansion(CvTreeItem* item) {
  if (!item || !item->browserItem()) return;
  if (browser_->mayHaveChildren(*item->browserItem())) {
    if (isItemExpanded(item)) {
      collapseTree(item, true);
    } else {
      expandTree(item, true);
    }
    return;
  }
  // A folder found empty may be tried again.
  item->setExpanded(false);
  browser_->setHasChildren(*item->browserItem(), true);
  expandTree(item, true);
}

// Value 0 clears, 1 ticks, and 2 turns a ticked row (1) to 0 and any other state to 1. The browser
// changes the mark; the rows follow from its notices through the pending queue.
void CvTreeList::setCheckByUser(CvTreeItem* item, uint32_t state, int value) {
  if (!item) return;
  if (value == 2) value = item->getCheck() == 1 ? 0 : 1;
  CvTreeItem* target = item;
  if (browser_->getOptions() & BROWSER_PROPAGATES_CHECKS) {
    // With propagation, the mark goes to the highest folder whose children would all agree. Three
    // rows with marks 1, 1 and 0: ticking the third finds both siblings at 1, so the folder itself
    // is ticked. Clearing the first of 1, 1, 1 finds a sibling at 1, so only that row is handed
    // over.
    while (CvTreeItem* parent = asTreeItem(target->getParent())) {
      bool all_same = true;
      for (UiTreeItem* sibling = parent->getFirst(); sibling; sibling = sibling->getNext()) {
        if (sibling != target && sibling->getCheck() != value) {
          all_same = false;
          break;
        }
      }
      if (!all_same) break;
      // Ticking stops below a parent that is already ticked or that the browser does not accept;
      // clearing has no such bar and climbs as long as the siblings are clear.
      if (value == 1) {
        if (parent->getCheck() == 1) break;
        if (!parent->browserItem() || !browser_->acceptsItem(*parent->browserItem())) break;
      }
      target = parent;
    }
  }
  if (!target->browserItem()) return;
  {
    // The browser tells of every mark that the tick moves, and the rows are read again once it is
    // done: the tick's folders and every row below it show their new state before the next turn.
    const bool held = std::exchange(holding_marks_, true);
    const ScopeExit release([&] { holding_marks_ = held; });
    browser_->checkItem(*target->browserItem(), state, true, value);
  }
  // Inside a nested call the flag was already up, so only the outermost call reads the queue, once
  // the notices are in.
  if (!holding_marks_) refreshPendingMarks();
}

// Scrolls by a page, then moves the current row by the same distance, so it keeps its place on
// screen. With page 200, position -500 and the current row at 550, page up scrolls to -300 and
// looks for the row at 350; both rows sit at 50 in the window.
void CvTreeList::moveByPage(bool up, uint32_t code, uint32_t state) {
  const int page = verticalScrollbar() ? verticalScrollbar()->getPage() : getHeight();
  const UiPoint at = getPosition();
  setPosition(at.x, up ? at.y + page : at.y - page);
  UiTreeItem* current = getCurrentItem();
  if (!current) return;
  // The row a page away from the current one, or the first or last row past either end.
  const int y = current->getY() + (up ? -page : page);
  UiTreeItem* target = nullptr;
  if (y < 0) {
    target = getFirstItem();
  } else {
    // Row positions count from the top of the content, getItemAt from the window, so the scroll
    // position, read again after the move, is added.
    target = getItemAt(0, y + getPosition().y);
    if (!target && y >= getContentHeight()) {
      for (target = getLastItem(); target && target->isExpanded() && target->getLast();) {
        target = target->getLast();
      }
    }
    if (!target) target = current;
  }
  if (!target) return;
  makeItemVisible(target);
  if (target == current) return;
  if (CvTreeItem* row = asTreeItem(target)) setCurrentByUser(row, code, state);
}

// ---- Messages.

UiResult CvTreeList::onFocusIn(const UiMessage& message) {
  // Gives the keys a row to start from, without a notice, so gaining the focus selects nothing in
  // the browser.
  if (!getCurrentItem() && getFirstItem()) setCurrentItem(getFirstItem(), false);
  return UiTreeList::onFocusIn(message);
}

// The moving keys pick a target row, which the shared end scrolls into view and makes current
// through setCurrentByUser; keys that act by themselves return early.
UiResult CvTreeList::onKeyPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYPRESS, message.data)) return 1;
  UiTreeItem* item = getCurrentItem() ? getCurrentItem() : getFirstItem();
  UiTreeItem* target = nullptr;
  const uint32_t code = event.code;
  const bool hover = getOptions() & TREELIST_HOVERTRACK;
  // With hover tracking a row with children counts as open even when it is not marked expanded, so
  // Up and Down walk into it.
  const auto showsChildren = [hover](const UiTreeItem* at) {
    return at->getFirst() && (hover || at->isExpanded());
  };
  // The next row down the screen: the first child of an open row, else the next sibling, else the
  // next sibling of the closest ancestor that has one; null after the last row.
  const auto nextInOrder = [&](UiTreeItem* at) -> UiTreeItem* {
    if (showsChildren(at)) return at->getFirst();
    while (!at->getNext() && at->getParent()) at = at->getParent();
    return at->getNext();
  };
  if (isOneOf(code, KC_UP, KC_KP_UP)) {
    if (!item) return 1;
    // One row up is the deepest last row shown under the previous sibling; a first child goes up
    // to its parent, and the first top row has no target.
    if (UiTreeItem* previous = item->getPrev()) {
      target = previous;
      while (showsChildren(target)) target = target->getLast();
    } else {
      target = item->getParent();
    }
    if (target) makeItemVisible(target);
  } else if (isOneOf(code, KC_DOWN, KC_KP_DOWN)) {
    if (!item) return 1;
    target = nextInOrder(item);
    if (target) makeItemVisible(target);
  } else if (isOneOf(code, KC_RIGHT, KC_KP_RIGHT)) {
    if (!item) return 1;
    if (item->isExpanded()) {
      target = item->getFirst() ? item->getFirst() : nextInOrder(item);
    } else if (item->has(UiTreeItem::HASITEMS) || item->getFirst()) {
      expandTree(item, true);
      target = item;
    } else {
      target = nextInOrder(item);
    }
  } else if (isOneOf(code, KC_LEFT, KC_KP_LEFT)) {
    if (!item) return 1;
    if (!hover && item->isExpanded() && (item->has(UiTreeItem::HASITEMS) || item->getFirst())) {
      collapseTree(item, true);
      target = item;
    } else if (item->getParent()) {
      target = item->getParent();
    } else if (item->getPrev()) {
      target = item->getPrev();
    } else {
      target = item;
    }
  } else if (isOneOf(code, KC_HOME, KC_KP_HOME)) {
    target = getFirstItem();
  } else if (isOneOf(code, KC_END, KC_KP_END)) {
    target = getLastItem();
    while (target) {
      if (target->getLast() && target->isExpanded()) {
        target = target->getLast();
      } else if (target->getNext()) {
        target = target->getNext();
      } else {
        break;
      }
    }
  } else if (isOneOf(code, KC_PAGEUP, KC_KP_PAGEUP) || isOneOf(code, KC_PAGEDOWN, KC_KP_PAGEDOWN)) {
    moveByPage(isOneOf(code, KC_PAGEUP, KC_KP_PAGEUP), code, event.state);
    return 1;
  } else if (isOneOf(code, KC_SPACE, KC_KP_SPACE)) {
    CvTreeItem* row = asTreeItem(item);
    if (row && hasCheckBoxes() && row->browserItem() &&
        browser_->acceptsItem(*row->browserItem())) {
      setCheckByUser(row, event.state, 2);
    }
    target = item;
  } else if (isOneOf(code, KC_RETURN, KC_KP_ENTER)) {
    UiTreeItem* current = getCurrentItem();
    // Return acts as a double click first, which may open or shut the row or change which row is
    // current, so the current row is read again before the command is sent.
    handle(this, uiSelector(SEL_DOUBLECLICKED, 0), current);
    current = getCurrentItem();
    if (current && current->isEnabled() && (current->isExpanded() || current->acceptsEnter())) {
      handle(this, uiSelector(SEL_COMMAND, 0), current);
      return 1;
    }
    return 0;
  } else if (code == KC_KP_ADD) {
    if (getCurrentItem() && !getCurrentItem()->isExpanded()) {
      handle(this, uiSelector(SEL_DOUBLECLICKED, 0), getCurrentItem());
    }
    return 1;
  } else if (code == KC_KP_SUBTRACT) {
    if (getCurrentItem() && getCurrentItem()->isExpanded()) {
      handle(this, uiSelector(SEL_DOUBLECLICKED, 0), getCurrentItem());
    }
    return 1;
  } else if (code == KC_KP_MULTIPLY) {
    handle(this, uiSelector(SEL_TRIPLECLICKED, 0), getCurrentItem());
    return 1;
  } else {
    return 0;
  }
  if (target) makeItemVisible(target);
  if (target && target != getCurrentItem()) {
    if (CvTreeItem* row = asTreeItem(target)) setCurrentByUser(row, code, event.state);
  }
  return 1;
}

UiResult CvTreeList::onKeyRelease(const UiMessage& message) {
  const UiEvent& event = message.event();
  if (!isEnabled()) return 0;
  if (notify(SEL_KEYRELEASE, message.data)) return 1;
  const uint32_t code = event.code;
  if (code == KC_KP_MULTIPLY || code == KC_KP_ADD || code == KC_KP_SUBTRACT) return 1;
  if (code >= KC_KP_HOME && code <= KC_KP_END) return 1;
  if (code >= KC_HOME && code <= KC_END) return 1;
  if (isOneOf(code, KC_RETURN, KC_KP_ENTER)) {
    return getCurrentItem() && getCurrentItem()->isExpanded() ? 1 : 0;
  }
  return 0;
}

UiResult CvTreeList::onLeftBtnPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 1;
  CvTreeItem* item = asTreeItem(getItemAt(event.windowX, event.windowY));
  if (!item) return 1;
  const int hit = hitItem(item, event.windowX, event.windowY);
  if (hit == 3) {
    toggleExpansion(item);
    return 1;
  }
  // The second press of a double click counts as such everywhere but on part 1, the check mark,
  // where quick presses go on toggling.
  if (hit != 1 && event.clickCount == 2) {
    return handle(this, uiSelector(SEL_DOUBLECLICKED, 0), item);
  }
  if (handle(this, uiSelector(SEL_CLICKED, 0), item)) return 1;
  // A press on part 1 moves the mark, and so does a press elsewhere on the browser's current row.
  // A row the browser does not accept is asked for 0, so it can be cleared but not ticked.
  if ((hit == 1 || isBrowserCurrent(item)) && hasCheckBoxes()) {
    const bool may = item->browserItem() && browser_->acceptsItem(*item->browserItem());
    setCheckByUser(item, event.state, may ? 2 : 0);
  }
  if (UiObject::isAlive(item) && item->isAlive()) setCurrentByUser(item, 0, event.state);
  return 1;
}

UiResult CvTreeList::onRightBtnRelease(const UiMessage& message) {
  const UiEvent& event = message.event();
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (!isEnabled()) return 0;
  CvTreeItem* item = asTreeItem(getItemAt(event.windowX, event.windowY));
  if (!item || hitItem(item, event.windowX, event.windowY) == 3) return 0;
  setCurrentByUser(item, event.code, event.state);
  // The event record lives only as long as this message: the menu gets a copy.
  if (UiCorvaneApp* app = corvane()) {
    app->executeAsync(this, ID_CONTEXT_MENU, new MenuRequest(event), nullptr, true);
  }
  return 0;
}

UiResult CvTreeList::onClicked(const UiMessage& message) {
  return send(getTarget(), SEL_CLICKED, getMessage(), message.data);
}

UiResult CvTreeList::onDoubleClicked(const UiMessage& message) {
  if (send(getTarget(), SEL_DOUBLECLICKED, getMessage(), message.data)) return 1;
  auto* item = static_cast<UiTreeItem*>(message.data);
  if (!item) return 1;
  toggleExpansion(asTreeItem(item));
  return 0;
}

UiResult CvTreeList::onChoreMenu(const UiMessage& message) {
  // A pane stays alive after openAt until the next request or destroy(), so the old one is closed
  // here first.
  if (menu_pane_) {
    menu_pane_->destroy();
    menu_pane_.reset();
  }
  // The void pointer is turned back into the parameter base first and then into the derived
  // request. Without a request the menu is for the current row and opens at its corner.
  const auto* request =
      static_cast<MenuRequest*>(static_cast<UiCorvaneApp::choreParam*>(message.data));
  CvTreeItem* item = request ? asTreeItem(getItemAt(request->event.windowX, request->event.windowY))
                             : asTreeItem(getCurrentItem());
  menu_pane_ = std::make_unique<UiMenuPane>(this, 0);
  if (fillContextMenu(menu_pane_.get(), item)) {
    menu_pane_->create();
    UiPoint at;
    if (request) {
      at = request->event.rootPoint();
    } else if (item) {
      at = translateToRoot({item->getX() + getPosition().x, item->getY() + getPosition().y});
    }
    menu_pane_->processPendingChanges(~0u);
    menu_pane_->openAt(nullptr, at.x, at.y);
  }
  return 1;
}

// ---- The browser's mark notices.

UiResult CvTreeList::onBrowserMarks(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  // A check mark that propagates reaches the item's folders and everything below it; any other
  // mark only the item's own row. A change that names no item may have changed any row.
  const int set = browser_->getLastChange().set;
  const bool branch = (browser_->getOptions() & BROWSER_PROPAGATES_CHECKS) &&
                      (!item || set == CvBrowser::MARK_CHECKED || set == CvBrowser::MARK_EXCLUDED);
  if (!item && !branch) return 0;
  // The queue outlives the message, so it keeps a copy of the item; an empty key stands for the
  // whole tree.
  pending_updates_.push_back({cvClone(item), branch});
  if (holding_marks_) return 0;
  // One queued call reads every notice that came before its turn.
  if (UiCorvaneApp* app = corvane()) {
    app->executeAsync(this, ID_PENDING_MARKS, nullptr, nullptr, true);
  } else {
    // Without the application's call queue there is no later turn to wait for.
    refreshPendingMarks();
  }
  return 0;
}

UiResult CvTreeList::onChorePending(const UiMessage&) {
  refreshPendingMarks();
  return 1;
}

void CvTreeList::refreshPendingMarks() {
  // The queue is emptied before the walk, so a notice that arrives during it starts a new queue.
  // The local copy lives to the end, which keeps the key pointers in branches valid.
  const std::deque<PendingUpdate> updates = std::exchange(pending_updates_, {});
  // The branches read so far: a notice inside one of them has been read with it, as every notice
  // of the queue came before.
  std::vector<const CvBrowserItem*> branches;
  bool everything = false;
  for (const PendingUpdate& update : updates) {
    if (everything) break;
    if (!update.branch) {
      locateBrowserItem(nullptr, update.key.get(), TASK_REFRESH_MARKS, false);
      continue;
    }
    if (!update.key) {
      everything = true;
      refreshBranch(nullptr);
      continue;
    }
    // For branch notices on /a, /a/b and /c, in that order, only /a and /c are walked: /a contains
    // /a/b.
    const bool read = std::ranges::any_of(branches, [&](const CvBrowserItem* done) {
      const CvRelation relation = done->relation(*update.key);
      return relation == REL_SAME || relation == REL_CONTAINS;
    });
    if (read) continue;
    branches.push_back(update.key.get());
    refreshBranch(update.key.get());
  }
}

void CvTreeList::refreshBranch(const CvBrowserItem* key) {
  bool same = !key;
  CvTreeItem* row = key ? nearestRow(*key, same) : root_item_;
  if (!row) return;
  for (CvTreeItem* above = asTreeItem(row->getParent()); above;
       above = asTreeItem(above->getParent())) {
    refreshMarks(above);
  }
  // A row not listed leaves its nearest listed folder, whose listed rows hold nothing of it.
  if (!same) return refreshMarks(row);
  // Every listed row below, in the order of the tree; only those on screen are repainted.
  for (UiTreeItem* at = row; at;) {
    refreshMarks(asTreeItem(at));
    // Children first, then siblings, climbing back when a level ends; reaching the starting row
    // again ends the walk, so its own siblings are never touched.
    if (at->getFirst()) {
      at = at->getFirst();
      continue;
    }
    while (at != row && !at->getNext()) at = at->getParent();
    at = at == row ? nullptr : at->getNext();
  }
}

// Finds the key's row or else the deepest listed row that contains it, falling back to the root
// row; same tells whether it is the key's own. Unlike locateBrowserItem it opens, fills and
// schedules nothing.
CvTreeItem* CvTreeList::nearestRow(const CvBrowserItem& key, bool& same) {
  same = false;
  const auto relationOf = [&key](const CvTreeItem* row) {
    return row && row->browserItem() ? row->browserItem()->relation(key) : REL_UNRELATED;
  };
  // A tick is nearly always on the current row or near it.
  CvTreeItem* start = nullptr;
  for (CvTreeItem* at = asTreeItem(getCurrentItem()); at && !start;
       at = asTreeItem(at->getParent())) {
    const CvRelation relation = relationOf(at);
    if (relation == REL_SAME) {
      same = true;
      return at;
    }
    if (relation == REL_CONTAINS) start = at;
  }
  if (!start) {
    // Another provider's items are found through the row that it is mounted under.
    const CvBrowserProviders& providers = browser_->getProviders();
    const auto record = providers.find(key.getKey());
    if (record != providers.end() && root_item_ && record->second.providerRoot) {
      const CvBrowserProvider& provider = record->second;
      CvTreeItem* mount =
          findItemBelow(root_item_, provider.mountItem.get(), nullptr, true, true, false);
      CvTreeItem* at = mount;
      // Unless the provider lists its children straight under the mount row, its root has a row of
      // its own there. If that row is not listed, the mount row serves as the start.
      if (mount && !(provider.flags & CvBrowserProvider::kListChildren)) {
        at = findItemBelow(mount, provider.providerRoot.get(), nullptr, true, true, false);
        if (at && cvSameItem(provider.providerRoot.get(), &key)) {
          same = true;
          return at;
        }
      }
      start = at ? at : mount;
    }
  }
  if (!start) {
    start = root_item_;
    if (!start) return nullptr;
    if (relationOf(start) == REL_SAME) {
      same = true;
      return start;
    }
  }
  // Steps down one level at each row that contains the key. For /a/b/c with /a and /a/b listed but
  // not the last, start ends on /a/b and same stays false.
  for (UiTreeItem* child = start->getFirst(); child;) {
    CvTreeItem* row = asTreeItem(child);
    const CvRelation relation = relationOf(row);
    if (relation == REL_SAME) {
      same = true;
      return row;
    }
    if (relation == REL_CONTAINS) {
      start = row;
      child = row->getFirst();
      continue;
    }
    child = child->getNext();
  }
  return start;
}

void CvTreeList::refreshMarks(CvTreeItem* item) {
  if (!item) return;
  bool changed = false;
  if (const bool selected = isBrowserSelected(item); item->isSelected() != selected) {
    item->setSelected(selected);
    changed = true;
  }
  if (const bool enabled = isBrowserEnabled(item); item->isEnabled() != enabled) {
    item->setEnabled(enabled);
    changed = true;
  }
  if (hasCheckBoxes()) {
    if (const int check = getBrowserCheck(item); item->getCheck() != check) {
      item->setCheck(check);
      changed = true;
    }
  }
  if (changed) repaint(item, false);
}

UiResult CvTreeList::onChoreForget(const UiMessage&) {
  // The chore has run, so its handle is void; if it were kept, the destructor would try to remove
  // a chore that is gone.
  chore_handle_ = {};
  return 0;
}

UiResult CvTreeList::onBrowserInserted(const UiMessage& message) {
  // A shut folder is left alone, as its rows are listed afresh when it opens.
  locateBrowserItem(nullptr, static_cast<const CvBrowserItem*>(message.data), TASK_INSERT, false);
  return 1;
}

UiResult CvTreeList::onBrowserDeleted(const UiMessage& message) {
  // Only an exact match is removed; where the search ends at a containing folder, TASK_REMOVE does
  // nothing.
  locateBrowserItem(nullptr, static_cast<const CvBrowserItem*>(message.data), TASK_REMOVE, false);
  return 1;
}

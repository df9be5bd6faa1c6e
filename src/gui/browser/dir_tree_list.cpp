// The folder tree over a file browser: folders (and files or hidden entries when asked) sorted as
// the file browser sorts them, expanded folders watched for changes, links that lead to their
// folders, the file browser's change notices, a rebuild deferred to an idle moment under the wait
// cursor, and newly made rows whose marks settle one per idle turn.
#include "gui/browser/file_browser.h"
#include "gui/browser/tree_lists.h"

UI_DEFINE_CLASS(CvDirTreeItem, CvTreeItem);
// The two chores have ids of their own, so a row refresh and a deferred rebuild can be pending at
// the same time without one being taken for the other.
UI_DEFINE_CLASS(CvDirTreeList, CvTreeList, on<&CvDirTreeList::onKeyPress>(SEL_KEYPRESS),
                on<&CvDirTreeList::onExpanded>(SEL_EXPANDED),
                on<&CvDirTreeList::onCollapsed>(SEL_COLLAPSED),
                on<&CvDirTreeList::onBrowserChange>(SEL_COMMAND, ID_PENDING_CHANGES),
                on<&CvDirTreeList::onChoreRefresh>(SEL_CHORE, CvDirTreeList::ID_REFRESH_CHORE),
                on<&CvDirTreeList::onChoreDeferred>(SEL_CHORE, CvDirTreeList::ID_DEFERRED_CHORE),
                on<&CvDirTreeList::onDoubleClicked>(SEL_DOUBLECLICKED),
                on<&CvDirTreeList::onChoreMenu>(SEL_CHORE, CvTreeList::ID_CONTEXT_MENU));

namespace {

// The same number as the symlink row of the kind table in file_browser.cpp; the two must stay
// equal.
constexpr int32_t kLinkKind = 5;

// Null for a null item and for one that is not a file item. The cast drops const because callers
// set flags and resolve links on the item they get.
CvFileBrowserItem* asFile(const CvBrowserItem* item) {
  return const_cast<CvFileBrowserItem*>(dynamic_cast<const CvFileBrowserItem*>(item));
}

bool isLink(CvFileBrowserItem& file) {
  const int32_t kind = file.getKind();
  return kind == kLinkKind || kind == CvFileBrowserItem::KIND_SHORTCUT;
}

// What a link leads to, or the item itself.
CvFileBrowserItem& followed(CvFileBrowserItem& file) {
  if (isLink(file)) {
    if (CvFileBrowserItem* target = file.getLinkTarget()) return *target;
  }
  return file;
}

// A link to a folder counts as a folder here, while a link whose target cannot be had is judged by
// its own item.
bool isFolder(CvFileBrowserItem& file) { return followed(file).isContainerItem(); }
bool isPlainFile(CvFileBrowserItem& file) { return followed(file).isPlainFile(); }

// A link's name is its target's; empty without one.
std::u16string shownName(CvFileBrowserItem& file) {
  if (!isLink(file)) return file.name();
  CvFileBrowserItem* target = file.getLinkTarget();
  return target ? target->name() : std::u16string();
}

}  // namespace

// ---- Rows.

void CvDirTreeItem::setOpenIcon(UiIcon* icon) {
  // A null icon is ignored, so a row keeps the icon it had when the browser has none to offer.
  if (icon) CvTreeItem::setOpenIcon(icon);
}

void CvDirTreeItem::setClosedIcon(UiIcon* icon) {
  if (icon) CvTreeItem::setClosedIcon(icon);
}

// ---- Life.

CvDirTreeList::CvDirTreeList() = default;

CvDirTreeList::CvDirTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser,
                             uint32_t options, const UiRectangle& bounds)
    : CvTreeList(parent, std::move(browser), options, bounds) {
  setFlag(FLAG_CHANGED);
  enableChangeUpdates();
  // The browser travels as an untyped pointer and compareItems casts it back to CvBrowser, so the
  // type passed here and the type cast to there must agree.
  setSortFunc(&CvDirTreeList::compareItems, browser_.get());
}

CvDirTreeList::~CvDirTreeList() {
  if (getApp()) {
    // A pending deferred chore still owes the end of the wait cursor that processPendingChanges
    // began. Without this call the application would keep the wait cursor after the tree is gone.
    if (deferred_chore_) {
      getApp()->endWaitCursor();
      deferred_chore_ = getApp()->removeChore(deferred_chore_);
    }
    if (refresh_chore_) refresh_chore_ = getApp()->removeChore(refresh_chore_);
  }
  // The rows leave here, while the folder tree's releaseItem still answers for them.
  clearItems(false);
}

void CvDirTreeList::destroy() {
  if (refresh_chore_ && getApp()) refresh_chore_ = getApp()->removeChore(refresh_chore_);
  CvTreeList::destroy();
}

int CvDirTreeList::compareItems(const UiTreeItem& a, const UiTreeItem& b, void* file_browser) {
  const auto* first = dynamic_cast<const CvTreeItem*>(&a);
  const auto* second = dynamic_cast<const CvTreeItem*>(&b);
  auto* browser = static_cast<CvBrowser*>(file_browser);
  // Rows that carry no browser item cannot be compared by the browser, so they fall back to the
  // plain ascending order of the toolkit.
  if (!first || !second || !first->browserItem() || !second->browserItem() || !browser) {
    return UiTreeList::ascending(a, b, nullptr);
  }
  return browser->compareItems(*first->browserItem(), a.getText(), *second->browserItem(),
                               b.getText());
}

// ---- Watching.

void CvDirTreeList::watchItem(CvTreeItem* item) {
  auto* row = dynamic_cast<CvDirTreeItem*>(item);
  auto* browser = dynamic_cast<CvFileBrowser*>(browser_.get());
  // A row is watched once at most. The flag takes the result of watchFolder, so a folder that
  // could not be watched is tried again at its next expansion.
  if (!row || row->watched || !browser || !asFile(row->browserItem())) return;
  row->watched = browser->watchFolder(*row->browserItem());
}

void CvDirTreeList::unwatchItem(CvTreeItem* item) {
  auto* row = dynamic_cast<CvDirTreeItem*>(item);
  auto* browser = dynamic_cast<CvFileBrowser*>(browser_.get());
  if (!row || !row->watched) return;
  if (browser && row->browserItem()) browser->unwatchFolder(*row->browserItem());
  row->watched = false;
}

void CvDirTreeList::releaseItem(UiTreeItem* tree_item) {
  // The queue holds bare row pointers, so the row must leave it before the base class releases it;
  // otherwise onChoreRefresh would later touch a deleted row. Unwatching comes first too, as it
  // needs the row's browser item.
  if (CvTreeItem* item = asTreeItem(tree_item)) {
    unwatchItem(item);
    std::erase(dirty_items_, item);
  }
  CvTreeList::releaseItem(tree_item);
}

void CvDirTreeList::replaceBrowserItem(CvTreeItem* item, const CvBrowserItem& browser_item) {
  auto* row = dynamic_cast<CvDirTreeItem*>(item);
  // The watch is set on the directory of the row's present item. It is taken off before the item
  // is replaced and put on the new one afterwards, or the old directory would go on sending
  // notices.
  if (row && row->watched) {
    unwatchItem(item);
    CvTreeList::replaceBrowserItem(item, browser_item);
    watchItem(item);
  } else {
    CvTreeList::replaceBrowserItem(item, browser_item);
  }
}

// ---- Rows from file items.

CvTreeItem* CvDirTreeList::allocItem(std::unique_ptr<CvBrowserItem> browser_item) {
  // Rows must be of this type, since watchItem and unwatchItem find the watched flag by a dynamic
  // cast and pass over other rows.
  return new CvDirTreeItem(std::move(browser_item));
}

bool CvDirTreeList::acceptsBrowserItem(const CvBrowserItem& browser_item) {
  CvFileBrowserItem* file = asFile(&browser_item);
  if (!file) return CvTreeList::acceptsBrowserItem(browser_item);
  // Without TREE_ALL_ITEMS only folders and links that lead to folders pass. The hidden flag is
  // read from the link itself, not from its target, and the browser's own kind mask and filter
  // decide last.
  if (!(getOptions() & TREE_ALL_ITEMS) && !isFolder(*file)) return false;
  if (!(getOptions() & TREE_HIDDEN_ITEMS) && (file->getFlags() & CvFileBrowserItem::FLAG_HIDDEN)) {
    return false;
  }
  return browser_->isShown(browser_item);
}

bool CvDirTreeList::fillItem(CvTreeItem* item) {
  CvBrowserItem& browser_item = *item->browserItem();
  CvFileBrowserItem* file = asFile(&browser_item);
  if (!file || browser_item.isContainer()) {
    item->setClosedIcon(browser_->getIcon(browser_item, 0));
    item->setOpenIcon(browser_->getOpenIcon(browser_item, 0));
    if (browser_->getItemImage(browser_item) > 0) {
      item->setOverlayIcon(browser_->getItemValue(browser_item, 0, 0));
    }
  } else {
    UiIcon* icon = CvFileBrowser::getIconByIndex(kFileIcon);
    item->setClosedIcon(icon);
    item->setOpenIcon(icon);
  }
  // The row is marked as having children on the hint alone, without listing the folder; the
  // listing can wait until the user expands it.
  if (browser_item.isContainer() && browser_item.getChildHint() != CHILDREN_NONE) {
    item->setHasItems(true);
  }
  const UiString text = browser_->getText(browser_item);
  const bool is_root = cvSameItem(&browser_item, browser_->getRoot());
  // A row without text is turned down, except for the root, whose name may be empty.
  if (text.empty() && !is_root) return false;
  item->setText(text);
  // One pending chore serves the whole queue. A row that is not a file is not queued, and if the
  // queue is empty when the chore fires it returns at once.
  if (!refresh_chore_ && getApp()) refresh_chore_ = getApp()->addChore(this, ID_REFRESH_CHORE);
  if (file) dirty_items_.push_back(item);
  item->setEnabled(isBrowserEnabled(item));
  item->setSelected(isBrowserSelected(item));
  // Last, once the row is complete: the search may move the current row to it.
  if (cvSameItem(browser_->getCurrent(), &browser_item)) showBrowserItem(*browser_->getCurrent());
  return true;
}

UiResult CvDirTreeList::onChoreRefresh(const UiMessage&) {
  // Cleared first, because the chore has fired. A stale handle would keep fillItem from adding the
  // next one.
  refresh_chore_ = {};
  if (dirty_items_.empty()) return 0;
  CvTreeItem* item = dirty_items_.front();
  dirty_items_.erase(dirty_items_.begin());
  refreshItem(item);
  repaint(item, true);
  // With three rows queued, the first two turns each settle one row and add a chore again, and the
  // third settles the last and adds none.
  if (!dirty_items_.empty() && getApp()) {
    refresh_chore_ = getApp()->addChore(this, ID_REFRESH_CHORE);
  }
  return 0;
}

// ---- Expansion.

bool CvDirTreeList::canExpandItem(UiTreeItem* tree_item, bool notify) {
  CvTreeItem* item = asTreeItem(tree_item);
  CvFileBrowserItem* file = item ? asFile(item->browserItem()) : nullptr;
  if (file) {
    if (file->getChildHint() == CHILDREN_NONE) return false;
    // A link's row does not open in place. It is closed again, its target is revealed from the
    // root down and selected in the browser, and the expansion is refused. A link with no existing
    // folder behind it goes on to the ordinary rule.
    if (isLink(*file)) {
      item->setExpanded(false);
      CvFileBrowserItem* target = file->getLinkTarget();
      if (target && target->exists() && target->isContainerItem()) {
        // A clone, so that the key does not hang on the link item, which owns the target, while
        // the tree and the browser act on it.
        const std::unique_ptr<CvBrowserItem> key = target->clone();
        scheduleItem(root_item_, key.get(), TASK_REVEAL, true);
        selectInBrowser(*key, 0, 0);
        return false;
      }
    }
  }
  return CvTreeList::canExpandItem(tree_item, notify);
}

UiResult CvDirTreeList::onExpanded(const UiMessage& message) {
  CvTreeItem* item = asTreeItem(static_cast<UiTreeItem*>(message.data));
  // Only a row that already has child rows is watched here; an expansion that shows nothing yet
  // has nothing to keep up to date.
  if (item && item->getFirst()) watchItem(item);
  return CvTreeList::onExpanded(message);
}

UiResult CvDirTreeList::onCollapsed(const UiMessage& message) {
  if (CvTreeItem* item = asTreeItem(static_cast<UiTreeItem*>(message.data))) unwatchItem(item);
  return CvTreeList::onCollapsed(message);
}

void CvDirTreeList::applyAction(CvTreeItem* item, const CvBrowserItem* key, uint32_t action,
                                bool found, bool allow_expand, bool exact) {
  if (action == TASK_GO_TO && item) {
    CvFileBrowserItem* file = asFile(key);
    // FLAG_EXPAND on the key asks that the folder be opened once it is reached, and a row already
    // open needs no task.
    if (found && !item->isExpanded() && file &&
        (file->getFlags() & CvFileBrowserItem::FLAG_EXPAND)) {
      scheduleItem(item, nullptr, TASK_EXPAND, true);
    }
    // The search ends at the row reached for the root, whose name is empty, and for items that
    // are not files.
    if (!found && !(file && !shownName(*file).empty())) found = true;
  }
  CvTreeList::applyAction(item, key, action, found, allow_expand, exact);
}

// ---- The browser's changes.

void CvDirTreeList::processPendingChanges(uint32_t mask) {
  // While a rebuild waits, further changes only add their bits to the mask. UPDATE_CHILDREN
  // followed by UPDATE_CURRENT thus leads to one pass over both, under one wait cursor.
  if (deferred_chore_) {
    deferred_mask_ |= mask;
    return;
  }
  if (mask & (CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE)) {
    // Without an application there is no idle moment to wait for, and the change is handled at
    // once below.
    if (UiApp* app = getApp()) {
      app->beginWaitCursor();
      deferred_chore_ = app->addChore(this, ID_DEFERRED_CHORE);
      deferred_mask_ |= mask;
      return;
    }
  }
  CvTreeList::processPendingChanges(mask);
  if (!(mask & (CvBrowser::UPDATE_CURRENT | CvBrowser::UPDATE_RESELECT))) return;
  auto* browser = dynamic_cast<CvFileBrowser*>(browser_.get());
  CvFileBrowserItem* current_file = browser ? browser->getCurrentFileItem() : nullptr;
  CvTreeItem* current = asTreeItem(getCurrentItem());
  // The rest applies only when the tree's current row already stands for the browser's current
  // file; its item is then exchanged for the browser's, whose flags may differ.
  if (!current || !current_file || !cvSameItem(current->browserItem(), current_file)) return;
  if (!current->isExpanded() && (current_file->getFlags() & CvFileBrowserItem::FLAG_EXPAND)) {
    scheduleItem(current, nullptr, TASK_EXPAND, true);
  }
  replaceBrowserItem(current, *current_file);
}

UiResult CvDirTreeList::onChoreDeferred(const UiMessage&) {
  // The handle is cleared before the work, so that a change arriving meanwhile adds a chore of its
  // own. The base method is called directly, because the override would see the same bits and
  // defer them again.
  deferred_chore_ = {};
  CvTreeList::processPendingChanges(std::exchange(deferred_mask_, 0));
  if (getApp()) getApp()->endWaitCursor();
  return 1;
}

UiResult CvDirTreeList::onBrowserChange(const UiMessage& message) {
  const auto* change = static_cast<const CvFileBrowserChange*>(message.data);
  if (!change) return 1;
  // A notice may come without an item, and such a one is passed over.
  const auto locate = [this](const CvBrowserItem* item, uint32_t action) {
    if (item) locateBrowserItem(nullptr, item, action, false);
  };
  switch (change->kind) {
    case CvFileBrowserChange::CREATED:
      locate(change->first, TASK_INSERT);
      break;
    case CvFileBrowserChange::DELETED:
      locate(change->first, TASK_REMOVE);
      break;
    case CvFileBrowserChange::RENAMED:
      // A rename is a removal and an insertion, which lets the new name find its own place in the
      // sort order.
      locate(change->first, TASK_REMOVE);
      locate(change->second, TASK_INSERT);
      break;
    case CvFileBrowserChange::CHANGED:
      // With an item, just that folder is listed again and its row refreshed; without one,
      // everything is updated.
      if (change->first) {
        locate(change->first, TASK_RELIST_OPEN);
        locate(change->first, TASK_REFRESH);
      } else {
        processPendingChanges(CvBrowser::UPDATE_ALL);
      }
      break;
    case CvFileBrowserChange::CLOSED:
      locate(change->first, TASK_COLLAPSE);
      break;
    default:
      break;
  }
  return 1;
}

// ---- What the user does.

void CvDirTreeList::selectInBrowser(const CvBrowserItem& browser_item, uint32_t code,
                                    uint32_t state) {
  auto* browser = dynamic_cast<CvFileBrowser*>(browser_.get());
  CvFileBrowserItem* picked = asFile(&browser_item);
  if (browser && picked) {
    // A picked link is followed, so the browser opens the folder behind it rather than the folder
    // that holds the link.
    CvFileBrowserItem& place = followed(*picked);
    const CvDirectory folder = place.getItemDirectory();
    if (folder) {
      const uint32_t flags = place.getFlags();
      if (place.isContainer() && place.directory() == folder &&
          (flags & CvFileBrowserItem::FLAG_READ) &&
          !(flags & (CvFileBrowserItem::FLAG_REFUSED | CvFileBrowserItem::FLAG_MISSING))) {
        // The tree's item holds what the listing told of the folder. An item made anew from the
        // directory would ask the volume for its entry on this thread, and wait there for the
        // volume's lock while the tree's worker holds it to ask this very thread about a sector.
        // A folder whose listing was refused is made anew, so that the browser tries it again.
        browser->setFolderItem(&place, true);
      } else {
        browser->setFolderDirectory(folder, true);
      }
      CvFileBrowserItem* current = browser->getCurrentFileItem();
      // Applies when the browser's current item is a pending name and not an existing folder: with
      // report.txt pending in A, picking B makes report.txt in B the pending item. Picking a file
      // leaves the name alone.
      if (code == 0 && !isPlainFile(*picked) && current && !current->name().empty() &&
          browser->isPendingItem(*current) && !(current->exists() && current->isContainerItem())) {
        // A name typed in a save dialog moves with the user to the picked folder.
        CvFileBrowserItem moved(folder, current->name(), false);
        moved.setKey(place.getKey());
        // A refused folder counts as different even if the names match, so the pending item is set
        // again after a new try.
        const bool same = !(picked->getFlags() & CvFileBrowserItem::FLAG_REFUSED) &&
                          moved.relation(*current) == REL_SAME;
        if (!same) {
          browser->setPendingItem(&moved);
          browser->selectItem(moved, 0, state, true);
          return;
        }
      }
    }
  }
  CvTreeList::selectInBrowser(browser_item, code, state);
}

UiResult CvDirTreeList::onKeyPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (isEnabled() && message.event().code == KC_F5) {
    // The target takes it as a request to refresh.
    handle(nullptr, uiSelector(SEL_CHANGED, 0), uiToData(-1));
    return 1;
  }
  return CvTreeList::onKeyPress(message);
}

UiResult CvDirTreeList::onDoubleClicked(const UiMessage& message) {
  CvTreeItem* item = asTreeItem(static_cast<UiTreeItem*>(message.data));
  CvFileBrowserItem* file = item ? asFile(item->browserItem()) : nullptr;
  if (file) {
    // Dropping the refusal lets a double click try a folder again that could not be listed before.
    file->setFlags(file->getFlags() & ~CvFileBrowserItem::FLAG_REFUSED);
    UiCorvaneApp* app = corvane();
    if (isLink(*file) && app) {
      // With the resolved flag cleared on the item before it is cloned, the lookup below does not
      // rest on an earlier answer.
      file->setFlags(file->getFlags() & ~CvFileBrowserItem::FLAG_LINK_RESOLVED);
      std::unique_ptr<CvBrowserItem> link = file->clone();
      std::unique_ptr<CvBrowserItem> target;
      {
        const WaitCursorGuard wait(*app);
        // The worker resolves a clone, so the row's own item stays with this thread. Both pointers
        // are captured by reference and target is read right after, which relies on runOnWorker
        // returning only when the function has ended.
        app->runOnWorker([&link, &target] {
          if (CvFileBrowserItem* resolved =
                  static_cast<CvFileBrowserItem&>(*link).getLinkTarget()) {
            target = resolved->clone();
          }
          return intptr_t{0};
        });
      }
      if (target) {
        selectInBrowser(*target, 0, 0);
        return 1;
      }
    }
  }
  return CvTreeList::onDoubleClicked(message);
}

UiResult CvDirTreeList::onChoreMenu(const UiMessage& message) {
  const auto* request =
      static_cast<const MenuRequest*>(static_cast<UiCorvaneApp::choreParam*>(message.data));
  CvTreeItem* item = nullptr;
  UiPoint at;
  // With a request, the row is the one under the pointer. Without one it is the current row, whose
  // content position is shifted by the scroll position and then translated to the root window.
  if (request) {
    item = asTreeItem(getItemAt(request->event.windowX, request->event.windowY));
    at = request->event.rootPoint();
  } else if ((item = asTreeItem(getCurrentItem()))) {
    at = translateToRoot({item->getX() + getPosition().x, item->getY() + getPosition().y});
  }
  // The file browser may show its own menu for a file.
  if (item && asFile(item->browserItem()) &&
      browser_->queryItem(item->browserItem(), this, at.x, at.y)) {
    return 1;
  }
  return CvTreeList::onChoreMenu(message);
}

#include "gui/browser/tree_lists.h"

#include <vector>

#include "gui/browser/file_browser_item.h"
#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(CvTreeListItem, UiTreeItem);
UI_DEFINE_CLASS(CvTreeList, UiTreeList, on<&CvTreeList::onOwnChange>(SEL_CHANGED, 0));
UI_DEFINE_CLASS(CvDirTreeList, CvTreeList,
                on<&CvDirTreeList::onFolderChanged>(SEL_COMMAND, ID_PENDING_CHANGES));

// ---- The tree over a browser.

CvTreeList::CvTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
                       const UiRectangle& bounds)
    : UiTreeList(parent, 0, nullptr, 0, options, bounds), browser_(std::move(browser)) {
  enableChangeUpdates();
}

CvTreeList::~CvTreeList() = default;

void CvTreeList::create() {
  const bool first = !isCreated();
  UiTreeList::create();
  if (first && browser_) {
    send(browser_.get(), SEL_CREATE, 0);
    rebuild();
  }
}

void CvTreeList::destroy() {
  if (isCreated() && browser_) send(browser_.get(), SEL_DESTROY, 0);
  UiTreeList::destroy();
}

bool CvTreeList::listsItem(CvBrowserItem& item) {
  if (getOptions() & TREE_ALL_ITEMS) return true;
  return item.isContainer() && browser_->mayHaveChildren(item) && browser_->isShown(item);
}

void CvTreeList::rebuild() {
  clearItems();
  const CvBrowserItem* root = browser_->getRoot();
  if (!root) return;
  browser_->refreshItem(const_cast<CvBrowserItem&>(*root));
  auto* row = new CvTreeListItem(root->clone(), browser_->getText(*root),
                                 browser_->getOpenIcon(*root, 0), browser_->getIcon(*root, 0));
  row->setHasItems(true);
  addItemLast(nullptr, row);
  expandTree(row);
}

void CvTreeList::listChildren(CvTreeListItem* row) {
  row->listed = true;
  // The folder is listed behind one call that a background lister can take over.
  std::vector<std::unique_ptr<CvBrowserItem>> found;
  for (auto walk = browser_->createIterator(row->item()); walk && walk->isValid(); walk->next()) {
    CvBrowserItem* child = walk->current();
    if (child && listsItem(*child)) found.push_back(child->clone());
  }
  for (auto& child : found) {
    browser_->refreshItem(*child);
    const UiString text = browser_->getText(*child);
    UiIcon* open = browser_->getOpenIcon(*child, 0);
    UiIcon* closed = browser_->getIcon(*child, 0);
    const bool container = child->isContainer();
    auto* added = new CvTreeListItem(std::move(child), text, open, closed);
    added->setHasItems(container);
    addItemLast(row, added);
  }
  if (found.empty()) row->setHasItems(false);
  recalc();
}

bool CvTreeList::canExpand(UiTreeItem* item, bool) {
  auto* row = dynamic_cast<CvTreeListItem*>(item);
  if (row && !row->listed) listChildren(row);
  return true;
}

void CvTreeList::reloadRow(CvTreeListItem* row) {
  if (!row) return;
  while (UiTreeItem* child = row->getFirst()) removeItem(child);
  row->listed = false;
  row->setHasItems(true);
  if (row->isExpanded()) listChildren(row);
}

CvTreeListItem* CvTreeList::rowOf(const CvBrowserItem& item) const {
  std::vector<UiTreeItem*> pending;
  for (UiTreeItem* top = getFirstItem(); top; top = top->getNext()) pending.push_back(top);
  while (!pending.empty()) {
    UiTreeItem* at = pending.back();
    pending.pop_back();
    auto* row = dynamic_cast<CvTreeListItem*>(at);
    if (row && cvSameItem(row->item(), &item)) return row;
    for (UiTreeItem* child = at->getFirst(); child; child = child->getNext()) {
      pending.push_back(child);
    }
  }
  return nullptr;
}

void CvTreeList::processPendingChanges(uint32_t bits) {
  if (bits & (CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE)) {
    if ((bits & CvBrowser::UPDATE_ROOT) == CvBrowser::UPDATE_ROOT) rebuild();
  }
  UiTreeList::processPendingChanges(bits);
}

void CvTreeList::rowChosen(CvTreeListItem& row) {
  if (row.item()) browser_->setCurrentItem(row.item(), true);
}

UiResult CvTreeList::onOwnChange(const UiMessage& message) {
  auto* row = dynamic_cast<CvTreeListItem*>(static_cast<UiTreeItem*>(message.data));
  if (row && !following_) rowChosen(*row);
  return UiItemView::onOwnChange(message);
}

// ---- The folder tree.

CvDirTreeList::CvDirTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser,
                             uint32_t options, const UiRectangle& bounds)
    : CvTreeList(parent, std::move(browser), options, bounds) {}

bool CvDirTreeList::listsItem(CvBrowserItem& item) {
  if (!(getOptions() & TREE_ALL_ITEMS) && !item.isContainer()) return false;
  if (auto* file = dynamic_cast<CvFileBrowserItem*>(&item)) {
    if ((file->getFlags() & CvFileBrowserItem::FLAG_HIDDEN) &&
        !(getOptions() & TREE_HIDDEN_ITEMS)) {
      return false;
    }
  }
  return browser_->isShown(item);
}

void CvDirTreeList::rowChosen(CvTreeListItem& row) {
  if (!row.item()) return;
  const std::unique_ptr<CvBrowserItem> folder = row.item()->clone();
  browser_->setFolderItem(folder.get(), true);
  browser_->setCurrentItem(folder.get(), true);
}

void CvDirTreeList::processPendingChanges(uint32_t bits) {
  CvTreeList::processPendingChanges(bits);
  if (!(bits & CvBrowser::UPDATE_CURRENT)) return;
  const CvBrowserItem* folder = browser_->getFolder();
  if (!folder) return;
  CvTreeListItem* row = rowOf(*folder);
  if (!row) return;
  following_ = true;
  setCurrentItem(row, true);
  const auto* file = dynamic_cast<const CvFileBrowserItem*>(folder);
  if (file && (file->getFlags() & CvFileBrowserItem::FLAG_EXPAND)) expandTree(row);
  makeItemVisible(row);
  following_ = false;
}

UiResult CvDirTreeList::onFolderChanged(const UiMessage& message) {
  const auto* folder = static_cast<const CvBrowserItem*>(message.data);
  if (folder) reloadRow(rowOf(*folder));
  return 1;
}

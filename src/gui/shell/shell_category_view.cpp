/*
 * Keeps the icons of the window's tasks, which are found again by group name, verb and id. The
 * window first gets a group from getGroup and then fills it through addTask, which makes the node
 * and asks for its text and icon. Once the view itself has been created, new groups and nodes must
 * be created on the spot; before that they are only built. Removal runs the other way: pointers to
 * a node are cleared and the browser is told while the node still exists, and only then is it
 * deleted.
 */
#include "gui/shell/shell_category_view.h"

#include "gui/browser/icon_item.h"
#include "gui/shell/shell_browser.h"
#include "gui/shell/shell_window.h"

UI_DEFINE_CLASS(CvShellCategoryGroup, CvIconGroup);
UI_DEFINE_CLASS(CvShellCategoryView, CvIconList);

namespace {

// The bits of a change that only texts and icons follow.
constexpr uint32_t kTextsAndIcons = CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE;

}  // namespace

// The owner must not be null: its shell browser is fetched before the body runs.
CvShellCategoryView::CvShellCategoryView(UiComposite* parent, CvShellWindow* owner,
                                         uint32_t options)
    : CvIconList(parent, Processor::AutoRef<CvBrowser>(owner->getShellBrowser()), options),
      owner_(owner) {
  // The shell's first focus.
  setFlag(FLAG_INITIAL);
}

void CvShellCategoryView::processPendingChanges(uint32_t mask) {
  if (mask & kTextsAndIcons) {
    for (Position at = firstItem(); !at.end; at = nextItem(at)) {
      if (CvBrowserViewItem* node = itemObject(at)) refreshItem(*node);
    }
    invalidate(true);
    update();
    // The bits dealt with here are taken out so that the base class does not act on them again;
    // the others still reach it.
    mask &= ~kTextsAndIcons;
  }
  CvIconList::processPendingChanges(mask);
}

// Both arguments are ignored. Keys come from the view's own counter, starting at 1, so getGroup
// can pass 0 and an empty item.
CvBrowserViewGroup* CvShellCategoryView::createGroup(uint32_t /*key*/,
                                                     const CvBrowserItem& /*item*/) {
  return new CvShellCategoryGroup(this, next_key_++);
}

UiMenuPane* CvShellCategoryView::createPopupMenu(const CvBrowserItem* item) {
  const auto* task = dynamic_cast<const CvShellBrowserItem*>(item);
  // The cast of a null item is null as well, so empty space and items that are not tasks both end
  // in the list's own menu.
  if (task && owner_) return owner_->contextMenu(task->verb());
  return CvIconList::createPopupMenu(nullptr);
}

// The current item is cloned before the base class picks, since the pick may replace it. Picking
// the same task again, or ending with no current item, tells the window nothing.
void CvShellCategoryView::pickItem(const CvBrowserItem& item, int reason, uint32_t modifiers) {
  const std::unique_ptr<CvBrowserItem> before = cvClone(browser().getCurrent());
  CvIconList::pickItem(item, reason, modifiers);
  const CvBrowserItem* now = browser().getCurrent();
  if (getTarget() && now && !cvSameItem(before.get(), now)) {
    // The window gets a clone, which stays valid even if its handler changes the browser's current
    // item.
    const std::unique_ptr<CvBrowserItem> told = now->clone();
    notify(SEL_CHANGED, told.get());
  }
}

CvShellCategoryGroup* CvShellCategoryView::findGroup(std::string_view name) const {
  for (CvBrowserViewGroup* group : groups()) {
    auto* named = dynamic_cast<CvShellCategoryGroup*>(group);
    if (named && named->name() == name) return named;
  }
  return nullptr;
}

CvShellCategoryGroup* CvShellCategoryView::getGroup(std::string_view name) {
  CvShellCategoryGroup* group = findGroup(name);
  if (!group) {
    // The cast relies on createGroup making a CvShellCategoryGroup; an override that returns
    // another class would break it.
    group = static_cast<CvShellCategoryGroup*>(createGroup(0, CvBrowserItem()));
    refreshGroup(*group);
    group->setName(std::string(name));
    if (isCreated()) group->create();
  }
  invalidate(true);
  recalc();
  return group;
}

// Does not look for an existing node: adding a task twice gives two, of which findItem returns the
// first.
CvIconItem* CvShellCategoryView::addTask(CvShellCategoryGroup* group, std::string_view verb,
                                         uint32_t id) {
  if (!group) return nullptr;
  CvBrowserViewItem* node =
      createItem(group, std::make_unique<CvShellBrowserItem>(std::string(verb), id));
  refreshItem(*node);
  if (isCreated()) {
    node->create();
    invalidate(true);
    recalc();
  }
  return dynamic_cast<CvIconItem*>(node);
}

const CvShellBrowserItem* CvShellCategoryView::taskOf(const CvIconItem& node) {
  return dynamic_cast<const CvShellBrowserItem*>(node.item());
}

CvIconItem* CvShellCategoryView::findItem(const CvShellCategoryGroup& group, std::string_view verb,
                                          uint32_t id) const {
  for (CvTerminal* child : group.children()) {
    auto* node = dynamic_cast<CvIconItem*>(child);
    const CvShellBrowserItem* task = node ? taskOf(*node) : nullptr;
    if (task && task->verb() == verb && task->id() == id) return node;
  }
  return nullptr;
}

void CvShellCategoryView::removeTask(CvShellCategoryGroup* group, std::string_view verb,
                                     uint32_t id) {
  if (!group) return;
  CvIconItem* node = findItem(*group, verb, id);
  if (!node) return;
  // current_ and the hot item would dangle after the delete, and forgetTask reads the node's item,
  // so all three steps come first. The group stays even when this was its last task;
  // removeEmptyGroups takes it away.
  if (current_ == node) current_ = nullptr;
  clearHotItemIf(node);
  forgetTask(*node);
  delete node;
  invalidate(true);
  recalc();
}

// The browser keeps its own current item and marks: the task that goes leaves them too.
void CvShellCategoryView::forgetTask(const CvIconItem& node) {
  if (const CvBrowserItem* task = node.item()) browser().itemRemoved(*task, false);
}

CvIconItem* CvShellCategoryView::findItemAnywhere(std::string_view verb, uint32_t id) const {
  for (CvBrowserViewGroup* group : groups()) {
    if (auto* named = dynamic_cast<CvShellCategoryGroup*>(group)) {
      if (CvIconItem* node = findItem(*named, verb, id)) return node;
    }
  }
  return nullptr;
}

void CvShellCategoryView::removeEmptyGroups() {
  for (CvBrowserViewGroup* group : groups()) {
    if (!group->children().empty()) continue;
    if (current_ == group) current_ = nullptr;
    delete group;
  }
  invalidate(true);
  recalc();
}

void CvShellCategoryView::clearContainer(CvContainer& container) {
  for (CvBrowserViewGroup* group : groups()) {
    if (current_ == group) current_ = nullptr;
  }
  // Walks a copy, so the deletions below cannot disturb the list being read.
  const std::vector<CvTerminal*> children = container.children();
  for (CvTerminal* child : children) {
    if (current_ == child) current_ = nullptr;
    if (auto* node = dynamic_cast<CvIconItem*>(child)) {
      clearHotItemIf(node);
      forgetTask(*node);
    }
    delete child;
  }
  invalidate(true);
  recalc();
}

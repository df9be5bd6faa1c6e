/*
 * Shows the items of a browser as two levels of nodes: groups under root(), and item nodes under
 * the groups. processPendingChanges refills or refreshes the nodes from update bits, while notices
 * from the browser insert, delete or repaint single nodes between passes. Input runs the other
 * way: a press turns into a command, pickItem asks the browser to select, and the view then
 * follows the browser's current item. Nodes keep clones, so a node is found by comparing items.
 * current_ is a bare pointer into the tree and must be cleared before the node it names is
 * deleted.
 */
#include "gui/browser/browser_view.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "gui/base/event.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(CvBrowserViewItem, CvTerminal);
UI_DEFINE_CLASS(CvBrowserViewGroup, CvContainer);

// clang-format off
UI_DEFINE_CLASS(CvBrowserView, CvContainerWindow,
    on<&CvBrowserView::onFocusIn>(SEL_FOCUSIN),
    on<&CvBrowserView::onFocusOut>(SEL_FOCUSOUT),
    on<&CvBrowserView::onLeftPress>(SEL_LEFTBUTTONPRESS),
    on<&CvBrowserView::onNoticeSelected>(SEL_SELECTED, ID_PENDING_CHANGES),
    on<&CvBrowserView::onNoticeDeselected>(SEL_DESELECTED, ID_PENDING_CHANGES),
    on<&CvBrowserView::onNoticeDeleted>(SEL_DELETED, ID_PENDING_CHANGES),
    on<&CvBrowserView::onNoticeInserted>(SEL_INSERTED, ID_PENDING_CHANGES),
    on<&CvBrowserView::onNoticeVerify>(SEL_VERIFY, ID_PENDING_CHANGES),
    on<&CvBrowserView::onHelpQuery>(SEL_UPDATE, CvBrowserView::ID_HELP_QUERY),
    on<&CvBrowserView::onTipQuery>(SEL_UPDATE, CvBrowserView::ID_TIP_QUERY),
    on<&CvBrowserView::onRightRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&CvBrowserView::onContextMenu>(SEL_COMMAND, ID_CONTEXT_MENU),
    on<&CvBrowserView::onClicked>(SEL_CLICKED),
    on<&CvBrowserView::onDoubleClicked>(SEL_DOUBLECLICKED),
    on<&CvBrowserView::onToggleCheck>(SEL_COMMAND, CvBrowserView::ID_TOGGLE_CHECK),
    on<&CvBrowserView::onToggleGroupCheck>(SEL_COMMAND, CvBrowserView::ID_TOGGLE_GROUP_CHECK),
    on<&CvBrowserView::onItemPressed>(SEL_COMMAND, CvBrowserView::ID_ITEM_PRESSED),
    on<&CvBrowserView::onGroupPressed>(SEL_COMMAND, CvBrowserView::ID_GROUP_PRESSED),
    on<&CvBrowserView::onCheckChanged>(SEL_COMMAND, CvBrowserView::ID_ITEM_CHECKED,
                                       CvBrowserView::ID_GROUP_UNCHECKED));
// clang-format on

namespace {

// Comparisons may answer with any size of number: 7 becomes 1, -3 becomes -1, and 0 stays 0. The
// sorts test for equality with 1 or -1 and depend on this.
int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

// The group item may be null; such a group can become current, but it cannot be picked or checked.
CvBrowserViewGroup::CvBrowserViewGroup(CvBrowserView* view, uint32_t key,
                                       std::unique_ptr<CvBrowserItem> group_item)
    : CvContainer(view), key_(key), group_item_(std::move(group_item)) {}

// ---- Life.

CvBrowserView::CvBrowserView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser,
                             uint32_t options)
    : CvContainerWindow(parent, options), browser_(std::move(browser)) {
  setFlag(FLAG_ENABLED);
  enableChangeUpdates();
}

CvBrowserView::~CvBrowserView() {
  current_ = nullptr;
  popup_.reset();
  position_.reset();
}

void CvBrowserView::create() {
  // A second call must not send the browser another SEL_CREATE.
  if (isCreated()) return;
  CvContainerWindow::create();
  if (browser_) send(browser_.get(), SEL_CREATE, 0);
  // The first update pass finds the folder new and fills the view.
  if (getApp()) getApp()->refresh(this);
}

void CvBrowserView::destroy() {
  if (!isCreated()) return;
  // The browser hears of the end while this window still exists, the reverse of the order in
  // create.
  if (browser_) send(browser_.get(), SEL_DESTROY, 0);
  if (popup_) popup_->destroy();
  CvContainerWindow::destroy();
}

void CvBrowserView::resize(int width, int height) {
  if (width == getWidth() && height == getHeight()) return;
  CvContainerWindow::resize(width, height);
  size_changed_ = true;
}

void CvBrowserView::position(int x, int y, int width, int height) {
  // Compared before the base class takes over the new size, or the change would go unnoticed. A
  // mere move leaves the flag alone.
  if (width != getWidth() || height != getHeight()) size_changed_ = true;
  CvContainerWindow::position(x, y, width, height);
}

// ---- Filling.

void CvBrowserView::processPendingChanges(uint32_t bits) {
  if (!browser_) return;
  // Runs in every pass, whatever the bits say, so a new folder is noticed even when nobody asked
  // for a refill.
  const bool changed = setPosition(folderItem());
  if (changed || (bits & (CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE))) {
    // A clone, because clearNodes deletes the node that owns the current item.
    const std::unique_ptr<CvBrowserItem> kept = cvClone(currentItem());
    clearNodes();
    if (getApp()) getApp()->beginWaitCursor();
    if (position_) populate(position_.get(), isRecursive());
    // Each node was refreshed when it was inserted, so a refresh of the current one would repeat
    // that work.
    bits &= ~CvBrowser::UPDATE_RESELECT;
    // Sorted first, so that the first item is the one shown first.
    if (isSorted()) sortNodes();
    if (!current_ && !isEmpty()) {
      // The old current item is looked for among the new nodes; if it is gone, positionOfItem
      // gives the end, itemObject gives null and the first item takes over. A group that was
      // current is not found this way either, as positions cover the children of groups.
      CvTerminal* again = kept ? itemObject(positionOfItem(kept.get())) : nullptr;
      current_ = again ? again : itemObject(firstItem());
      scroll_to_current_ = true;
    }
    if (isCreated()) root().create();
    if (getApp()) getApp()->endWaitCursor();
    updateArea();
  }
  if (bits & CvBrowser::UPDATE_CURRENT) {
    const CvBrowserItem* wanted = browser_->getCurrent();
    // Moves the view's own current node without selecting anything. When the browser has no
    // current item, the view keeps the one it has.
    if (wanted && !cvSameItem(currentItem(), wanted)) setCurrentItem(wanted);
  }
  if ((bits & CvBrowser::UPDATE_RESELECT) && current_) {
    if (auto* item = dynamic_cast<CvBrowserViewItem*>(current_)) {
      refreshItem(*item);
    } else if (auto* group = dynamic_cast<CvBrowserViewGroup*>(current_)) {
      refreshGroup(*group);
    }
    updateArea();
  }
}

void CvBrowserView::clearNodes() {
  // Cleared first, as the node it points at is about to be deleted.
  current_ = nullptr;
  root().deleteChildren();
}

// Depth first, with each element placed ahead of its contents.
void CvBrowserView::populate(const CvBrowserItem* item, bool recursive) {
  bool inserted = false;
  if (std::unique_ptr<CvBrowser::iterator> walk = browser_->createIterator(item)) {
    for (; walk->isValid(); walk->next()) {
      CvBrowserItem* element = walk->current();
      if (!element) continue;
      if (acceptItem(*element)) {
        // The walk owns the element and may drop it on next, so the node gets a clone.
        insertItem(element->clone());
        inserted = true;
      }
      // Asked apart from acceptItem: when grouping by parent, a container gets no node of its own,
      // yet its contents must still be read.
      if (recursive && element->isContainer() && browser_->isVisible(*element)) {
        populate(element, true);
      }
    }
  }
  // Judged level by level. A folder that holds nothing but containers counts as empty here when
  // those are refused, even if the recursion inserted items from inside them.
  if (!inserted) populateEmpty(item);
}

CvBrowserViewItem* CvBrowserView::insertItem(std::unique_ptr<CvBrowserItem> item) {
  CvBrowserViewGroup* group = nullptr;
  // Stays kNoGroup when groups are told apart by their item or when there is just one.
  uint32_t key = kNoGroup;
  if (groupsByParent()) {
    group = findGroupByItem(item->getGroupItem());
  } else if (isSingleGroup()) {
    group = findGroupByKey(kNoGroup);
  } else {
    key = groupKey(*item);
    group = findGroupByKey(key);
  }
  // A node put into a created view is created at once: the browser's reads can let a paint in
  // before the view is filled.
  if (!group) {
    // Reads the item before it is moved into its node below.
    group = createGroup(key, *item);
    if (group) {
      refreshGroup(*group);
      if (isCreated()) group->create();
    }
  }
  // Null when no group could be made; the item is then dropped with its owner.
  return group ? createItemIn(group, std::move(item)) : nullptr;
}

CvBrowserViewItem* CvBrowserView::createItemIn(CvBrowserViewGroup* group,
                                               std::unique_ptr<CvBrowserItem> item) {
  CvBrowserViewItem* node = createItem(group, std::move(item));
  if (node) {
    refreshItem(*node);
    if (isCreated()) node->create();
    recalc();
  }
  return node;
}

CvBrowserViewGroup* CvBrowserView::createGroup(uint32_t key, const CvBrowserItem& item) {
  // The group keeps its own clone of the group item, or null if the item names none.
  // findGroupByItem relies on this to bring later items to the same group.
  return new CvBrowserViewGroup(this, key, cvClone(item.getGroupItem()));
}

CvBrowserViewItem* CvBrowserView::createItem(CvBrowserViewGroup* group,
                                             std::unique_ptr<CvBrowserItem> item) {
  return new CvBrowserViewItem(group, std::move(item));
}

void CvBrowserView::refreshItem(CvBrowserViewItem& node) {
  // The browser updates the item first, so that the node's refresh reads current values.
  browser_->refreshItem(*node.item());
  node.refresh();
}

void CvBrowserView::refreshGroup(CvBrowserViewGroup& group) {
  if (group.groupItem()) browser_->refreshItem(*group.groupItem());
  group.refresh();
}

bool CvBrowserView::acceptItem(const CvBrowserItem& item) {
  // When grouping by parent, containers appear as group headings, taken from the getGroupItem of
  // their contents, and not as item nodes.
  if (groupsByParent() && item.isContainer()) return false;
  return browser_->isVisible(item);
}

bool CvBrowserView::setPosition(const CvBrowserItem* item) {
  // Changed when exactly one of the two is missing, or when both are there and differ. Worked out
  // before position_ is replaced, since the old value is needed.
  const bool changed = (position_ == nullptr) != (item == nullptr) ||
                       (position_ && item && !position_->isSame(*item));
  position_ = cvClone(item);
  return changed;
}

const CvBrowserItem* CvBrowserView::folderItem() {
  if (!(getOptions() & VIEW_FOLLOW_CURRENT)) return browser_->getFolder();
  const CvBrowserItem* current = browser_->getCurrent();
  if (!current) return nullptr;
  // A current item that is no container cannot be listed, so the root is shown instead.
  return current->isContainer() ? current : browser_->getRoot();
}

// ---- Questions about items.

bool CvBrowserView::fillPopupMenu(UiMenuPane* menu, const CvBrowserItem* item, int) {
  return item && browser_->fillContextMenu(menu, item);
}

bool CvBrowserView::isSelectedItem(const CvBrowserItem& item) { return browser_->isSelected(item); }

bool CvBrowserView::isEnabledItem(const CvBrowserItem& item) {
  // A view that is for browsing alone treats every item as enabled, whatever the browser says.
  return (getOptions() & VIEW_BROWSE_ONLY) || browser_->isEnabled(item);
}

bool CvBrowserView::isFocusItem(const CvBrowserItem& item) {
  return hasFocus() && !(getOptions() & VIEW_BROWSE_ONLY) && cvSameItem(currentItem(), &item);
}

int CvBrowserView::getItemCheckState(const CvBrowserItem& item) {
  return browser_->getCheckState(item);
}

// The result belongs to the node and goes with it. Callers that go on to change the browser clone
// it first, because a notice may delete the node meanwhile.
CvBrowserItem* CvBrowserView::itemOf(const CvTerminal* node) const {
  if (const auto* item = dynamic_cast<const CvBrowserViewItem*>(node)) return item->item();
  if (const auto* group = dynamic_cast<const CvBrowserViewGroup*>(node)) return group->groupItem();
  return nullptr;
}

CvBrowserItem* CvBrowserView::itemAt(int x, int y) { return itemOf(nodeAtPoint(x, y)); }

// Children of other kinds are left out, so an index into this list need not be an index into
// root().children(). Position::group counts in this list, hint_group_ in the other.
std::vector<CvBrowserViewGroup*> CvBrowserView::groups() const {
  std::vector<CvBrowserViewGroup*> found;
  for (CvTerminal* child : const_cast<CvBrowserView*>(this)->root().children()) {
    if (auto* group = dynamic_cast<CvBrowserViewGroup*>(child)) found.push_back(group);
  }
  return found;
}

CvBrowserViewGroup* CvBrowserView::findGroupByItem(const CvBrowserItem* item) const {
  for (CvBrowserViewGroup* group : groups()) {
    // cvSameItem is false for two nulls, so a missing item is matched to a group without an item
    // by the second test.
    if (cvSameItem(group->groupItem(), item) || (!item && !group->groupItem())) return group;
  }
  return nullptr;
}

CvBrowserViewGroup* CvBrowserView::findGroupByKey(uint32_t key) const {
  for (CvBrowserViewGroup* group : groups()) {
    if (group->key() == key) return group;
  }
  return nullptr;
}

// Notices about many items, such as those of select all, come in the list's order: the search
// starts at the node after the last one found, and wraps around.
CvTerminal* CvBrowserView::nodeOfItem(const CvBrowserItem* item) const {
  if (!item) return nullptr;
  const std::vector<CvTerminal*>& top = const_cast<CvBrowserView*>(this)->root().children();
  const size_t count = top.size();
  // Nodes may have gone since the hint was taken; an index past the end restarts the search at the
  // front. hint_item_ is clamped further down for the same reason.
  if (hint_group_ >= count) hint_group_ = hint_item_ = 0;
  const size_t start = hint_item_;
  size_t group = hint_group_;
  // One step more than there are children, because the hinted group is visited twice. With 3
  // groups and the hint at group 1, item 4, the order is group 1 from item 4, group 2, group 0,
  // then group 1 items 0 to 3.
  for (size_t step = 0; step <= count; ++step, group = (group + 1) % std::max<size_t>(count, 1)) {
    if (count == 0) break;
    const auto* container = dynamic_cast<const CvBrowserViewGroup*>(top[group]);
    if (!container) continue;
    const std::vector<CvTerminal*>& items = container->children();
    // The first visit starts at the hint, the last one ends there.
    const size_t from = step == 0 ? std::min(start, items.size()) : 0;
    const size_t to = step == count ? std::min(start, items.size()) : items.size();
    for (size_t index = from; index < to; ++index) {
      auto* node = dynamic_cast<CvBrowserViewItem*>(items[index]);
      if (node && cvSameItem(node->item(), item)) {
        // The hint names the node just found, so asking for the same item again succeeds at the
        // first comparison.
        hint_group_ = group;
        hint_item_ = index;
        return node;
      }
    }
  }
  // Item nodes come first; a group is the answer when no item node matches.
  for (CvBrowserViewGroup* container : groups()) {
    if (cvSameItem(container->groupItem(), item)) return container;
  }
  return nullptr;
}

CvBrowserViewItem* CvBrowserView::findChildItem(const CvContainer& container,
                                                const CvBrowserItem& item) const {
  for (CvTerminal* child : container.children()) {
    auto* node = dynamic_cast<CvBrowserViewItem*>(child);
    if (node && cvSameItem(node->item(), &item)) return node;
  }
  return nullptr;
}

void CvBrowserView::sortNodes() {
  auto& top = root().childrenToReorder();
  std::stable_sort(top.begin(), top.end(), [&](CvTerminal* a, CvTerminal* b) {
    auto* first = dynamic_cast<CvBrowserViewGroup*>(a);
    auto* second = dynamic_cast<CvBrowserViewGroup*>(b);
    // Groups are ordered without regard to sort_direction_, which applies to the items inside
    // them.
    return first && second && sign(compareGroups(*first, *second)) < 0;
  });
  // Reduced to its sign, the answer orders both ways the same, and equal nodes keep their order.
  const int direction = sort_direction_ < 0 ? -1 : 1;
  for (CvBrowserViewGroup* group : groups()) {
    auto& items = group->childrenToReorder();
    std::stable_sort(items.begin(), items.end(), [&](CvTerminal* a, CvTerminal* b) {
      auto* first = dynamic_cast<CvBrowserViewItem*>(a);
      auto* second = dynamic_cast<CvBrowserViewItem*>(b);
      // Ascending, the first goes ahead when the comparison gives -1; descending, when it gives 1.
      // A result of 0 matches neither, which keeps this a valid strict ordering.
      return first && second && sign(compareItems(*first, *second, sort_column_)) == -direction;
    });
  }
  invalidate(true);
}

void CvBrowserView::invalidate(bool all) {
  recalc();
  if (all) {
    for (CvBrowserViewGroup* group : groups()) group->recalc();
  }
  size_changed_ = true;
}

void CvBrowserView::pickItem(const CvBrowserItem& item, int reason, uint32_t modifiers) {
  // The item often belongs to a node of this view, and the notices sent by the selection can
  // delete that node before the folder is set.
  const std::unique_ptr<CvBrowserItem> picked = item.clone();
  browser_->selectItem(*picked, reason, modifiers, true);
  if ((getOptions() & VIEW_OPEN_CONTAINERS) && picked->isContainer()) {
    browser_->setFolderItem(picked.get(), true);
  }
  // Compared with what the browser ended up with, not with the item picked, since the selection
  // may have been refused. The view catches up in its next update pass.
  if (!cvSameItem(currentItem(), browser_->getCurrent())) {
    addPendingChanges(CvBrowser::UPDATE_CURRENT);
    if (getApp()) getApp()->refresh(this);
  }
}

// The pane belongs to popup_ and lasts until the next call. Null means that nothing was filled in
// for the item.
UiMenuPane* CvBrowserView::createPopupMenu(const CvBrowserItem* item) {
  popup_.reset();
  popup_ = std::make_unique<UiMenuPane>(this);
  if (!fillPopupMenu(popup_.get(), item, 3)) popup_.reset();
  return popup_.get();
}

// ---- The current node.

void CvBrowserView::showNode(CvTerminal* node) {
  if (!node) return;
  // With the size out of date, the node's coordinates cannot be relied on for scrolling, so that
  // is left to the flag.
  if (size_changed_) {
    scroll_to_current_ = true;
  } else {
    makeVisible(node);
  }
  node->update();
}

// Changes the view alone and does not tell the browser. An item without a node leaves the view
// with no current node.
void CvBrowserView::setCurrentItem(const CvBrowserItem* item) {
  // The old node is repainted as well, since it stops being the current one.
  if (current_) current_->update();
  CvTerminal* node = nodeOfItem(item);
  showNode(node);
  current_ = node;
}

// A node with an item goes through the browser, and current_ follows from there. Only a node
// without one, such as a group with no group item, is made current directly.
void CvBrowserView::setCurrentNode(CvTerminal* node, int reason, uint32_t modifiers) {
  if (auto* item = dynamic_cast<CvBrowserViewItem*>(node)) {
    pickItem(*item->item(), reason, modifiers);
    return;
  }
  if (auto* group = dynamic_cast<CvBrowserViewGroup*>(node); group && group->groupItem()) {
    pickItem(*group->groupItem(), reason, modifiers);
    return;
  }
  if (current_) current_->update();
  showNode(node);
  current_ = node;
}

void CvBrowserView::makeVisible(CvTerminal* node) {
  if (!node) return;
  const UiPoint at = node->toWindow({0, 0});
  int x = at.x, y = at.y;
  const int w = node->getWidth(), h = node->getHeight();
  const UiRectangle view = viewport();
  const int vw = view.w, vh = view.h;
  UiPoint scroll = getPosition();
  // In a view 100 wide, a node at 90 with width 30 gives d = -20: the scroll position moves by -20
  // and the node ends at the right edge.
  if (x + w >= vw) {
    const int d = vw - x - w;
    x += d;
    scroll.x += d;
  }
  // Tested after the right edge with the corrected x, so the left edge wins for a node wider than
  // the view. At 10 with width 150 in a view of 100, d is -60, x becomes -50, and the scroll moves
  // by -60 + 50 = -10, which puts the node at 0.
  if (x <= 0) scroll.x -= x;
  if (y + h >= vh) {
    const int d = vh - y - h;
    y += d;
    scroll.y += d;
  }
  if (y <= 0) scroll.y -= y;
  UiScrollArea::setPosition(scroll.x, scroll.y);
}

// ---- Positions.

CvBrowserView::Position CvBrowserView::firstItem() const {
  const std::vector<CvBrowserViewGroup*> all = groups();
  for (size_t group = 0; group < all.size(); ++group) {
    if (!all[group]->children().empty()) return {false, group, 0};
  }
  return endPosition();
}

// Empty groups are stepped over, as firstItem does.
CvBrowserView::Position CvBrowserView::nextItem(Position at) const {
  // The end stays the end, so a loop that steps once too often does no harm.
  if (at.end) return at;
  const std::vector<CvBrowserViewGroup*> all = groups();
  if (at.group < all.size() && at.item + 1 < all[at.group]->children().size()) {
    return {false, at.group, at.item + 1};
  }
  for (size_t group = at.group + 1; group < all.size(); ++group) {
    if (!all[group]->children().empty()) return {false, group, 0};
  }
  return endPosition();
}

// From the end this gives the last item. From the first item it gives the same position back, not
// the end, and prevEnabledPosition uses that to know where to stop.
CvBrowserView::Position CvBrowserView::prevItem(Position at) const {
  const std::vector<CvBrowserViewGroup*> all = groups();
  size_t group = at.end ? all.size() : at.group;
  if (!at.end && at.item > 0) return {false, at.group, at.item - 1};
  while (group > 0) {
    --group;
    if (!all[group]->children().empty()) return {false, group, all[group]->children().size() - 1};
  }
  return at.end ? endPosition() : at;
}

bool CvBrowserView::samePoint(const Position& a, const Position& b) {
  // Two ends are equal whatever group and item they carry.
  if (a.end || b.end) return a.end && b.end;
  return a.group == b.group && a.item == b.item;
}

CvBrowserViewItem* CvBrowserView::itemObject(const Position& at) const {
  if (at.end) return nullptr;
  const std::vector<CvBrowserViewGroup*> all = groups();
  // A position taken before nodes were removed may lie outside the lists; it gives null.
  if (at.group >= all.size() || at.item >= all[at.group]->children().size()) return nullptr;
  return dynamic_cast<CvBrowserViewItem*>(all[at.group]->children()[at.item]);
}

bool CvBrowserView::isEmpty() const { return firstItem().end; }

CvBrowserViewGroup* CvBrowserView::currentGroup() const {
  if (!current_) return nullptr;
  if (auto* group = dynamic_cast<CvBrowserViewGroup*>(current_)) return group;
  // For an item node the group is its parent.
  return dynamic_cast<CvBrowserViewGroup*>(current_->getParent());
}

CvBrowserView::Position CvBrowserView::positionOfNode(const CvTerminal* node) const {
  if (!node) return endPosition();
  const std::vector<CvBrowserViewGroup*> all = groups();
  for (size_t group = 0; group < all.size(); ++group) {
    const auto& items = all[group]->children();
    for (size_t item = 0; item < items.size(); ++item) {
      // Looks among the children of groups, so a group node itself has no position and gives the
      // end.
      if (items[item] == node) return {false, group, item};
    }
  }
  return endPosition();
}

CvBrowserView::Position CvBrowserView::positionOfItem(const CvBrowserItem* item) const {
  if (!item) return endPosition();
  for (Position at = firstItem(); !at.end; at = nextItem(at)) {
    CvBrowserViewItem* node = itemObject(at);
    if (node && cvSameItem(node->item(), item)) return at;
  }
  return endPosition();
}

// Without a current item node the answer is the last item, whether enabled or not.
CvBrowserView::Position CvBrowserView::prevEnabledPosition() {
  if (isEmpty()) return endPosition();
  if (!current_) return prevItem(endPosition());
  Position at = positionOfNode(current_);
  if (at.end) return prevItem(endPosition());
  for (;;) {
    const Position before = prevItem(at);
    // The position no longer moves, so the first item is reached. It is returned even if it is
    // disabled.
    if (samePoint(before, at)) return at;
    at = before;
    if (CvBrowserViewItem* node = itemObject(at); node && isEnabled(*node)) return at;
  }
}

CvBrowserView::Position CvBrowserView::nextEnabledPosition() {
  if (isEmpty()) return endPosition();
  if (!current_) return firstItem();
  Position at = positionOfNode(current_);
  if (at.end) return firstItem();
  // Unlike the way back, running past the last item gives the end, so callers must be ready for
  // it.
  for (at = nextItem(at); !at.end; at = nextItem(at)) {
    if (CvBrowserViewItem* node = itemObject(at); node && isEnabled(*node)) return at;
  }
  return at;
}

CvTerminal* CvBrowserView::prevEnabledChild(const CvContainer& container, const CvTerminal* node) {
  const auto& children = container.children();
  // A null node, or one that is not in the container, is found at the end, and the search then
  // runs back from the last child.
  auto at = std::ranges::find(children, node);
  while (at != children.begin()) {
    --at;
    auto* item = dynamic_cast<CvBrowserViewItem*>(*at);
    if (item && isEnabled(*item)) return item;
  }
  return nullptr;
}

CvTerminal* CvBrowserView::nextEnabledChild(const CvContainer& container, const CvTerminal* node) {
  const auto& children = container.children();
  auto at = std::ranges::find(children, node);
  // Starts behind the node, or at the first child when the node is not among them. The end must
  // not be stepped past, hence the test.
  at = at == children.end() ? children.begin() : at + 1;
  for (; at != children.end(); ++at) {
    auto* item = dynamic_cast<CvBrowserViewItem*>(*at);
    if (item && isEnabled(*item)) return item;
  }
  return nullptr;
}

CvBrowserView::Position CvBrowserView::neighbourPosition(const CvTerminal* node,
                                                         int direction) const {
  if (!node) return endPosition();
  const UiRectangle reference = node->directionRect(direction);
  // The first four values are the edges of the reference rectangle: x 10 and width 30 give 10 and
  // 40. The record is handed on from one candidate to the next.
  CvSearchRecord record = {reference.x, reference.x + reference.w,
                           reference.y, reference.y + reference.h,
                           INT32_MIN,   INT32_MAX,
                           INT32_MAX,   INT32_MAX};
  Position result = endPosition();
  for (Position at = firstItem(); !at.end; at = nextItem(at)) {
    CvBrowserViewItem* candidate = itemObject(at);
    if (!candidate || candidate == node) continue;
    // Each accepted candidate replaces the one before it, so the last accepted is the answer. The
    // end means that none was.
    if (candidate->searchStep(record, direction, 0)) result = at;
  }
  return result;
}

CvBrowserView::Position CvBrowserView::currentNeighbour(int direction) const {
  if (isEmpty()) return endPosition();
  if (!current_) return firstItem();
  return neighbourPosition(current_, direction);
}

// ---- Notices of the browser.

UiResult CvBrowserView::onNoticeInserted(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  // An item that already has a node is not inserted twice, so a repeated notice changes nothing.
  if (!item || !acceptItem(*item) || nodeOfItem(item)) return 0;
  CvBrowserViewItem* node = insertItem(item->clone());
  if (isSorted() && node) placeSorted(node);
  return 0;
}

// One new node among sorted ones goes to its place, rather than sorting all of them again.
void CvBrowserView::placeSorted(CvBrowserViewItem* node) {
  auto* group = dynamic_cast<CvBrowserViewGroup*>(node->getParent());
  if (!group) return sortNodes();
  auto& items = group->childrenToReorder();
  const auto at = std::ranges::find(items, node);
  if (at == items.end()) return sortNodes();
  // Takes the pointer out of the list; the node itself lives on and is put back below.
  items.erase(at);
  const int direction = sort_direction_ < 0 ? -1 : 1;
  const auto place =
      std::upper_bound(items.begin(), items.end(), node, [&](CvTerminal* a, CvTerminal* b) {
        auto* first = dynamic_cast<CvBrowserViewItem*>(a);
        auto* second = dynamic_cast<CvBrowserViewItem*>(b);
        return first && second && sign(compareItems(*first, *second, sort_column_)) == -direction;
      });
  items.insert(place, node);
  // A single item means that the group had none before this one.
  if (items.size() == 1) {
    // A new group takes its place among the others.
    auto& top = root().childrenToReorder();
    std::stable_sort(top.begin(), top.end(), [&](CvTerminal* a, CvTerminal* b) {
      auto* first = dynamic_cast<CvBrowserViewGroup*>(a);
      auto* second = dynamic_cast<CvBrowserViewGroup*>(b);
      return first && second && sign(compareGroups(*first, *second)) < 0;
    });
  }
  group->recalc();
  invalidate(false);
}

void CvBrowserView::deleteNode(CvTerminal* node) {
  if (!node) return;
  // A group takes its items with it: the current node must not be among them.
  if (current_ == node || (current_ && current_->getParent() == node)) current_ = nullptr;
  delete node;
}

UiResult CvBrowserView::onNoticeDeleted(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (!item) return 0;
  // The folder itself is gone. Its nodes stay until the next pass; forgetting position_ and asking
  // for UPDATE_CHILDREN makes that pass clear and refill them.
  if (cvSameItem(folderItem(), item)) {
    setPosition(nullptr);
    current_ = nullptr;
    browser_->setCurrentItem(nullptr, true);
    addPendingChanges(CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE);
    return 0;
  }
  deleteNode(nodeOfItem(item));
  return 0;
}

void CvBrowserView::markNotice(const UiMessage& message, bool selected, UiResult& answer) {
  CvTerminal* node = nodeOfItem(static_cast<const CvBrowserItem*>(message.data));
  if (!node) return;
  // The notice carries just the item, so which set changed has to be read from the browser's last
  // change.
  if (browser_->getLastChange().set == CvBrowser::MARK_CHECKED) {
    const bool is_item = dynamic_cast<CvBrowserViewItem*>(node) != nullptr;
    const UiMessageId id = is_item ? (selected ? ID_ITEM_CHECKED : ID_ITEM_UNCHECKED)
                                   : (selected ? ID_GROUP_CHECKED : ID_GROUP_UNCHECKED);
    // Check changes go out as commands with the node as data, one id for each pairing of item or
    // group with on or off; onCheckChanged receives them. Other marks need just a repaint.
    answer = command(this, id, node);
  } else {
    node->update();
  }
}

UiResult CvBrowserView::onNoticeSelected(const UiMessage& message) {
  UiResult answer = 0;
  markNotice(message, true, answer);
  return answer;
}

UiResult CvBrowserView::onNoticeDeselected(const UiMessage& message) {
  UiResult answer = 0;
  markNotice(message, false, answer);
  return answer;
}

// Reads the item again through the browser before the repaint. Items without a node are passed
// over.
UiResult CvBrowserView::onNoticeVerify(const UiMessage& message) {
  CvTerminal* node = nodeOfItem(static_cast<const CvBrowserItem*>(message.data));
  if (auto* item = dynamic_cast<CvBrowserViewItem*>(node)) {
    refreshItem(*item);
  } else if (auto* group = dynamic_cast<CvBrowserViewGroup*>(node)) {
    refreshGroup(*group);
  }
  if (node) node->update();
  return 0;
}

// ---- Input.

UiResult CvBrowserView::onFocusIn(const UiMessage& message) {
  // Gives the keyboard a place to start from; the first item is taken even if it is disabled.
  if (!current_ && !isEmpty()) current_ = itemObject(firstItem());
  if (current_) current_->update();
  return UiWindow::onFocusIn(message);
}

UiResult CvBrowserView::onFocusOut(const UiMessage& message) {
  if (current_) current_->update();
  return UiWindow::onFocusOut(message);
}

UiResult CvBrowserView::onLeftPress(const UiMessage& message) {
  handle(this, uiSelector(SEL_FOCUS_SELF), message.data);
  // Focus has been asked for by now, so a press on a view for browsing alone still brings it here.
  if (!UiWindow::isEnabled() || (getOptions() & VIEW_BROWSE_ONLY) || !message.data) return 1;
  const UiEvent& event = message.event();
  CvTerminal* node = nodeAtPoint(event.windowX, event.windowY);
  if (auto* item = dynamic_cast<CvBrowserViewItem*>(node)) {
    // The item command carries the item, while the group command below carries the node, because a
    // group may have no item to send.
    return command(this, ID_ITEM_PRESSED, item->item());
  }
  if (auto* group = dynamic_cast<CvBrowserViewGroup*>(node)) {
    return command(this, ID_GROUP_PRESSED, group);
  }
  // A press beside all nodes deselects the current item, which stays current. The clone outlives a
  // node that the notice might delete.
  if (CvBrowserItem* item = currentItem()) {
    const std::unique_ptr<CvBrowserItem> gone = item->clone();
    browser_->mark(CvBrowser::MARK_SELECTED, *gone, false, true);
  }
  return 1;
}

UiResult CvBrowserView::onRightRelease(const UiMessage& message) {
  handle(this, uiSelector(SEL_FOCUS_SELF), message.data);
  if (!UiWindow::isEnabled() || !message.data) return 0;
  const UiEvent& event = message.event();
  if (CvBrowserItem* item = itemAt(event.windowX, event.windowY)) {
    if (getOptions() & VIEW_BROWSE_ONLY) return 0;
    const std::unique_ptr<CvBrowserItem> picked = item->clone();
    if (isEnabledItem(*picked)) {
      pickItem(*picked, 0, 0);
    } else {
      // A disabled item cannot be selected, but it becomes current in the view so that the menu
      // visibly belongs to it.
      setCurrentItem(picked.get());
    }
  }
  // Also reached when no item lies under the pointer.
  return command(this, ID_CONTEXT_MENU, message.data);
}

UiResult CvBrowserView::onContextMenu(const UiMessage& message) {
  std::unique_ptr<CvBrowserItem> item;
  UiPoint screen;
  // With an event the menu is for the item under the pointer. Without one it is for the current
  // item and opens at the corner of the current node, or of the view if there is none.
  if (message.data) {
    const UiEvent& event = message.event();
    item = cvClone(itemAt(event.windowX, event.windowY));
    screen = event.rootPoint();
  } else {
    item = cvClone(currentItem());
    screen = translateToRoot(current_ ? current_->toWindow({0, 0}) : UiPoint{0, 0});
  }
  if (UiMenuPane* menu = createPopupMenu(item.get())) {
    menu->create();
    // All bits at once, so that the pane is up to date before it opens and does not wait for an
    // update pass.
    menu->processPendingChanges(~0u);
    menu->openAt(nullptr, screen.x, screen.y);
    return 1;
  }
  // No menu was filled in, so the browser is asked instead; the item may be null here.
  return browser_->queryItem(item.get(), this, screen.x, screen.y);
}

UiResult CvBrowserView::onHelpQuery(const UiMessage& message) {
  // Sent in the name of the original sender, so the browser's answer goes to the widget that
  // asked.
  return message.sender->send(browser_.get(), SEL_UPDATE, CvBrowser::ID_LABEL_OF_CURRENT,
                              message.data);
}

UiResult CvBrowserView::onTipQuery(const UiMessage& message) {
  if (!message.data) return 0;
  const UiEvent& event = message.event();
  CvBrowserItem* item = itemAt(event.windowX, event.windowY);
  if (!item) return 0;
  UiString tip = browser_->getTipText(*item);
  // The string is a local, so the receiver has to take its text during the command.
  command(message.sender, ID_SETSTRINGVALUE, &tip);
  return 1;
}

UiResult CvBrowserView::onClicked(const UiMessage& message) {
  // The target comes first: if it handles the click, the check is not toggled.
  if (getTarget() && notify(SEL_CLICKED, message.data)) return 1;
  if (browser_->getOptions() & CvBrowser::BROWSE_CHOOSE_CHECKED) {
    return command(this, ID_TOGGLE_CHECK, message.data);
  }
  return 0;
}

UiResult CvBrowserView::onDoubleClicked(const UiMessage& message) {
  if (!getTarget()) return 1;
  return notify(SEL_DOUBLECLICKED, message.data);
}

UiResult CvBrowserView::onToggleCheck(const UiMessage& message) {
  if (const auto* item = static_cast<const CvBrowserItem*>(message.data)) {
    // Cloned because checking sends notices, and the item may belong to a node they affect.
    const std::unique_ptr<CvBrowserItem> toggled = item->clone();
    browser_->checkItem(*toggled, 0, true, CvBrowser::CHECK_TOGGLE);
  }
  return 1;
}

UiResult CvBrowserView::onToggleGroupCheck(const UiMessage& message) {
  auto* group = static_cast<CvBrowserViewGroup*>(message.data);
  if (!group || !group->groupItem()) return 0;
  // From here the group item is checked like any other.
  return command(this, ID_TOGGLE_CHECK, group->groupItem());
}

UiResult CvBrowserView::onItemPressed(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (!item) return 0;
  const std::unique_ptr<CvBrowserItem> pressed = item->clone();
  // The message carries the item, so click count and modifier state come from the application's
  // record of the event.
  const UiEvent& event = getApp()->getEventRecord();
  // Picked before the click is reported, so the target finds the selection already changed.
  pickItem(*pressed, 0, event.state);
  // Exactly two: a third press in a row is reported as a click again.
  if (event.clickCount == 2) {
    return handle(this, uiSelector(SEL_DOUBLECLICKED), pressed.get());
  }
  return handle(this, uiSelector(SEL_CLICKED), pressed.get()) ? 1 : 0;
}

UiResult CvBrowserView::onGroupPressed(const UiMessage& message) {
  auto* group = static_cast<CvBrowserViewGroup*>(message.data);
  if (!group || !group->groupItem()) return 0;
  // A group is pressed through its item, with the same picking and click handling; without one the
  // press has no effect.
  return command(this, ID_ITEM_PRESSED, group->groupItem());
}

UiResult CvBrowserView::onCheckChanged(const UiMessage& message) {
  if (auto* node = static_cast<CvTerminal*>(message.data)) node->update();
  return 1;
}

// How the icon list answers keys, the mouse and the focus, enlarges the current item in the large
// styles, follows the item under the pointer in CATEGORY style, keeps the check marks of groups
// and their items together, and edits a label in place.
#include <algorithm>
#include <iterator>
#include <ranges>

#include "gui/base/event.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"
#include "gui/browser/icon_list_edit_field.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/cursor.h"
#include "gui/widgets/scrollbar.h"

namespace {

// What Delete and Insert ask of the browser's command handler.
constexpr UiMessageId kDeleteCommand = 66;
constexpr UiMessageId kInsertCommand = 67;

// The keys passed here have two codes, and either one counts as a match. Keys with a single code,
// such as kEscape, kTab and kSpace, are compared directly by the callers.
bool isKey(uint32_t code, const uint32_t (&key)[2]) { return code == key[0] || code == key[1]; }

// The cast gives null both for a null node and for a node of another type, so callers need only
// one test on the result.
CvIconGroup* asGroup(CvTerminal* node) { return dynamic_cast<CvIconGroup*>(node); }
CvIconItem* asItem(CvTerminal* node) { return dynamic_cast<CvIconItem*>(node); }

}  // namespace

// ---- Keys.

UiResult CvIconList::pickPosition(const Position& at, const UiEvent& event) {
  if (CvBrowserViewItem* node = itemObject(at)) {
    pickItem(*node->item(), static_cast<int>(event.code), event.state);
  }
  // The answer is 1 even when the position holds no node, so a key that finds nothing to pick
  // still counts as handled.
  return 1;
}

// Walks backwards through the order in which a group's own node comes before its children. With
// groups A (a1, a2) and B (b1), repeated calls from b1 give B, a2, a1, A and then null. Without
// group checks or collapsing, group nodes are not stops and the plain neighbour position is used.
CvTerminal* CvIconList::prevDetailsNode() {
  if (!(getOptions() & (ICONLIST_GROUP_CHECKS | ICONLIST_COLLAPSIBLE))) {
    return itemObject(prevEnabledPosition());
  }
  CvBrowserViewGroup* group = currentGroup();
  if (!group) return nullptr;
  const bool on_item = current_ != group;
  if (on_item) {
    if (CvTerminal* child = prevEnabledChild(*group, current_)) return child;
    // A group without an item of its own has nothing that could be disabled, so it is always a
    // valid stop. A group with an item is a stop only while that item is enabled.
    if (!group->groupItem() || isEnabledItem(*group->groupItem())) return group;
  }
  const std::vector<CvBrowserViewGroup*> all = groups();
  auto at = std::ranges::find(all, group);
  while (at != all.begin()) {
    CvBrowserViewGroup* before = *--at;
    // Passing null instead of a child starts the search at the far end of the group, so the last
    // enabled child is found before the group node itself is considered.
    if (CvTerminal* child = prevEnabledChild(*before, nullptr)) return child;
    if (!before->groupItem() || isEnabledItem(*before->groupItem())) return before;
  }
  return nullptr;
}

CvTerminal* CvIconList::nextDetailsNode() {
  if (!(getOptions() & (ICONLIST_GROUP_CHECKS | ICONLIST_COLLAPSIBLE))) {
    return itemObject(nextEnabledPosition());
  }
  CvBrowserViewGroup* group = currentGroup();
  if (!group) return nullptr;
  // When the group node itself is current, the search starts with its first child; otherwise it
  // goes on after the current child. Going down, a later group's node is tried before its
  // children, the reverse of prevDetailsNode().
  if (CvTerminal* child = nextEnabledChild(*group, current_ == group ? nullptr : current_)) {
    return child;
  }
  const std::vector<CvBrowserViewGroup*> all = groups();
  auto at = std::ranges::find(all, group);
  if (at == all.end()) return nullptr;
  for (++at; at != all.end(); ++at) {
    CvBrowserViewGroup* after = *at;
    if (!after->groupItem() || isEnabledItem(*after->groupItem())) return after;
    if (CvTerminal* child = nextEnabledChild(*after, nullptr)) return child;
  }
  return nullptr;
}

// Picks the farthest enabled item that stays about one page above the current one. With rows 20
// high, a page of 100 and the current row at y 200, the target is 100; the walk passes 180, 160
// and 140 and stops at 120, because 120 - 20 <= 100. The move is thus a page less one row.
UiResult CvIconList::pageUp(const UiEvent& event) {
  if (!current_) return 1;
  const Position first = firstItem();
  Position at = positionOfNode(current_);
  if (samePoint(at, first)) {
    scrollTo(pos_x_, 0);
    return 1;
  }
  const int target = current_->toWindow({0, 0}).y - vertical_->getPage();
  Position last_enabled = endPosition(), first_passed = endPosition();
  for (at = prevItem(at);; at = prevItem(at)) {
    CvBrowserViewItem* node = itemObject(at);
    if (!node) break;
    if (first_passed.end) first_passed = at;
    const bool enabled = isEnabled(*node);
    if (enabled && node->toWindow({0, 0}).y - node->getHeight() <= target) {
      return pickPosition(at, event);
    }
    // The first item ends the walk whatever its state. If it is disabled, the last enabled item
    // passed on the way is used instead.
    if (samePoint(at, first)) {
      if (enabled) return pickPosition(at, event);
      break;
    }
    if (enabled) last_enabled = at;
  }
  // If no enabled item was passed, the nearest item above is picked even though it is disabled.
  return pickPosition(last_enabled.end ? first_passed : last_enabled, event);
}

// Mirrors pageUp(). With rows 20 high, a page of 100 and the current row at y 200, the target is
// 300 and the row at 280 is picked, since 280 + 20 >= 300. If the items run out first, the last
// enabled one passed is taken, or else the item right after the current one.
UiResult CvIconList::pageDown(const UiEvent& event) {
  if (!current_) return 0;
  const int target = current_->toWindow({0, 0}).y + vertical_->getPage();
  Position at = nextItem(positionOfNode(current_));
  if (at.end) {
    // At the last item there is nothing to pick, so the view only scrolls. The full content height
    // is more than the distance that can be scrolled, so this relies on scrollTo() to limit it.
    scrollTo(pos_x_, -content_height_);
    return 1;
  }
  Position last_enabled = endPosition(), first_passed = at;
  for (; !at.end; at = nextItem(at)) {
    CvBrowserViewItem* node = itemObject(at);
    if (!node) break;
    if (!isEnabled(*node)) continue;
    if (node->toWindow({0, 0}).y + node->getHeight() >= target) return pickPosition(at, event);
    last_enabled = at;
  }
  return pickPosition(last_enabled.end ? first_passed : last_enabled, event);
}

// Home takes the first enabled item and does nothing when there is none. End searches backwards
// from the end position and, if every item is disabled, falls back to picking the first one.
UiResult CvIconList::keyHomeEnd(bool home, const UiEvent& event) {
  if (isEmpty()) return 1;
  if (home) {
    for (Position at = firstItem(); !at.end; at = nextItem(at)) {
      if (CvBrowserViewItem* node = itemObject(at); node && isEnabled(*node)) {
        return pickPosition(at, event);
      }
    }
    return 1;
  }
  const Position first = firstItem();
  for (Position at = prevItem(endPosition()); !at.end; at = prevItem(at)) {
    if (CvBrowserViewItem* node = itemObject(at); node && isEnabled(*node)) {
      return pickPosition(at, event);
    }
    if (samePoint(at, first)) break;
  }
  return pickPosition(first, event);
}

bool CvIconList::runBrowserCommand(UiMessageId id) {
  UiObject* handler = browser().getCommandHandler();
  // The handler is asked with SEL_UPDATE first, and the command is sent only if it answers
  // nonzero. The result says whether the command was sent, not what the handler answered to it.
  if (!handler || !send(handler, SEL_UPDATE, id)) return false;
  command(handler, id);
  return true;
}

// An open editor gets the key first, then the target, and only then the list's own keys. A result
// of 0 means that the list made no use of the key.
UiResult CvIconList::onKeyPress(const UiMessage& message) {
  const UiEvent& event = message.event();
  const uint32_t code = event.code;
  if (isEditing()) {
    if (isKey(code, CvListKey::kEnter)) {
      endEdit(true);
      return 1;
    }
    if (code == CvListKey::kEscape) {
      endEdit(false);
      return 1;
    }
    // Tab is the one key that both ends the edit and goes on to the code below, so it is then
    // treated like a key pressed in the list. Everything else belongs to the editor.
    if (code != CvListKey::kTab) return editor_->handle(message);
    endEdit(true);
  }
  setFlag(FLAG_HINT, false);
  // The qualified name selects the window's own enabled test, not the isEnabled() that takes a
  // node.
  if (!UiWindow::isEnabled()) return 0;
  if (getTarget() && notify(SEL_KEYPRESS, message.data)) return 1;
  const bool browse_only = getOptions() & VIEW_BROWSE_ONLY;
  const bool details = view_style_ == VIEW_STYLE_DETAILS;
  const bool up = isKey(code, CvListKey::kUp);
  if (up || isKey(code, CvListKey::kDown)) {
    if (browse_only) {
      // pos_y_ is 0 at the top and becomes negative as the view moves down, so adding a page
      // scrolls up. With a page of 100 and pos_y_ at -250, Up leads to -150 and Down to -350.
      if (vertical_->shown()) scrollTo(pos_x_, pos_y_ + (up ? 1 : -1) * vertical_->getPage());
      return 1;
    }
    // While the browser's current item differs from this list's, the up and down keys are
    // swallowed without moving anything.
    if (browser().getCurrent() && !cvSameItem(browser().getCurrent(), currentItem())) return 1;
    CvTerminal* node = nullptr;
    if (details) {
      node = up ? prevDetailsNode() : nextDetailsNode();
    } else {
      node = itemObject(currentNeighbour(up ? DIR_UP : DIR_DOWN));
    }
    // With no further node in that direction the key scrolls to the very edge instead, which
    // brings into view whatever lies beyond the last reachable item.
    if (node && node != current_) {
      setCurrentNode(node, static_cast<int>(code), event.state);
    } else if (vertical_->shown()) {
      scrollTo(pos_x_, up ? 0 : -content_height_);
    }
    return 1;
  }
  const bool left = isKey(code, CvListKey::kLeft);
  if (left || isKey(code, CvListKey::kRight)) {
    if (browse_only) {
      if (horizontal_->shown()) {
        scrollTo(pos_x_ + (left ? 1 : -1) * horizontal_->getPage(), pos_y_);
      }
      return 1;
    }
    if (details) {
      if (horizontal_->shown()) {
        scrollTo(pos_x_ + (left ? 1 : -1) * horizontal_->getLine(), pos_y_);
      }
      return 1;
    }
    const Position at = currentNeighbour(left ? DIR_LEFT : DIR_RIGHT);
    return at.end ? 1 : pickPosition(at, event);
  }
  if (isKey(code, CvListKey::kPageUp) || isKey(code, CvListKey::kPageDown)) {
    const bool page_up = isKey(code, CvListKey::kPageUp);
    if (browse_only) {
      if (vertical_->shown()) {
        scrollTo(pos_x_, pos_y_ + (page_up ? 1 : -1) * vertical_->getPage());
      }
      return 1;
    }
    return page_up ? pageUp(event) : pageDown(event);
  }
  if (isKey(code, CvListKey::kHome)) return keyHomeEnd(true, event);
  if (isKey(code, CvListKey::kEnd)) return keyHomeEnd(false, event);
  if (code == CvListKey::kSpace) {
    if ((event.state & STATE_ALT) || !currentItem() || browse_only || !details) return 0;
    // The call gets its own copy, so the item stays valid even if activating it changes the list's
    // nodes or its current item.
    const std::unique_ptr<CvBrowserItem> item = currentItem()->clone();
    return browser().activateItem(*item, static_cast<int>(code), event.state, true) ? 1 : 0;
  }
  if (isKey(code, CvListKey::kEnter)) {
    CvBrowserItem* item = currentItem();
    // Enter works only when the list's current item is also the browser's current one and is
    // enabled. It is then sent to the list itself as a double click, so both follow the same path.
    if (!item || !cvSameItem(browser().getCurrent(), item) || !isEnabledItem(*item)) return 0;
    const std::unique_ptr<CvBrowserItem> chosen = item->clone();
    return handle(this, uiSelector(SEL_DOUBLECLICKED), chosen.get());
  }
  if (isKey(code, CvListKey::kDelete)) return runBrowserCommand(kDeleteCommand);
  if (isKey(code, CvListKey::kInsert)) return runBrowserCommand(kInsertCommand);
  return 0;
}

UiResult CvIconList::onKeyRelease(const UiMessage& message) {
  if (!UiWindow::isEnabled()) return 0;
  if (isEditing()) return editor_->handle(message);
  const uint32_t code = message.event().code;
  return code == CvListKey::kSpace || (code >= 0x7f96 && code <= 0x7f9b) ||
                 (code >= 0xff51 && code <= 0xff56)
             ? 1
             : 0;
}

// ---- The mouse and the focus.

CvTerminal* CvIconList::nodeAtPoint(int x, int y) {
  CvTerminal* node = CvContainerWindow::nodeAtPoint(x, y);
  // A group counts as hit only on its header. Any other point that resolves to the group is
  // reported as empty space, so presses and pointer moves there do not act on the group.
  if (CvIconGroup* group = asGroup(node)) {
    const UiPoint inside = group->fromWindow({x, y});
    return group->hitPart(inside) & CvIconGroup::PART_HEADER ? group : nullptr;
  }
  return node;
}

UiResult CvIconList::onLeftPress(const UiMessage& message) {
  if (isEditing()) {
    // A press during an edit only accepts the text. It is used up here and does not also select
    // the item under the pointer.
    endEdit(true);
    return 1;
  }
  return CvBrowserView::onLeftPress(message);
}

UiResult CvIconList::onRightRelease(const UiMessage& message) {
  return CvBrowserView::onRightRelease(message);
}

UiResult CvIconList::onItemPressed(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (item && view_style_ == VIEW_STYLE_DETAILS && UiWindow::isEnabled() && header_ && getApp()) {
    // The message carries the item, not the pointer position, so the position comes from the
    // application's current event. Subtracting the header's x turns the window coordinate into one
    // inside the header: 130 with the header at 30 gives 100.
    const UiEvent& event = getApp()->getEventRecord();
    const int index = header_->getItemAt(event.windowX - header_->getX());
    if (index >= 0 && header_->column(index).id == CvColumnInfo::kCheckColumn &&
        isEnabledItem(*item)) {
      const std::unique_ptr<CvBrowserItem> toggled = item->clone();
      browser().checkItem(*toggled, event.state, true, CvBrowser::CHECK_TOGGLE);
      return 1;
    }
  }
  return CvBrowserView::onItemPressed(message);
}

UiResult CvIconList::onGroupPressed(const UiMessage& message) {
  auto* group = static_cast<CvIconGroup*>(asGroup(static_cast<CvTerminal*>(message.data)));
  if (group && getApp()) {
    const UiEvent& event = getApp()->getEventRecord();
    const int part = group->hitPart(group->fromWindow(event.windowPoint()));
    // Each part of the group node works only when its option is set; otherwise the press falls
    // through to the base class like any other press on the group.
    if ((part & 0x2) && (getOptions() & ICONLIST_GROUP_CHECKS)) {
      return command(this, ID_TOGGLE_GROUP_CHECK, group);
    }
    if ((part & 0x4) && (getOptions() & ICONLIST_COLLAPSIBLE)) {
      // The current item is cleared while the group changes its collapse state and set again
      // afterwards. The copy is needed because the item behind currentItem() may not outlive the
      // clearing.
      const std::unique_ptr<CvBrowserItem> kept = cvClone(currentItem());
      setCurrentItem(nullptr);
      const UiResult answer = command(this, ID_TOGGLE_GROUP, group);
      setCurrentItem(kept.get());
      return answer;
    }
  }
  return CvBrowserView::onGroupPressed(message);
}

void CvIconList::resizeCurrent(CvTerminal* old_node, CvTerminal* new_node) {
  if (!isLargeStyle()) return;
  if (old_node) {
    // The node is updated before and after it shrinks: the first call covers the larger area that
    // it is about to give up, the second its new area.
    old_node->update();
    old_node->position(old_node->getX(), old_node->getY(), cell_width_, cell_height_);
    old_node->markForLayout();
    old_node->update();
  }
  if (new_node) {
    auto* item = asItem(new_node);
    const int h = item ? item->getDefaultHeight(cell_width_) : new_node->getDefaultHeight();
    // The current node may grow to show its full content but never becomes smaller than a cell.
    // With cells 75 high, a default height of 110 gives 110 and one of 60 gives 75.
    new_node->position(new_node->getX(), new_node->getY(), cell_width_, std::max(h, cell_height_));
    new_node->markForLayout();
    new_node->update();
  }
}

void CvIconList::setCurrentItem(const CvBrowserItem* item) {
  // This must come before the base call, while current_ is still the node to shrink. If the old
  // and the new node are the same, it is shrunk and then enlarged again, so it ends up large.
  resizeCurrent(current_, nodeOfItem(item));
  CvBrowserView::setCurrentItem(item);
}

UiResult CvIconList::onNoticeSelected(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  // Only a change in the selected set resizes the node; changes to other sets of marks pass
  // straight to the base class.
  if (item && current_ && cvSameItem(item, currentItem()) &&
      browser().getLastChange().set == CvBrowser::MARK_SELECTED) {
    resizeCurrent(nullptr, current_);
  }
  return CvBrowserView::onNoticeSelected(message);
}

UiResult CvIconList::onNoticeDeselected(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (item && current_ && cvSameItem(item, currentItem()) &&
      browser().getLastChange().set == CvBrowser::MARK_SELECTED) {
    resizeCurrent(current_, nullptr);
  }
  return CvBrowserView::onNoticeDeselected(message);
}

UiResult CvIconList::onNoticeDeleted(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  // The edit is cancelled rather than accepted, since the item whose label would change is going
  // away.
  if (item && isEditing() && cvSameItem(item, edited_item_.get())) endEdit(false);
  if (CvTerminal* node = nodeOfItem(item)) {
    // The hot item is dropped when it or the group around it is deleted. Otherwise the next
    // pointer move or leave would call update() on a node that no longer exists.
    if (hot_item_ == node || (hot_item_ && hot_item_->getParent() == node)) hot_item_ = nullptr;
  }
  return CvBrowserView::onNoticeDeleted(message);
}

UiResult CvIconList::onFocusIn(const UiMessage& message) {
  if (current_ && cvSameItem(browser().getCurrent(), currentItem())) {
    resizeCurrent(nullptr, current_);
  } else if ((getOptions() & ICONLIST_FOCUS_TAKES_CURRENT) && current_) {
    setCurrentNode(current_, 0, 0);
  }
  return CvBrowserView::onFocusIn(message);
}

UiResult CvIconList::onFocusOut(const UiMessage& message) {
  // The node goes back to cell size only if its item is selected; a current item that is not
  // selected keeps its size.
  if (current_ && currentItem() && browser().isSelected(*currentItem())) {
    resizeCurrent(current_, nullptr);
  }
  return CvBrowserView::onFocusOut(message);
}

UiResult CvIconList::onFocusSelf(const UiMessage& message) {
  if (isEditing()) endEdit(true);
  return UiWindow::onFocusSelf(message);
}

// ---- The hot item of CATEGORY style.

CvIconItem* CvIconList::clearHotItemIf(const CvIconItem* item) {
  // The result is the hot item from before the call, whether or not it matched and was cleared.
  CvIconItem* old = hot_item_;
  if (hot_item_ == item) hot_item_ = nullptr;
  return old;
}

UiResult CvIconList::onMotion(const UiMessage& message) {
  if (view_style_ != VIEW_STYLE_CATEGORY || !message.data) return 0;
  const UiEvent& event = message.event();
  CvIconItem* node = asItem(nodeAtPoint(event.windowX, event.windowY));
  UiApp* app = getApp();
  // A disabled item, a group header and empty space all count as leaving the hot item. The answer
  // is 1 only when the hot item changed.
  if (node && isEnabled(*node)) {
    if (node == hot_item_) return 0;
    // The hand cursor is set only on coming from empty space; moving straight from one item to the
    // next keeps it.
    if (!hot_item_ && app) {
      setDefaultCursor(app->getDefaultCursor(CURSOR_HAND));
      setDragCursor(app->getDefaultCursor(CURSOR_HAND));
    }
    if (hot_item_) hot_item_->update();
    hot_item_ = node;
    setCurrentNode(node, 0, 0);
    node->update();
    setFlag(FLAG_HINT, false);
    setFlag(FLAG_HELP, false);
    return 1;
  }
  if (!hot_item_) return 0;
  hot_item_->update();
  hot_item_ = nullptr;
  // In this style the current item follows the pointer, so it is cleared together with the hot
  // item.
  setCurrentItem(nullptr);
  if (app) {
    setDefaultCursor(app->getDefaultCursor(CURSOR_ARROW));
    setDragCursor(app->getDefaultCursor(CURSOR_ARROW));
  }
  return 1;
}

UiResult CvIconList::onLeave(const UiMessage& message) {
  if (hot_item_) {
    hot_item_->update();
    if (view_style_ == VIEW_STYLE_CATEGORY) {
      setCurrentItem(nullptr);
      setFlag(FLAG_HINT, false);
      setFlag(FLAG_HELP, false);
    }
    hot_item_ = nullptr;
    if (UiApp* app = getApp()) {
      setDefaultCursor(app->getDefaultCursor(CURSOR_ARROW));
      setDragCursor(app->getDefaultCursor(CURSOR_ARROW));
    }
  }
  return UiWindow::onLeave(message);
}

UiResult CvIconList::onHelpQuery(const UiMessage& message) {
  if (view_style_ == VIEW_STYLE_CATEGORY && hot_item_ && hot_item_->item()) {
    UiString label = browser().getLabel(*hot_item_->item());
    command(message.sender, ID_SETSTRINGVALUE, &label);
    return 1;
  }
  return CvBrowserView::onHelpQuery(message);
}

UiResult CvIconList::onTipQuery(const UiMessage& message) {
  if (view_style_ == VIEW_STYLE_CATEGORY) return 0;
  return CvBrowserView::onTipQuery(message);
}

UiResult CvIconList::onClicked(const UiMessage& message) {
  if (view_style_ == VIEW_STYLE_CATEGORY) {
    // In CATEGORY style one click is enough to open an item, so it is handled as a double click
    // with the same sender and data.
    return handle(message.sender, uiSelector(SEL_DOUBLECLICKED), message.data);
  }
  return CvBrowserView::onClicked(message);
}

// ---- Check marks of groups.

int CvIconList::countCheckState(const CvIconGroup& group) {
  // The result is 0 for no checked items, 1 for all and 2 for some: with three items, one checked
  // gives 2 and three give 1. An empty group gives 0, and any nonzero item state counts as
  // checked.
  size_t items = 0, checked = 0;
  for (CvTerminal* child : group.children()) {
    auto* node = dynamic_cast<CvBrowserViewItem*>(child);
    if (!node || !node->item()) continue;
    ++items;
    if (getCheckState(*node) != 0) ++checked;
  }
  if (checked == 0) return 0;
  return checked == items ? 1 : 2;
}

void CvIconList::updateGroupCheck(CvIconGroup& group) {
  // A checked item of the group's own makes the whole group checked, whatever its children say.
  const int state =
      group.groupItem() && getItemCheckState(*group.groupItem()) != 0 ? 1 : countCheckState(group);
  if (state == group.getCheckState()) return;
  if (state == 1) {
    command(this, ID_GROUP_CHECKED, &group);
  } else {
    command(this, ID_GROUP_UNCHECKED, &group);
    // There is no separate command for the partial state. onGroupCheckChanged() sets 0 for the
    // unchecked command, so 2 has to be set after it.
    if (state == 2) group.setCheckState(2);
  }
}

void CvIconList::setGroupCheckState(CvIconGroup& group, int state) {
  if (getOptions() & ICONLIST_CONSISTENT_CHECKS) {
    // The items are copied before the first one is checked, because checking may alter the
    // children being walked.
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    for (CvTerminal* child : group.children()) {
      if (auto* node = dynamic_cast<CvBrowserViewItem*>(child); node && node->item()) {
        items.push_back(node->item()->clone());
      }
    }
    for (const auto& item : items) browser().checkItem(*item, 0, true, state);
  }
  group.setCheckState(state);
}

UiResult CvIconList::onToggleGroupCheck(const UiMessage& message) {
  if (!(getOptions() & ICONLIST_CONSISTENT_CHECKS))
    return CvBrowserView::onToggleGroupCheck(message);
  CvIconGroup* group = asGroup(static_cast<CvTerminal*>(message.data));
  if (!group) return 0;
  const int before = group->getCheckState();
  // A partly checked group is cleared by the toggle, just like a fully checked one; only state 0
  // leads to 1.
  setGroupCheckState(*group, before == 0 ? 1 : 0);
  // An answer of 0 to the command counts as a refusal, and the earlier state is then applied
  // again.
  if (!command(this, before == 0 ? ID_GROUP_CHECKED : ID_GROUP_UNCHECKED, group)) {
    setGroupCheckState(*group, before);
  }
  return 1;
}

UiResult CvIconList::onItemCheckChanged(const UiMessage& message) {
  if (getOptions() & ICONLIST_CONSISTENT_CHECKS) {
    auto* node = static_cast<CvTerminal*>(message.data);
    if (CvIconGroup* group = node ? asGroup(node->getParent()) : nullptr) updateGroupCheck(*group);
  }
  return CvBrowserView::onCheckChanged(message);
}

UiResult CvIconList::onGroupCheckChanged(const UiMessage& message) {
  if (CvIconGroup* group = asGroup(static_cast<CvTerminal*>(message.data))) {
    group->setCheckState(message.id() == ID_GROUP_CHECKED ? 1 : 0);
  }
  return 1;
}

void CvIconList::refreshGroup(CvBrowserViewGroup& base) {
  auto* group = asGroup(&base);
  if (group && (getOptions() & ICONLIST_GROUP_CHECKS)) {
    // Only the group's own item counts here; the marks of its children are left to
    // updateGroupCheck().
    group->setCheckState(group->groupItem() && getItemCheckState(*group->groupItem()) != 0 ? 1 : 0);
  }
  if (group && (getOptions() & ICONLIST_COLLAPSIBLE)) group->setCollapseState(0, false);
  CvBrowserView::refreshGroup(base);
  if (group && group->groupItem()) {
    group->setTitle(browser().getText(*group->groupItem()));
    group->setIcon(browser().getIcon(*group->groupItem(), 0));
  }
}

UiResult CvIconList::onToggleGroup(const UiMessage& message) {
  if (CvIconGroup* group = asGroup(static_cast<CvTerminal*>(message.data))) {
    group->setCollapseState(group->getCollapseState() == 0 ? 1 : 0, true);
  }
  return 1;
}

UiResult CvIconList::onCollapsed(const UiMessage&) {
  root().setStateBit(true);
  return 0;
}

UiResult CvIconList::onExpanded(const UiMessage&) {
  root().setStateBit(false);
  return 0;
}

void CvIconList::markAllEnabled(bool marked) {
  CvBrowser& model = browser();
  const int set = model.getMarkMode();
  // The items are copied first: marking may change the rows being walked.
  std::vector<std::unique_ptr<CvBrowserItem>> items;
  for (Position at = firstItem(); !at.end; at = nextItem(at)) {
    CvBrowserViewItem* node = itemObject(at);
    if (node && node->item() && isEnabled(*node)) items.push_back(node->item()->clone());
  }
  for (const auto& item : items) model.mark(set, *item, marked, true);
}

UiResult CvIconList::onSelectAll(const UiMessage&) {
  markAllEnabled(true);
  return 1;
}

UiResult CvIconList::onDeselectAll(const UiMessage&) {
  markAllEnabled(false);
  return 1;
}

UiResult CvIconList::onAnswerOne(const UiMessage&) { return 1; }

// ---- Label editing.

void CvIconList::editLabel(const CvBrowserItem& item, int32_t column) {
  if (isEditing()) return;
  CvIconItem* node = asItem(nodeOfItem(&item));
  if (!node || !editor_) return;
  edit_state_ |= kStateEditing;
  // The copy outlives the node, and endEdit() uses it to find the node again, which may have been
  // replaced or removed in the meantime.
  edited_item_ = node->item()->clone();
  edited_column_ = column;
  editor_->setText(node->getCellText(column));
  editor_->selectAll();
  editor_->setCursorPos(editor_->getLength());
  editor_->setBackColor(current_style_.colors[CvIconListStyle::COLOR_BACK]);
  editor_->setTextColor(current_style_.colors[CvIconListStyle::COLOR_TEXT]);
  editor_->setSelBackColor(current_style_.colors[CvIconListStyle::COLOR_HOT_BACK]);
  editor_->setSelTextColor(current_style_.colors[CvIconListStyle::COLOR_HOT_TEXT]);
  const uint32_t style = editor_->getTextStyle();
  // Labels may run over several lines in the large styles only, so wrapping is turned off again
  // when the same editor is reused in another style.
  editor_->setTextStyle(isLargeStyle() ? style | TEXT_WORDWRAP : style & ~TEXT_WORDWRAP);
  if (current_style_.font) editor_->setFont(current_style_.font);
  if (isCreated() && !editor_->isCreated()) editor_->create();
  editor_->show();
  editor_->setFocus();
  recalc();
  update();
}

void CvIconList::endEdit(bool accept) {
  if (!isEditing()) return;
  // The flag is cleared first, so that a further endEdit() call caused by the command or the focus
  // change below returns at once.
  edit_state_ &= ~kStateEditing;
  CvTerminal* node = nodeOfItem(edited_item_.get());
  // If the item no longer has a node, the typed text is dropped even when accept is true.
  if (accept && node) {
    command(this, ID_APPLY_EDIT, node);
  } else {
    recalc();
  }
  if (editor_) {
    // Focus is read before hiding, as a hidden editor may no longer have it. The list takes the
    // focus only if the editor held it, so a move to another widget is not undone.
    const bool had_focus = editor_->hasFocus();
    editor_->hide();
    if (had_focus) setFocus();
  }
  update();
  // The item is released last, because the command above may still need to know what is being
  // edited.
  edited_item_.reset();
}

UiResult CvIconList::onEditorChanged(const UiMessage&) {
  recalc();
  return 1;
}

UiResult CvIconList::onEditorMoved(const UiMessage&) {
  if (editor_) {
    // The area reaches one pixel beyond the editor on each side: an editor at 10, 20 of size 100
    // by 18 updates 9, 19 with 102 by 20.
    updateArea(editor_->getX() - 1, editor_->getY() - 1, editor_->getWidth() + 2,
               editor_->getHeight() + 2);
  }
  return 1;
}

UiResult CvIconList::onApplyEdit(const UiMessage& message) {
  CvIconItem* node = asItem(static_cast<CvTerminal*>(message.data));
  if (!node || !editor_) return 0;
  const UiString old_text = node->getCellText(edited_column_);
  const UiString new_text = editor_->getText();
  if (old_text == new_text) {
    // Nothing is sent for unchanged text. endEdit() skips its own recalc() when it sends the
    // command, so the node asks for one here.
    node->recalc();
    return 0;
  }
  // The new text is already in the node when the target is asked, so the target can read it from
  // there. Without a target, or if it answers 0, the old text is put back.
  node->setCellText(edited_column_, new_text);
  if (getTarget() && notify(SEL_CHANGED, node)) return 1;
  node->setCellText(edited_column_, old_text);
  return 0;
}

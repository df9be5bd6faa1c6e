// The mark sets, and the selection and check rules over them.
#include <algorithm>
#include <utility>

#include "gui/browser/browser.h"

// ---- One set.

CvBrowserMarkSet::~CvBrowserMarkSet() {
  {
    // The index goes first because its entries point at the clones that items_ owns.
    const MutexGuard guard(lock_);
    by_key_.clear();
    items_.clear();
  }
  MutexLockUnlock(lock_);
}

// Stores a clone, so the caller's item may go away afterwards. An item already in the set is left
// alone and not announced again.
void CvBrowserMarkSet::add(const CvBrowserItem& item, bool notify) {
  const CvBrowserItem* added = nullptr;
  {
    const MutexGuard guard(lock_);
    if (find(item)) return;
    items_.push_back(item.clone());
    added = items_.back().get();
    // The index keeps the address of the clone, not of its slot in items_, so it stays right when
    // the vector grows and moves its owning pointers.
    by_key_.emplace(added->hashKey(), added);
  }
  // Announced after the guard is gone, so a handler that asks this set a question does not meet a
  // held lock.
  if (notify) owner_.announce(*added, index_, CvBrowser::CHANGE_ADDED, SEL_SELECTED);
}

void CvBrowserMarkSet::remove(const CvBrowserItem& item, bool notify) {
  std::unique_ptr<CvBrowserItem> member;
  {
    const MutexGuard guard(lock_);
    const CvBrowserItem* known = find(item);
    if (!known) return;
    // Several members can share a hash key, so the entry to erase is picked by address within the
    // range.
    const auto range = by_key_.equal_range(known->hashKey());
    for (auto at = range.first; at != range.second; ++at) {
      if (at->second == known) {
        by_key_.erase(at);
        break;
      }
    }
    const auto found = std::ranges::find_if(
        items_, [&](const auto& candidate) { return candidate.get() == known; });
    // The clone is moved out before its slot is erased: it has to live on for the notice, which is
    // sent without the lock.
    member = std::move(*found);
    items_.erase(found);
  }
  announceRemoval(std::move(member), notify);
}

void CvBrowserMarkSet::announceRemoval(std::unique_ptr<CvBrowserItem> member, bool notify) {
  if (notify) owner_.announce(*member, index_, CvBrowser::CHANGE_REMOVED, SEL_DESELECTED);
}

void CvBrowserMarkSet::clearExcept(const CvBrowserItem* keep, bool notify) {
  // A null keep matches no member, so the whole set is emptied.
  removeIf([&](const CvBrowserItem& member) { return !cvSameItem(&member, keep); }, notify);
}

// Takes no lock itself; its callers here hold lock_. Where hashKey is the default 0, every member
// falls in one range and the search is linear.
const CvBrowserItem* CvBrowserMarkSet::find(const CvBrowserItem& item) const {
  const auto range = by_key_.equal_range(item.hashKey());
  for (auto at = range.first; at != range.second; ++at) {
    if (at->second->isSame(item)) return at->second;
  }
  return nullptr;
}

bool CvBrowserMarkSet::contains(const CvBrowserItem& item) const {
  const MutexGuard guard(lock_);
  return find(item) != nullptr;
}

bool CvBrowserMarkSet::empty() const {
  const MutexGuard guard(lock_);
  return items_.empty();
}

size_t CvBrowserMarkSet::size() const {
  const MutexGuard guard(lock_);
  return items_.size();
}

const CvBrowserItem* CvBrowserMarkSet::first() const {
  const MutexGuard guard(lock_);
  return items_.empty() ? nullptr : items_.front().get();
}

const CvBrowserItem* CvBrowserMarkSet::firstInside(const CvBrowserItem& item) const {
  const MutexGuard guard(lock_);
  for (const auto& member : items_) {
    // Strictly inside: a member that is the item itself answers REL_SAME and is passed over. The
    // pointer returned is the set's own clone and lasts as long as the member does.
    if (item.relation(*member) == REL_CONTAINS) return member.get();
  }
  return nullptr;
}

const CvBrowserItem* CvBrowserMarkSet::deepestContaining(const CvBrowserItem& item) const {
  const MutexGuard guard(lock_);
  const CvBrowserItem* deepest = nullptr;
  for (const auto& member : items_) {
    if (member->relation(item) != REL_CONTAINS) continue;
    // With members A and A/B and the item A/B/C, A is taken first and gives way to A/B, which it
    // contains. In the other order A/B stays, since it does not contain A.
    if (!deepest || deepest->relation(*member) == REL_CONTAINS) deepest = member.get();
  }
  return deepest;
}

// Hands out clones, so a caller can walk them without the lock while the set changes.
std::vector<std::unique_ptr<CvBrowserItem>> CvBrowserMarkSet::members() const {
  const MutexGuard guard(lock_);
  std::vector<std::unique_ptr<CvBrowserItem>> clones;
  clones.reserve(items_.size());
  for (const auto& member : items_) clones.push_back(member->clone());
  return clones;
}

// ---- The browser's rules.

void CvBrowser::announce(const CvBrowserItem& item, int set, int code, UiMessageType notice) {
  tellTarget(&item, set, code);
  notifyViews(notice, const_cast<CvBrowserItem*>(&item));
}

bool CvBrowser::selectItem(const CvBrowserItem& item, int reason, uint32_t modifiers, bool notify) {
  // The item has to become current before the selection is touched; if that is refused, the
  // selection stays as it was.
  if (!isEnabled(item) || !setCurrentItem(&item, notify)) return false;
  CvBrowserMarkSet& selection = *marks_[MARK_SELECTED];
  if (options_ & BROWSE_TOGGLE) {
    // With other reasons the item becomes current and its mark is left alone.
    if (reason == 0 || reason == 0x20) {
      if (selection.contains(item)) {
        selection.remove(item, notify);
      } else {
        selection.add(item, notify);
      }
    }
    return true;
  }
  if (options_ & BROWSE_EXTENDED) {
    // Shift or Control keeps the other members; a plain pick drops them.
    if (!(modifiers & (MODIFIER_SHIFT | MODIFIER_CONTROL))) selection.clearExcept(&item, notify);
  } else if (options_ & (BROWSE_SINGLE | BROWSE_ADD)) {
    selection.clearExcept(&item, notify);
  }
  if (options_ & BROWSE_ADD) selection.add(item, notify);
  return true;
}

// With A checked and A/B excluded: A is partial because an exclusion lies inside it, A/B is off,
// A/B/C is off through A/B, and A/D is on through A.
int CvBrowser::getCheckState(const CvBrowserItem& item) {
  const CvBrowserMarkSet& checked = *marks_[MARK_CHECKED];
  const CvBrowserMarkSet& excluded = *marks_[MARK_EXCLUDED];
  if (!(options_ & BROWSE_TRISTATE)) return checked.contains(item) ? CHECK_ON : CHECK_OFF;
  if (!checked.contains(item)) {
    // Asked before the item's own exclusion, so an excluded container with a checked item inside
    // shows as partial, not off.
    if (item.isContainer() && checked.firstInside(item)) return CHECK_PARTIAL;
    if (excluded.contains(item)) return CHECK_OFF;
    const CvBrowserItem* cover = checked.deepestContaining(item);
    if (!cover) return CHECK_OFF;
    const CvBrowserItem* exclusion = excluded.deepestContaining(item);
    // The nearer mark wins. If A/B is excluded and A/B/C checked, then for A/B/C/D the cover A/B/C
    // does not contain A/B, and the item is on.
    if (exclusion && cover->relation(*exclusion) == REL_CONTAINS) return CHECK_OFF;
  }
  if (item.isContainer() && excluded.firstInside(item)) return CHECK_PARTIAL;
  return CHECK_ON;
}

bool CvBrowser::checkItem(const CvBrowserItem& item, uint32_t /*modifiers*/, bool notify,
                          int state) {
  if (!isEnabled(item)) return false;
  bool check = state != CHECK_OFF;
  // A partial item toggles to checked, since only CHECK_ON leads to unchecking.
  if (state == CHECK_TOGGLE) check = getCheckState(item) != CHECK_ON;
  const bool tristate = options_ & BROWSE_TRISTATE;
  CvBrowserMarkSet& checked = *marks_[MARK_CHECKED];
  CvBrowserMarkSet& excluded = *marks_[MARK_EXCLUDED];
  if (check) {
    if (options_ & BROWSE_SINGLE) checked.clearExcept(&item, notify);
    bool covered = false;
    if (tristate) {
      excluded.remove(item, notify);
      if (const CvBrowserItem* cover = checked.deepestContaining(item)) {
        const CvBrowserItem* exclusion = excluded.deepestContaining(item);
        // Covered means that an ancestor's check already reaches the item with no exclusion in
        // between, so no mark of its own is stored.
        covered = !exclusion || cover->relation(*exclusion) != REL_CONTAINS;
      }
    }
    if (!covered) mark(MARK_CHECKED, item, true, notify);
  } else {
    // The root has no ancestor to inherit a check from, so it needs no exclusion.
    if (tristate && !cvSameItem(root_.get(), &item)) excluded.add(item, notify);
    mark(MARK_CHECKED, item, false, notify);
  }
  // A decision on a container replaces the marks below it. These removals are announced even when
  // notify is false.
  if (tristate && item.isContainer()) {
    const auto inside = [&](const CvBrowserItem& member) {
      return item.relation(member) == REL_CONTAINS;
    };
    checked.removeIf(inside, true);
    excluded.removeIf(inside, true);
  }
  if (notify) requestUpdate(UPDATE_CHECKS);
  return true;
}

void CvBrowser::setOptions(uint32_t options) {
  if (options == options_) return;
  options_ = options;
  marks_[MARK_SELECTED]->clear(false);
  if (current_) {
    // Cloned because selectItem sets the current item again while still reading its argument.
    const std::unique_ptr<CvBrowserItem> current = current_->clone();
    selectItem(*current, 0, 0, true);
  }
}

void CvBrowser::enableItem(const CvBrowserItem& item, bool enable, bool notify) {
  CvBrowserMarkSet& disabled = *marks_[MARK_DISABLED];
  if (enable) {
    disabled.remove(item, notify);
  } else if (!disabled.contains(item)) {
    if (marks_[MARK_SELECTED]->contains(item)) {
      // Disabling also deselects. The removal is the one notice sent here, and the disabled mark
      // then follows silently.
      marks_[MARK_SELECTED]->remove(item, true);
      disabled.add(item, false);
    } else {
      disabled.add(item, true);
    }
  }
  if (notify) requestUpdate(UPDATE_ENABLE);
}

void CvBrowser::setHasChildren(const CvBrowserItem& item, bool has_children) {
  if (CvBrowser* provider = providerOf(item)) {
    provider->setHasChildren(item, has_children);
  } else {
    // The set records the opposite of the argument: an item with children is taken out of it.
    mark(MARK_CHILDLESS, item, !has_children, false);
  }
}

// Appends to what the list already holds; the answer speaks of this set alone.
bool CvBrowser::getMarked(int set, std::vector<std::unique_ptr<CvBrowserItem>>& list) const {
  auto members = marks_[set]->members();
  const bool any = !members.empty();
  for (auto& member : members) list.push_back(std::move(member));
  return any;
}

const CvBrowserItem* CvBrowser::getSelectedOrCurrent() const {
  const CvBrowserMarkSet& selection = *marks_[MARK_SELECTED];
  if (current_ && selection.contains(*current_)) return current_.get();
  if (options_ & BROWSE_SINGLE) {
    if (const CvBrowserItem* first = selection.first()) return first;
    // A single selection that can be empty answers null here; in the other modes the current item
    // stands in even when it is not selected.
    if (options_ & BROWSE_ADD) return nullptr;
  }
  return current_.get();
}

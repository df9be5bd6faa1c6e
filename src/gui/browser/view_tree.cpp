/*
 * Places, searches, hit-tests and paints light nodes that share one host window. Coordinates and
 * repaint requests climb from parent to parent up to a container that has none, which leaves the
 * conversion between content and window to the host. recalc() climbs the same way and marks the
 * path. Painting runs down instead, front-most child first, and takes each painted piece out of a
 * shared region, so that nodes further back get only what is left.
 */
#include "gui/browser/view_tree.h"

#include <algorithm>

#include "gui/browser/container_window.h"
#include "gui/toolkit/dc.h"

UI_DEFINE_CLASS(CvTerminal, UiObject);
UI_DEFINE_CLASS(CvContainer, CvTerminal);

// ---- Leaves.

CvTerminal::CvTerminal(CvContainer* parent) : parent_(parent) {
  if (parent_) parent_->add(this);
}

CvTerminal::CvTerminal(CvContainerWindow* window) : parent_(&window->root()) { parent_->add(this); }

// deleteChildren() relies on this removal: its loop deletes the first child until the list is
// empty, so a child that stayed listed would be deleted again.
CvTerminal::~CvTerminal() {
  if (parent_) parent_->remove(this);
}

CvContainerWindow* CvTerminal::window() const {
  for (const CvContainer* at = parent_; at; at = at->parent_) {
    if (at->window_) return at->window_;
  }
  const auto* self = dynamic_cast<const CvContainer*>(this);
  return self ? self->window_ : nullptr;
}

void CvTerminal::position(int x, int y, int w, int h) {
  if (x != x_ || y != y_ || w != w_ || h != h_) {
    const bool resized = w != w_ || h != h_;
    // Asked for before and after the change, so that both the place left and the place taken are
    // repainted.
    update();
    x_ = x;
    y_ = y;
    w_ = w;
    h_ = h;
    update();
    if (resized) {
      layout();
      return;
    }
  }
  if (flags_ & NODE_LAYOUT) layout();
}

void CvTerminal::moveBy(int dx, int dy) {
  update();
  x_ += dx;
  y_ += dy;
  update();
}

void CvTerminal::recalc() {
  // A marked node ends the climb, so a burst of changes below one container does not walk to the
  // root each time.
  if (flags_ & NODE_LAYOUT) return;
  if (parent_) parent_->recalc();
  flags_ |= NODE_LAYOUT;
}

UiPoint CvTerminal::toWindow(UiPoint point) const {
  point = point + UiPoint{x_, y_};
  return parent_ ? parent_->toWindow(point) : point;
}

UiPoint CvTerminal::fromWindow(UiPoint point) const {
  if (parent_) point = parent_->fromWindow(point);
  return point - UiPoint{x_, y_};
}

// Example: a node at x 10 to 30 and y 5 to 9 gives, for DIR_LEFT, left 5, right 9, top 10, bottom
// 30; for DIR_RIGHT the top is -30 and the bottom -10. Nearer in the direction thus becomes a
// larger bottom above the reference, and searchStep() needs one rule only.
UiRectangle CvTerminal::directionRect(int direction) const {
  const UiPoint at = toWindow({0, 0});
  int left = at.x, right = at.x + w_, top = at.y, bottom = at.y + h_;
  switch (direction) {
    case DIR_LEFT:
      std::swap(left, top);
      std::swap(right, bottom);
      break;
    case DIR_RIGHT: {
      const int old_left = left, old_right = right;
      left = top;
      right = bottom;
      top = -old_right;
      bottom = -old_left;
      break;
    }
    case DIR_DOWN: {
      const int old_top = top;
      top = -bottom;
      bottom = -old_top;
      break;
    }
    default:
      break;
  }
  return {left, top, right - left, bottom - top};
}

bool CvTerminal::searchStep(CvSearchRecord& s, int direction, int mode) const {
  const UiRectangle r = directionRect(direction);
  const int left = r.x, right = r.x + r.w, top = r.y, bottom = r.y + r.h;
  if (mode == 1) {
    // Nodes level with the reference wall the corridor in: those on its left raise s[4], those on
    // its right lower s[5].
    if (cvRangesOverlap(top, bottom, s[2], s[3])) {
      if (right <= s[0]) s[4] = std::max(s[4], right);
      if (left >= s[1]) s[5] = std::min(s[5], left);
    }
    return false;
  }
  if (!(bottom <= s[2] && right > s[4] && left < s[5])) return false;
  int64_t distance = int64_t{s[2]} - bottom;
  if (mode == 0 && !cvRangesOverlap(left, right, s[0], s[1])) return false;
  // With s[2] = 100 and s[0] = 50, a node with bottom 80 and right 40 weighs 20 + 10 = 30. On
  // equal weight the smaller left edge wins.
  if (mode == 2) distance += std::abs(int64_t{s[0]} - right);
  if (distance < s[6] || (distance == s[6] && left < s[7])) {
    s[6] = static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
    s[7] = left;
    return true;
  }
  return false;
}

void CvTerminal::updateRect(const UiRectangle& rect) {
  if (!parent_) return;
  CvContainerWindow* host = window();
  if (!host) return;
  const UiPoint at = toWindow({rect.x, rect.y});
  host->updateArea(at.x, at.y, rect.w, rect.h);
}

// Moves attached nodes only: without a parent it does nothing. A null container detaches the node,
// which no list then owns.
void CvTerminal::reparent(CvContainer* container) {
  if (!parent_) return;
  parent_->remove(this);
  parent_ = container;
  if (parent_) parent_->add(this);
}

void CvTerminal::setStateBit(bool on) {
  if (on) {
    flags_ |= NODE_STATE;
  } else {
    flags_ &= ~NODE_STATE;
  }
}

// A leaf that draws nothing of its own shows where it is.
void CvTerminal::paint(UiDC& dc, const UiRectangle& rect, UiRegion&) {
  dc.setForeground(0xff0000ff);
  dc.fillRectangle(rect);
  dc.setForeground(0xff00ff00);
  dc.drawRectangle(0, 0, w_ - 1, h_ - 1);
}

void CvTerminal::paintWindowBackground(UiDC& dc, const UiRectangle& rect) {
  CvContainerWindow* host = window();
  if (!host || !host->paintsBackground()) return;
  const UiPoint at = toWindow({0, 0});
  dc.translateOrigin({-at.x, -at.y});
  host->fillBackground(dc, rect.moved(at));
  dc.translateOrigin(at);
}

// ---- Containers.

CvContainer::CvContainer(CvContainerWindow* window) : CvTerminal(window) { window_ = window; }

// Children go while children_ still exists, because each child's destructor calls remove() on this
// container.
CvContainer::~CvContainer() { deleteChildren(); }

void CvContainer::deleteChildren() {
  while (!children_.empty()) delete children_.front();
}

CvTerminal* CvContainer::nodeAt(int x, int y) {
  for (CvTerminal* child : children_) {
    if (!child->contains(x, y)) continue;
    CvTerminal* inner = child->nodeAt(x - child->x_, y - child->y_);
    return inner ? inner : child;
  }
  return nullptr;
}

void CvContainer::create() {
  flags_ |= NODE_CREATED;
  for (CvTerminal* child : children_) child->create();
}

void CvContainer::destroy() {
  for (CvTerminal* child : children_) child->destroy();
  flags_ &= ~NODE_CREATED;
}

void CvContainer::recalc() {
  CvTerminal::recalc();
  if (window_) window_->recalc();
}

UiPoint CvContainer::toWindow(UiPoint point) const {
  // Only a container with a window and no parent converts through the window; any other would
  // apply the scroll position a second time on the way up.
  if (parent_ || !window_) return CvTerminal::toWindow(point);
  return window_->contentToWindow(point + UiPoint{x_, y_});
}

UiPoint CvContainer::fromWindow(UiPoint point) const {
  if (parent_ || !window_) return CvTerminal::fromWindow(point);
  return window_->windowToContent(point) - UiPoint{x_, y_};
}

void CvContainer::paint(UiDC& dc, const UiRectangle& rect, UiRegion& region) {
  // From here the region is in this container's coordinates, as the children's bounds and `rect`
  // are; the last line shifts it back for the caller.
  region.offset(-x_, -y_);
  for (CvTerminal* child : children_) {
    if (region.empty()) break;
    const UiRectangle part = child->bounds() * rect;
    if (part.empty()) continue;
    UiRegion piece = region * UiRegion(part);
    if (piece.empty()) continue;
    dc.setClipRegion(piece);
    dc.translateOrigin({child->x_, child->y_});
    child->paint(dc, part.moved({-child->x_, -child->y_}), region);
    dc.translateOrigin({-child->x_, -child->y_});
    // A leaf leaves the region alone, so its piece is taken out here; for a container that has
    // done so itself this changes nothing.
    region -= piece;
  }
  if (!region.empty()) {
    const UiRegion rest = region * UiRegion(rect);
    if (!rest.empty()) {
      dc.setClipRegion(rest);
      paintSelf(dc, rect);
      region -= rest;
    }
  }
  region.offset(x_, y_);
}

void CvContainer::paintSelf(UiDC& dc, const UiRectangle& rect) {
  CvContainerWindow* host = window();
  const UiColor back = host ? UiColor(host->getBackColor()) : UiColor(0xffffffff);
  dc.setForeground(back);
  if (host && host->paintsBackground()) {
    dc.setBackground(back);
    const UiPoint at = toWindow({rect.x, rect.y});
    const UiPoint origin = dc.getOrigin();
    // fillBackground() is given window coordinates, so the origin is set to the window's corner
    // for the call and then put back.
    dc.setOrigin({0, 0});
    host->fillBackground(dc, {at.x, at.y, rect.w, rect.h});
    dc.setOrigin(origin);
  } else {
    dc.fillRectangle(rect);
  }
}

void CvContainer::moveChildrenBy(int dx, int dy) {
  for (CvTerminal* child : children_) child->moveBy(dx, dy);
  update();
}

// The new child goes to the back of the stacking order. Its parent_ is the caller's to set, as the
// constructors and reparent() do.
void CvContainer::add(CvTerminal* child) {
  children_.push_back(child);
  recalc();
}

void CvContainer::remove(CvTerminal* child) {
  const auto found = std::ranges::find(children_, child);
  if (found == children_.end()) return;
  // Must precede the erasure and any change of parent_: the request finds its window through the
  // parent.
  child->update();
  children_.erase(found);
  recalc();
}

void CvContainer::insertAfter(CvTerminal* existing, CvTerminal* child) {
  const auto found = std::ranges::find(children_, existing);
  if (found == children_.end()) return;
  children_.insert(found + 1, child);
  recalc();
}

// Where a window is and how large, and how its node follows.
#include <algorithm>

#include "gui/toolkit/window.h"

void UiWindow::reshapeNode() {
  if (node_) grSetWindowRegion(*node_, getShape().pixels());
}

void UiWindow::moveNode() {
  if (!node_ || !parent_) return;
  const UiPoint origin = parent_->translateToRoot({x_, y_});
  grMoveWindow(*node_, origin.x, origin.y);
}

void UiWindow::repaintInParent() {
  if (isWindowless() && parent_) parent_->updateArea(bounds());
}

void UiWindow::setX(int x) {
  repaintInParent();
  x_ = x;
  repaintInParent();
  recalc();
}

void UiWindow::setY(int y) {
  repaintInParent();
  y_ = y;
  repaintInParent();
  recalc();
}

void UiWindow::setLayoutHints(uint32_t hints) {
  if (replaceOptions(LAYOUT_HINT_MASK, hints)) recalc();
}

void UiWindow::resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!hasFlag(FLAG_DIRTY) && width == width_ && height == height_) return;
  repaintInParent();
  width_ = width;
  height_ = height;
  reshapeNode();
  layoutAndPaint();
  if (width_ > 1 && height_ > 0) layout();
}

void UiWindow::move(int x, int y) {
  if (!hasFlag(FLAG_DIRTY) && x == x_ && y == y_) return;
  repaintInParent();
  x_ = x;
  y_ = y;
  moveNode();
  repaintInParent();
  if (width_ > 1 && height_ > 0 && hasFlag(FLAG_DIRTY)) layout();
}

void UiWindow::position(int x, int y, int width, int height) {
  const UiRectangle wanted{x, y, std::max(width, 0), std::max(height, 0)};
  const bool resized = wanted.w != width_ || wanted.h != height_;
  if (wanted != bounds()) {
    const auto store = [&] {
      x_ = wanted.x;
      y_ = wanted.y;
      width_ = wanted.w;
      height_ = wanted.h;
    };
    repaintInParent();
    store();
    if (resized) reshapeNode();
    store();  // A shell has just been told of its node, which has not moved yet.
    repaintInParent();
  }
  moveNode();
  if (resized) layoutAndPaint();
  if (!area().empty() && (node_ || isWindowless()) && (resized || hasFlag(FLAG_DIRTY))) layout();
}

void UiWindow::recalc() {
  if (parent_) parent_->recalc();
  setFlag(FLAG_DIRTY);
}

UiWindow* UiWindow::getChildAt(int x, int y) const {
  if (!area().contains({x, y})) return nullptr;
  UiWindow* child = last_;
  while (child && !(child->shown() && child->bounds().contains({x, y}))) child = child->prev_;
  return child;
}

UiPoint UiWindow::translateTo(UiPoint point, const UiWindow* ancestor) const {
  if (!ancestor) ancestor = parent_;
  for (const UiWindow* window = this; window && window != ancestor; window = window->parent_) {
    point = point + window->bounds().origin();
  }
  return point;
}

UiPoint UiWindow::translateToRoot(UiPoint point) const {
  if (node_) return point + node_->rect.topLeft();
  return parent_ ? parent_->translateToRoot(point + bounds().origin()) : point;
}

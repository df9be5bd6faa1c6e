// The window tree: stacking, geometry and the hit test.
#include "gui/graphics/window.h"

#include <algorithm>

#include "gui/graphics/exposure.h"
#include "gui/graphics/screen.h"

namespace {

GrWindowNode root;

void link(GrWindowNode& window, GrWindowNode& parent, GrWindowNode* above, GrWindowNode* below) {
  window.parent = &parent;
  window.previous = above;
  window.next = below;
  (above ? above->next : parent.first_child) = &window;
  (below ? below->previous : parent.last_child) = &window;
}

void unlink(GrWindowNode& window) {
  if (!window.parent) return;
  (window.previous ? window.previous->next : window.parent->first_child) = window.next;
  (window.next ? window.next->previous : window.parent->last_child) = window.previous;
  window.parent = window.previous = window.next = nullptr;
}

void putOnTop(GrWindowNode& window, GrWindowNode& parent) {
  unlink(window);
  link(window, parent, nullptr, parent.first_child);
}

void putAtBottom(GrWindowNode& window, GrWindowNode& parent) {
  unlink(window);
  link(window, parent, parent.last_child, nullptr);
}

void leaveTree(GrWindowNode& window) {
  unlink(window);
  while (window.first_child) unlink(*window.first_child);
}

void reset(GrWindowNode& window) {
  leaveTree(window);
  window.shape.clear();
  window.shadow.reset();
  window.shown = false;
  grForgetInvalid(window);
}

void report(GrEventType type, GrWindowNode& window) {
  grReportEvent({.type = type, .window = &window});
}

void reportGeometry(GrEventType type, GrWindowNode& window) {
  grReportEvent({.type = type, .window = &window, .rect = window.rect});
}

GrRegion shadowOf(const GrRegion& shape) {
  GrRegion shadow = shape.moved({kGrShadowOffset, kGrShadowOffset});
  shadow.subtract(shape);
  return shadow;
}

// The pixels that a window's place in the stack decides. Under another window's shadow they are
// two different sets: where the window is topmost, and where it shows through the shadow.
struct Extent {
  explicit Extent(const GrWindowNode& window)
      : topmost(grVisibleRegion(window, {.own_shadow = true, .under_children = true})),
        showing(grVisibleRegion(window, {.under_shadows = true, .under_children = true})) {}

  GrRegion topmost;
  GrRegion showing;
};

void invalidateDifference(Extent larger, const Extent& smaller) {
  larger.topmost.subtract(smaller.topmost);
  larger.showing.subtract(smaller.showing);
  grInvalidateRegion(larger.topmost);
  grInvalidateRegion(larger.showing);
}

void moveTree(GrWindowNode& window, GrPoint by) {
  window.rect = window.rect.moved(by);
  window.shape.offset(by.x, by.y);
  if (window.shadow) window.shadow->offset(by.x, by.y);
  for (GrWindowNode* child = window.first_child; child; child = child->next) moveTree(*child, by);
}

// Invalidates what the window covers before and after `change`.
template <typename Change>
void repaintAround(GrWindowNode& window, Change change) {
  grInvalidateWindow(window);
  change();
  grForgetInvalid(window);
  grInvalidateWindow(window);
}

}  // namespace

GrWindowNode::~GrWindowNode() { leaveTree(*this); }

GrWindowNode* grGetRootNode() { return &root; }

void grCreateWindow(GrWindowNode& window, GrWindowNode& parent, int x, int y, int width, int height,
                    void* user_data) {
  reset(window);
  window.user_data = user_data;
  window.rect = GrRect::fromSize(x, y, std::max(width, 0), std::max(height, 0));
  window.shape.setRect(window.rect);
  putOnTop(window, parent);
  reportGeometry(GrEventType::kCreate, window);
  reportGeometry(GrEventType::kConfigure, window);
}

void grDestroyWindow(GrWindowNode& window) {
  report(GrEventType::kDestroy, window);
  grInvalidateWindow(window);
  reset(window);
}

void grShowWindow(GrWindowNode& window) {
  if (window.shown) return;
  repaintAround(window, [&] { window.shown = true; });
  report(GrEventType::kShow, window);
}

void grHideWindow(GrWindowNode& window) {
  if (!window.shown) return;
  repaintAround(window, [&] { window.shown = false; });
  report(GrEventType::kHide, window);
}

void grRaiseWindow(GrWindowNode& window) {
  if (!window.previous) return;
  const Extent before(window);
  putOnTop(window, *window.parent);
  invalidateDifference(Extent(window), before);
}

void grLowerWindow(GrWindowNode& window) {
  if (!window.next) return;
  const Extent before(window);
  putAtBottom(window, *window.parent);
  invalidateDifference(before, Extent(window));
}

void grMoveWindow(GrWindowNode& window, int x, int y) {
  const GrPoint by = GrPoint{x, y} - window.rect.topLeft();
  if (by == GrPoint{}) return;
  repaintAround(window, [&] { moveTree(window, by); });
  reportGeometry(GrEventType::kConfigure, window);
}

void grSetWindowRegion(GrWindowNode& window, const GrRegion& region) {
  if (&window == &root) return;
  repaintAround(window, [&] {
    // A window without pixels keeps its corner: its children are placed relative to it.
    const GrPoint corner = window.rect.topLeft();
    window.rect = region.bounds().moved(corner);
    window.shape = region.moved(corner);
    if (window.shadow) window.shadow = shadowOf(window.shape);
  });
  reportGeometry(GrEventType::kConfigure, window);
}

void grSetWindowShadow(GrWindowNode& window, bool on) {
  if (on == window.shadow.has_value()) return;
  repaintAround(window,
                [&] { window.shadow = on ? std::optional(shadowOf(window.shape)) : std::nullopt; });
}

void grReparentWindow(GrWindowNode& window, GrWindowNode& parent) {
  putOnTop(window, parent);
  grForgetInvalid(window);
}

GrWindowNode* grWindowAt(int x, int y, bool with_shadows) {
  if (!grScreenRect().contains(x, y)) return nullptr;
  GrWindowNode* found = &root;
  for (GrWindowNode* window = root.first_child; window;) {
    if (window->shown && window->shape.contains(x, y)) {
      found = window;
      window = window->first_child;
    } else if (window->shown && with_shadows && window->shadow && window->shadow->contains(x, y)) {
      return window;
    } else {
      window = window->next;
    }
  }
  return found;
}

void grSetScreenRect() {
  root.shown = true;
  root.rect = grScreenRect();
  root.shape.setRect(root.rect);
}

void grWmScreenChanged() {
  const bool resized = root.rect != grScreenRect();
  root.rect = grScreenRect();
  root.shape.setRect(root.rect);
  grInvalidateRegion(root.shape);
  if (resized) reportGeometry(GrEventType::kConfigure, root);
}

void grWmShutdown() {
  grSetEventCallback(nullptr);
  reset(root);
  root.user_data = nullptr;
  root.rect = {};
}

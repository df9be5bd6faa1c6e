#include "gui/toolkit/composite.h"

#include <algorithm>

#include "gui/toolkit/dc.h"
#include "runtime/base/scope_exit.h"

namespace {

template <typename Measure>
int largest(UiChildren children, Measure measure) {
  int result = 0;
  for (UiWindow* child : children) result = std::max(result, measure(*child));
  return result;
}

UiMessageType focusMoveFor(const UiEvent& event) {
  switch (event.code) {
    case KC_TAB:
      return event.has(STATE_SHIFT) ? SEL_FOCUS_PREV : SEL_FOCUS_NEXT;
    case KC_BACKTAB:
    case KC_PAGEUP:
      return SEL_FOCUS_PREV;
    case KC_PAGEDOWN:
      return SEL_FOCUS_NEXT;
  }
  switch (event.mainKey()) {
    case KC_UP:
      return SEL_FOCUS_UP;
    case KC_DOWN:
      return SEL_FOCUS_DOWN;
    case KC_LEFT:
      return SEL_FOCUS_LEFT;
    case KC_RIGHT:
      return SEL_FOCUS_RIGHT;
    case KC_HOME:
      return SEL_FOCUS_HOME;
    case KC_END:
      return SEL_FOCUS_END;
  }
  return SEL_NONE;
}

}  // namespace

UI_DEFINE_CLASS(UiComposite, UiWindow, on<&UiComposite::onKeyPress>(SEL_KEYPRESS),
                on<&UiComposite::onKeyRelease>(SEL_KEYRELEASE),
                on<&UiComposite::onFocusNext>(SEL_FOCUS_NEXT),
                on<&UiComposite::onFocusNext>(SEL_FOCUS_DOWN),
                on<&UiComposite::onFocusNext>(SEL_FOCUS_RIGHT),
                on<&UiComposite::onFocusPrev>(SEL_FOCUS_PREV),
                on<&UiComposite::onFocusPrev>(SEL_FOCUS_UP),
                on<&UiComposite::onFocusPrev>(SEL_FOCUS_LEFT),
                on<&UiComposite::onCmdUpdate>(SEL_COMMAND, ID_UPDATE),
                on<&UiComposite::onCmdParentShown>(SEL_COMMAND, ID_PARENT_SHOWN),
                on<&UiComposite::onCmdContextMenu>(SEL_COMMAND, ID_CONTEXT_MENU));

// A child unlinks itself as it goes, unless a stream cut short left it without its parent: then it
// is taken out here, so that no child is deleted twice.
void UiComposite::deleteChildren() {
  while (UiWindow* child = first_) {
    UiWindow* const next = child->next_;
    delete child;
    if (first_ != child) continue;
    first_ = next;
    if (next && next->prev_ == child) next->prev_ = nullptr;
    if (!next || last_ == child) last_ = next;
  }
}

// Creating a child may add siblings, which are created too.
void UiComposite::create() {
  UiWindow::create();
  for (UiWindow* child = getFirst(); child; child = child->getNext()) {
    if (hasFlag(FLAG_WINDOWLESS | FLAG_WINDOWLESS_CHILDREN)) child->markForRecreate();
    child->create();
  }
}

void UiComposite::detach() {
  for (UiWindow* child : children()) child->detach();
  UiWindow::detach();
}

void UiComposite::destroy() {
  for (UiWindow* child = getFirst(); child; child = child->getNext()) child->destroy();
  UiWindow::destroy();
}

void UiComposite::tellChildrenShown() {
  for (UiWindow* child : children()) command(child, ID_PARENT_SHOWN, uiToData(shown()));
}

void UiComposite::show() {
  if (shown()) return;
  UiWindow::show();
  tellChildrenShown();
}

void UiComposite::hide() {
  if (!shown()) return;
  UiWindow::hide();
  tellChildrenShown();
}

int UiComposite::getDefaultWidth() {
  return largest(shownChildren(), [](UiWindow& child) { return child.bounds().right(); });
}

int UiComposite::getDefaultHeight(int /*width*/) {
  return largest(shownChildren(), [](UiWindow& child) { return child.bounds().bottom(); });
}

int UiComposite::getMinimumWidth() {
  return largest(shownChildren(),
                 [](UiWindow& child) { return child.getX() + child.getMinimumWidth(); });
}

int UiComposite::getMinimumHeight(int /*width*/) {
  return largest(shownChildren(),
                 [&](UiWindow& child) { return child.getY() + child.getMinimumHeight(width_); });
}

int UiComposite::maxChildWidth() const {
  return largest(children(), [](UiWindow& child) { return child.wantedWidth(); });
}

int UiComposite::maxChildHeight(int width) const {
  return largest(shownChildren(), [&](UiWindow& child) { return child.wantedHeight(width); });
}

void UiComposite::layout() {
  for (UiWindow* child : shownChildren()) child->place(child->bounds());
  UiWindow::layout();
}

UiWindow* UiComposite::getWindowAt(UiPoint point) {
  for (UiWindow* child : shownChildren()) {
    if (child->contains(point.x, point.y)) return child->getWindowAt(child->translateFrom(point));
  }
  return this;
}

void UiComposite::processPendingChanges(uint32_t mask) {
  for (UiWindow* child : children()) {
    child->processPendingChanges(mask);
    child->pending_changes_ &= ~mask;
  }
}

// Return goes to the default button when the focus child declines it. With `also_after_focus_child`
// it does even when the child takes it, unless that child wants Return for itself.
bool UiComposite::routeKey(const UiMessage& message, bool is_return, bool also_after_focus_child) {
  const bool taken = getFocus() && getFocus()->handle(message);
  if (!isAlive(this)) return true;

  UiWindow* button = is_return ? findDefault() : nullptr;
  if (taken) {
    const UiWindow* typing = getKeyFocusWindow();
    const bool consumed =
        hasFlag(FLAG_CONSUMES_RETURN) || (typing && typing->hasFlag(FLAG_CONSUMES_RETURN));
    if (button && also_after_focus_child && !consumed) button->handle(message);
    return true;
  }
  if (button && button != this && button->handle(message)) return true;
  if (forwardIfEnabled(message)) return true;
  return getAccelTable() && getAccelTable()->handle(this, message.selector, message.data);
}

UiResult UiComposite::navigate(UiEvent& event) {
  if (event.code == KC_MENU) return command(this, ID_CONTEXT_MENU);
  const UiMessageType move = focusMoveFor(event);
  return move == SEL_NONE ? 0 : send(this, move, 0, &event);
}

UiResult UiComposite::onKeyPress(const UiMessage& message) {
  return routeKey(message, message.event().code == KC_RETURN, isShell())
             ? 1
             : navigate(message.event());
}

UiResult UiComposite::onKeyRelease(const UiMessage& message) {
  return routeKey(message, message.event().mainKey() == KC_RETURN, /*also_after_focus_child=*/true);
}

bool UiComposite::offerFocus(UiWindow& child, const UiMessage& message) {
  if (child.isEnabled() && child.canFocus()) {
    send(&child, SEL_FOCUS_SELF, 0, message.data);
    return true;
  }
  return child.shown() && child.isFocusContainer() &&
         child.handle(this, message.selector, message.data);
}

UiResult UiComposite::onFocusNext(const UiMessage& message) {
  UiWindow* child = getFocus() ? getFocus()->getNext() : getFirst();
  while (child && !offerFocus(*child, message)) child = child->getNext();
  return child != nullptr;
}

UiResult UiComposite::onFocusPrev(const UiMessage& message) {
  UiWindow* child = getFocus() ? getFocus()->getPrev() : getLast();
  while (child && !offerFocus(*child, message)) child = child->getPrev();
  return child != nullptr;
}

UiResult UiComposite::onCmdUpdate(const UiMessage& message) {
  updateArea();
  for (UiWindow* child : shownChildren()) child->handle(message);
  return 1;
}

UiResult UiComposite::onCmdParentShown(const UiMessage& message) {
  if (!shown()) return 0;
  UiWindow::onCmdParentShown(message);
  return passToChildren(message);
}

UiResult UiComposite::onCmdContextMenu(const UiMessage& message) {
  return getFocus() ? getFocus()->handle(message) : 0;
}

// Layers that are painted straight onto the screen would flicker.
void UiComposite::paintRegion(const UiRectangle& rectangle, UiDC* dc) {
  if (dc || !hasFlag(FLAG_PAINTS_CHILDREN) || hasFlag(FLAG_BUFFERED) || rectangle.empty()) {
    return UiWindow::paintRegion(rectangle, dc);
  }
  paintBuffered(rectangle, nullptr);
  dropBackBuffer();
}

void UiComposite::paintLayers(UiDC& dc, const UiRectangle& rectangle) {
  const UiRegion clip = dc.getClipRegion() * rectangle;
  paintContent(dc, rectangle);
  if (hasFlag(FLAG_PAINTS_CHILDREN)) paintWindowlessChildren(dc, clip);
}

// Where children overlap, the earlier one is on top.
void UiComposite::paintWindowlessChildren(UiDC& dc, UiRegion clip) {
  const UiPoint origin = dc.getOrigin();
  const ScopeExit restore([&] { dc.setOrigin(origin); });
  for (UiWindow* child : shownChildren()) {
    if (!child->isWindowless()) continue;
    UiRegion part = clip * child->bounds();
    if (part.empty()) continue;
    clip -= part;
    part.offset(-child->getX(), -child->getY());
    dc.setOrigin(child->translateTo(origin));
    dc.setClipRegion(part);
    child->paintRegion(part.bounds(), &dc);
  }
}

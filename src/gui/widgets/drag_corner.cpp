/*
 * Lets the user resize the enclosing shell by dragging its corner. A press records the shell's
 * rectangle in root coordinates and draws it as an outline, motion moves that outline, and only
 * the release resizes the shell. The outline is drawn by inversion, so each one drawn must be
 * inverted once more before outline_ changes.
 */
#include "gui/widgets/drag_corner.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/shell.h"
#include "gui/toolkit/theme.h"

UI_DEFINE_CLASS(UiDragCorner, UiWindow, on<&UiDragCorner::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiDragCorner::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiDragCorner::onMotion>(SEL_MOTION),
                on<&UiDragCorner::onUngrabbed>(SEL_UNGRABBED));

UiDragCorner::UiDragCorner(UiComposite* parent)
    : UiWindow(parent, LAYOUT_RIGHT | LAYOUT_BOTTOM),
      hilite_color_(getApp()->getHiliteColor()),
      shadow_color_(getApp()->getShadowColor()) {
  setFlag(FLAG_SHOWN);
  setDefaultCursor(getApp()->getDefaultCursor(CURSOR_RESIZE_FALLING));
  setDragCursor(getDefaultCursor());
}

bool UiDragCorner::canResize() {
  const auto* shell = dynamic_cast<const UiShell*>(getShell());
  // A shell that is not a UiShell fails the cast and counts as not resizable.
  return shell && shell->isTopWindow() && !shell->isMaximized();
}

void UiDragCorner::layout() {
  raise();
  setFlag(FLAG_DIRTY, false);
}

void UiDragCorner::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawDragCorner(dc, *this)) drawBackground(dc, rectangle);
}

// Diagonal ribs, dark and light in turn.
void UiDragCorner::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  constexpr int kRibDistance = 3;
  dc.fillRectangle(rectangle, back_color_);
  bool dark = true;
  // The reach runs 2, 5, 8 and so on up to kSize. The first rib goes from (width_ - 2, height_ -
  // 1) to (width_, height_ - 3).
  for (int reach = kRibDistance - 1; reach <= kSize; reach += kRibDistance, dark = !dark) {
    dc.setForeground(dark ? shadow_color_ : hilite_color_);
    dc.drawLine(width_ - reach, height_ - 1, width_, height_ - 1 - reach);
  }
}

void UiDragCorner::invertOutline() {
  UiPaintDevice dc = UiPaintDevice::forWindow(*getTopmostAncestor());
  dc.setClipChildren(false);
  // Drawing the same rectangle twice with XOR restores the pixels, so one function both shows and
  // erases the outline.
  dc.setFunction(BLT_XOR);
  dc.setForeground(kUiWhite);
  dc.setBackground(kUiBlack);
  dc.drawFocusRectangle(outline_);
}

void UiDragCorner::follow(const UiEvent& event) {
  // hold_ is the gap from the pointer to the corner when the drag began. With hold_ (5, 4), origin
  // (100, 100) and the pointer at (445, 316), the size is 350 by 220, before the minimum applies.
  const UiPoint size = event.rootPoint() + hold_ - outline_.origin();
  outline_.w = std::max(size.x, smallest_.x);
  outline_.h = std::max(size.y, smallest_.y);
}

void UiDragCorner::onLeftButtonPress(const UiMessage& message) {
  if (!canResize() || hasFlag(FLAG_PRESSED)) return;
  UiWindow& shell = *getShell();
  grab();
  outline_ = shell.area().moved(shell.translateToRoot({}));
  hold_ = UiPoint{outline_.right(), outline_.bottom()} - message.event().rootPoint();
  smallest_ = {shell.getMinimumWidth(), shell.getMinimumHeight(shell.getWidth())};
  setFlag(FLAG_PRESSED);
  invertOutline();
}

bool UiDragCorner::onMotion(const UiMessage& message) {
  if (!hasFlag(FLAG_PRESSED)) return false;
  invertOutline();
  follow(message.event());
  invertOutline();
  return true;
}

void UiDragCorner::onLeftButtonRelease(const UiMessage& message) {
  if (!hasFlag(FLAG_PRESSED)) return;
  ungrab();
  setFlag(FLAG_PRESSED, false);
  // The old outline is erased before follow() moves it to the final pointer position and before
  // the shell is resized.
  invertOutline();
  follow(message.event());
  getShell()->resize(outline_.w, outline_.h);
}

void UiDragCorner::onUngrabbed(const UiMessage& message) {
  // A lost grab erases the outline but leaves the shell's size as it was.
  if (hasFlag(FLAG_PRESSED)) invertOutline();
  setFlag(FLAG_PRESSED, false);
  forward(message);
}

void UiDragCorner::save(UiStream& stream) const {
  UiWindow::save(stream);
  stream.save(hilite_color_, shadow_color_);
}

void UiDragCorner::load(UiStream& stream) {
  UiWindow::load(stream);
  // The colours are read in the order in which save() writes them.
  stream.load(hilite_color_, shadow_color_);
}

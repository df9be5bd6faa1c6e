/*
 * Ties the root window to the graphics layer's root node and takes its size from there, whatever
 * size a caller passes to resize().
 */
#include "gui/toolkit/screen_window.h"

#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(UiScreenWindow, UiComposite);

void UiScreenWindow::create() {
  if (!isCreated()) {
    UiDrawable::create();
    // resize() reads the node and returns at once without the flag, so both are set before it.
    adoptNode(*grGetRootNode());
    setFlag(FLAG_CREATED);
    resize(width_, height_);
  }
  UiComposite::create();
}

void UiScreenWindow::destroy() {
  if (isCreated()) UiComposite::destroy();
}

void UiScreenWindow::resize(int /*width*/, int /*height*/) {
  if (!isCreated()) return;
  width_ = node()->rect.width();
  height_ = node()->rect.height();
  screenResized();
  updateArea();
}

int UiScreenWindow::getDefaultWidth() { return grGetRootNode()->rect.width(); }

int UiScreenWindow::getDefaultHeight(int /*width*/) { return grGetRootNode()->rect.height(); }

void UiScreenWindow::recalc() {
  UiComposite::recalc();
  getApp()->refresh(this);
}

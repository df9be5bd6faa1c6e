/*
 * Keeps a caption and its pane in step: the base part is created, detached, saved and loaded
 * before the pane, and destroyed after it. MENU_OWNS_PANE decides whether the pane is also
 * destroyed and deleted here. openPane and closePane answer whether anything changed.
 */
#include "gui/menus/menu_opener.h"

#include "gui/base/stream.h"

UI_DEFINE_CLASS(UiMenuOpener, UiMenuCaption);

// A pane is a child of the root too, which may have deleted it first.
UiMenuOpener::~UiMenuOpener() {
  if (hasOption(MENU_OWNS_PANE) && isAlive(pane_)) delete pane_;
}

void UiMenuOpener::create() {
  UiMenuCaption::create();
  if (pane_) pane_->create();
}

void UiMenuOpener::detach() {
  UiMenuCaption::detach();
  if (pane_) pane_->detach();
}

void UiMenuOpener::destroy() {
  if (isAlive(pane_)) {
    // A pane that belongs to others lives on, so it must at least leave the screen.
    closePane();
    if (hasOption(MENU_OWNS_PANE)) pane_->destroy();
  }
  UiMenuCaption::destroy();
}

bool UiMenuOpener::openPane(UiWindow* grab_holder, UiPoint point) {
  if (!pane_ || pane_->shown()) return false;
  const UiPoint on_screen = translateToRoot(point);
  pane_->openAt(grab_holder, on_screen.x, on_screen.y);
  send(pane_->findActiveChild(), SEL_ITEM_UNHILITE);
  return true;
}

bool UiMenuOpener::closePane() {
  if (!isOpen()) return false;
  send(pane_->findActiveChild(), SEL_ITEM_UNHILITE);
  pane_->dismiss();
  return true;
}

void UiMenuOpener::save(UiStream& stream) const {
  UiMenuCaption::save(stream);
  stream.save(pane_);
}

void UiMenuOpener::load(UiStream& stream) {
  UiMenuCaption::load(stream);
  stream.load(pane_);
}

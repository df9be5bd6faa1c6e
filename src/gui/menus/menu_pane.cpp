/*
 * Gives menus their shared behaviour: which points count as inside, when a window takes or drops
 * the grabs, and when a separator shows. A pane asks its active entry whether a point lies on it,
 * and an entry with an open cascade asks that pane in turn, so one call covers the whole open
 * chain. The grab helpers rest on the same test.
 */
#include "gui/menus/menu_pane.h"

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"

UI_DEFINE_CLASS(UiMenuPane, UiPopup);

UiMenuPane::UiMenuPane(UiWindow* owner, uint32_t options) : UiPopup(owner, options | FRAME_LINE) {
  back_color_ = getApp()->getBackColor();
  setAccelTable(std::make_unique<UiAccelTable>());
}

void UiMenuPane::dismiss() {
  send(findActiveChild(), SEL_ITEM_UNHILITE);
  UiPopup::dismiss();
}

bool UiMenuPane::contains(int x, int y) const {
  const UiWindow* entry = findActiveChild();
  // Entries count from the pane's corner: with the pane at 100, 50 the point 130, 70 is 30, 20 for
  // the entry.
  return UiPopup::contains(x, y) || (entry && entry->contains(x - x_, y - y_));
}

bool uiOpenerContains(const UiWindow& opener, const UiPopup* pane, UiPoint point) {
  if (opener.bounds().contains(point)) return true;
  // The bounds are in the parent's coordinates, but a pane is placed on the root.
  const UiPoint on_screen = opener.getParent()->translateToRoot(point);
  return pane && pane->shown() && pane->contains(on_screen.x, on_screen.y);
}

void uiGrabWhenOutside(UiWindow& window) {
  const auto pointer = window.getParent()->getCursorPosition();
  if (pointer && !window.grabbed() && !window.contains(pointer->point.x, pointer->point.y)) {
    window.grab();
  }
}

void uiReleaseGrabs(UiWindow& window) {
  if (window.grabbedKeyboard()) window.ungrabKeyboard();
  if (window.grabbed()) window.ungrab();
}

UI_DEFINE_CLASS(UiMenuSeparator, UiWindow, on<&UiMenuSeparator::onUpdate>(SEL_UPDATE));

UiMenuSeparator::UiMenuSeparator(UiComposite* parent, uint32_t options)
    : UiWindow(parent, options),
      hilite_color_(getApp()->getHiliteColor()),
      shadow_color_(getApp()->getShadowColor()) {
  setFlag(FLAG_SHOWN);
  back_color_ = parent->getBackColor();
}

void UiMenuSeparator::onUpdate() {
  // Hidden entries are passed over, so a separator below nothing but hidden ones counts as first.
  const UiWindow* above = getPrev();
  while (above && !above->shown()) above = above->getPrev();
  above && !above->isMemberOf(metaClass) ? show() : hide();
}

void UiMenuSeparator::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  dc.fillRectangle({1, 0, width_, 1}, shadow_color_);
  dc.fillRectangle({1, 1, width_, 1}, hilite_color_);
}

void UiMenuSeparator::save(UiStream& stream) const {
  UiWindow::save(stream);
  stream.save(hilite_color_, shadow_color_);
}

void UiMenuSeparator::load(UiStream& stream) {
  UiWindow::load(stream);
  stream.load(hilite_color_, shadow_color_);
}

/*
 * Hosts a tree of nodes in a scroll area and passes creation, layout, painting and hit tests on to
 * the root container, converting between window and content coordinates on the way.
 */
#include "gui/browser/container_window.h"

#include "gui/toolkit/dc.h"

UI_DEFINE_CLASS(CvContainerWindow, UiScrollArea);

CvContainerWindow::CvContainerWindow() { root_.window_ = this; }

CvContainerWindow::CvContainerWindow(UiComposite* parent, uint32_t options)
    : UiScrollArea(parent, options) {
  root_.window_ = this;
  setFlag(FLAG_SHOWN);
}

CvContainerWindow::~CvContainerWindow() { root_.deleteChildren(); }

void CvContainerWindow::create() {
  UiScrollArea::create();
  root_.create();
}

void CvContainerWindow::destroy() {
  root_.destroy();
  UiScrollArea::destroy();
}

void CvContainerWindow::layout() {
  UiScrollArea::layout();
  root_.position(0, 0, getWidth(), getHeight());
}

void CvContainerWindow::drawBackground(UiDC& dc, const UiRectangle& rect) {
  const UiPoint scroll = getPosition();
  const UiPoint origin = dc.getOrigin();
  // At scroll position (0, -40) a damaged rectangle at window y 10 reaches the nodes as content y
  // 50, and the shifted origin draws it back at 10. Origin and clip are restored afterwards for
  // the caller.
  dc.setOrigin(origin + scroll);
  UiRegion region = dc.getClipRegion();
  const UiRegion clip = region;
  root_.paint(dc, rect.moved({-scroll.x, -scroll.y}), region);
  dc.setClipRegion(clip);
  dc.setOrigin(origin);
}

CvTerminal* CvContainerWindow::nodeAtPoint(int x, int y) {
  const UiPoint at = windowToContent({x, y});
  return root_.nodeAt(at.x, at.y);
}

void CvContainerWindow::fillBackground(UiDC& dc, const UiRectangle& rect) {
  dc.setBackground(getBackColor());
  dc.setForeground(getBackColor());
  dc.fillRectangle(rect);
}

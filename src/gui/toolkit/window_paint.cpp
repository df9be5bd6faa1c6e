// Asking for repaints, and answering them: directly, or through a back buffer.
#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window.h"

GrWindowContext UiWindow::createContext() { return node_ ? grGetWindowContext(*node_) : nullptr; }

void UiWindow::setBackColor(const UiColorRef& color) {
  if (color.sameCellAs(back_color_)) return;
  back_color_ = color;
  updateArea();
}

void UiWindow::updateArea(const UiRectangle& rectangle) {
  const UiRectangle stale = rectangle * area();
  if (stale.empty()) return;
  valid_region_ -= stale;
  if (node_) {
    grExposeRect(*node_, stale.box());
  } else if (isWindowless() && parent_) {
    parent_->updateArea(stale.moved({x_, y_}));
  }
}

void UiWindow::updateRect(const UiRectangle& rectangle) {
  updateArea(rectangle);
  if (node_) grExposeRegion(*node_, {});
}

void UiWindow::scroll(const UiRectangle& rectangle, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  const UiRectangle moving = rectangle * area();
  if (moving.empty()) return;
  bool carries_children = false;
  for (const UiWindow* child : shownChildren()) {
    carries_children |= child->isWindowless() && !(child->bounds() * moving).empty();
  }
  if (!node_ || carries_children) return updateArea(moving);
  if (back_buffer_ && back_buffer_->area() == area()) {
    UiPaintDevice::forDrawable(*back_buffer_).copyArea(moving, dx, dy);
    UiRegion kept = valid_region_ * moving;
    kept.offset(dx, dy);
    valid_region_ = (valid_region_ - moving) + kept * moving;
  } else {
    valid_region_ -= moving;
  }
  grScrollWindow(*node_, moving.box(), dx, dy);
}

void UiWindow::dropBackBuffer() {
  back_buffer_.reset();
  valid_region_ = {};
}

void UiWindow::layoutAndPaint() {
  dropBackBuffer();
  updateArea();
}

void UiWindow::repaintTree() {
  for (UiWindow* child : children()) child->repaintTree();
  layoutAndPaint();
}

void UiWindow::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
}

void UiWindow::paintContent(UiDC& dc, const UiRectangle& rectangle) {
  if (getApp()->isThemed()) {
    paint(dc, rectangle);
  } else {
    drawBackground(dc, rectangle);
  }
}

void UiWindow::paintRegion(const UiRectangle& rectangle, UiDC* dc) {
  if (rectangle.empty()) return;
  if (hasFlag(FLAG_BUFFERED)) return paintBuffered(rectangle, dc);
  if (dc) {
    const UiClipScope clip(*dc, rectangle);
    paintLayers(*dc, rectangle);
  } else {
    UiPaintDevice screen = UiPaintDevice::forWindow(*this, rectangle);
    paintLayers(screen, rectangle);
  }
}

void UiWindow::paintBuffered(const UiRectangle& rectangle, UiDC* dc) {
  // Held here meanwhile, since a widget may ask for a new layout while it paints.
  std::unique_ptr<UiImage> buffer = std::move(back_buffer_);
  if (!buffer || buffer->area() != area()) {
    buffer = std::make_unique<UiImage>(getApp(), width_, height_);
    valid_region_ = {};
  }
  if (const UiRegion stale = UiRegion(rectangle) - valid_region_; !stale.empty()) {
    valid_region_ += stale;
    UiPaintDevice buffer_dc = UiPaintDevice::forDrawable(*buffer);
    buffer_dc.setClipRegion(stale);
    paintLayers(buffer_dc, stale.bounds());
  }
  if (dc) {
    dc->drawImage(rectangle, buffer.get(), rectangle.x, rectangle.y);
  } else {
    UiPaintDevice::forWindow(*this).drawImage(rectangle, buffer.get(), rectangle.x, rectangle.y);
  }
  back_buffer_ = std::move(buffer);
}

void UiWindow::paintTo(UiDC& dc) { paintRegionTo(dc, dc.getClipRectangle()); }

UiResult UiWindow::onDisplayChanged(const UiMessage& message) {
  passToChildren({this, message.selector, message.data});
  layoutAndPaint();
  recalc();
  return 1;
}

UiResult UiWindow::onStockChanged(const UiMessage& message) {
  passToChildren(message);
  if (std::ranges::count(message.as<UiResourceChanges>(), UiResourceKind::kTheme,
                         &UiResourceChange::kind)) {
    reshapeNode();
  }
  layoutAndPaint();
  recalc();
  return 1;
}

#include "gui/controls/explorer_packer.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "pictures/controls.h"

namespace {

// The layout hint of a child that begins a row.
constexpr uint32_t kRowHead = LAYOUT_SIDE_LEFT;
constexpr int kStripWidth = 320;

}  // namespace

UI_DEFINE_CLASS(CvExplorerPacker, UiPacker,
                on<&CvExplorerPacker::onCmdRebuildRows>(SEL_COMMAND,
                                                        CvExplorerPacker::ID_REBUILD_ROWS),
                on<&CvExplorerPacker::onDisplayChanged>(SEL_DISPLAY_CHANGED),
                on<&CvExplorerPacker::onStockChanged>(SEL_STOCK_CHANGED));

CvExplorerPacker::CvExplorerPacker() = default;

CvExplorerPacker::CvExplorerPacker(UiComposite* parent, uint32_t options, const UiRectangle& bounds,
                                   const UiPadding& padding, int h_spacing, int v_spacing)
    : UiPacker(parent, options, bounds, padding, h_spacing, v_spacing) {
  setFlag(FLAG_RECALC);
  if (getApp()->isThemed()) setFlag(FLAG_WINDOWLESS_CHILDREN);
}

CvExplorerPacker::~CvExplorerPacker() = default;

// A child with the hint heads the children behind it; it begins a row once a shown child without
// the hint has come since the previous head.
void CvExplorerPacker::rebuildRows() {
  row_starts_.clear();
  UiWindow* head = getFirst();
  bool row_open = true;
  for (UiWindow* child : children()) {
    if (child->getLayoutHints() & kRowHead) {
      head = child;
      if (row_open) {
        row_starts_.insert(child);
        row_open = false;
      }
    } else if (child->shown()) {
      row_starts_.insert(head);
      row_open = true;
    }
  }
  setFlag(FLAG_RECALC, false);
}

void CvExplorerPacker::rebuildRowsIfStale() {
  if (hasFlag(FLAG_RECALC)) rebuildRows();
}

UiResult CvExplorerPacker::onCmdRebuildRows() {
  setFlag(FLAG_RECALC);
  return 0;
}

// A row is as high as the last child placed in it; spacings play no part.
void CvExplorerPacker::layout() {
  rebuildRowsIfStale();
  if (background_ && background_->area() != area()) background_.reset();
  const int left = border_ + padding_.left;
  const int inner = width_ - padding_.horizontal() - 2 * border_;
  int x = left;
  int y = padding_.top + border_;
  int last_height = 0;
  int room = inner;
  for (UiWindow* child : shownChildren()) {
    if (row_starts_.contains(child)) {
      x = left;
      y += last_height;
      room = inner;
    }
    const int w = child->hasOption(LAYOUT_FILL_X) ? room : child->wantedWidth();
    const int h = child->wantedHeight(w);
    child->position(x, y, w, h);
    last_height = h;
    x += w;
    room -= w;
  }
  setFlag(FLAG_DIRTY, false);
}

int CvExplorerPacker::getDefaultHeight(int width) {
  rebuildRowsIfStale();
  const int inner = width - padding_.horizontal() - 2 * border_;
  int height = padding_.vertical() + 2 * border_;
  for (UiWindow* start : row_starts_) height += start->wantedHeight(inner);
  return height;
}

// A row runs from its start to the child before the next shown start.
int CvExplorerPacker::getDefaultWidth() {
  rebuildRowsIfStale();
  int widest = 0;
  int row = 0;
  for (UiWindow* child : shownChildren()) {
    if (row_starts_.contains(child)) {
      widest = std::max(widest, row);
      row = 0;
    }
    row += child->wantedWidth();
  }
  return padding_.horizontal() + 2 * border_ + std::max(widest, row);
}

// The strip's corners keep their size and its middle stretches; a strip narrower than the picture
// shows the picture's left part.
void CvExplorerPacker::renderBackground() {
  UiPNGImage strip(getApp(), pictures::controls::kTopStrip, IMAGE_ALPHA | IMAGE_OPAQUE);
  strip.create();
  background_ = std::make_unique<UiImage>(getApp(), width_, height_);
  UiPaintDevice dc = UiPaintDevice::forDrawable(*background_);
  dc.setBackground(back_color_);
  uiDrawThemedFrame(dc, {0, 0, std::max(width_, kStripWidth), height_}, &strip, strip.area(),
                    THEMED_ALL | THEMED_BUFFERED);
}

void CvExplorerPacker::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!background_) renderBackground();
  dc.drawImage(rectangle, background_.get(), rectangle.x, rectangle.y);
}

UiResult CvExplorerPacker::onDisplayChanged(const UiMessage& message) {
  background_.reset();
  if (getApp()->isThemed()) {
    setFlag(FLAG_WINDOWLESS_CHILDREN);
    for (UiWindow* child : children()) child->markForRecreate();
  }
  return UiWindow::onDisplayChanged(message);
}

UiResult CvExplorerPacker::onStockChanged(const UiMessage& message) {
  background_.reset();
  return UiWindow::onStockChanged(message);
}

#include "gui/controls/pie_chart.h"

#include <algorithm>
#include <memory>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "pictures/controls.h"

namespace {

// Made with the first chart, and freed with the last one, so that none outlives the display.
std::unique_ptr<UiImage> overlay;
int charts = 0;

UiImage& overlayFor(UiApp* app) {
  if (!overlay) {
    overlay = std::make_unique<UiPNGImage>(app, pictures::controls::kPieOverlay, IMAGE_ALPHA);
  }
  return *overlay;
}

UiColor darkened(UiColor color) {
  const auto part = [&](int shift) { return uint32_t(((color >> shift) & 0xFF) * 0.9) << shift; };
  return 0xFF000000 | part(0) | part(8) | part(16);
}

}  // namespace

UI_DEFINE_CLASS(CvPieChart, UiWindow);

CvPieChart::CvPieChart() = default;

CvPieChart::CvPieChart(UiComposite* parent, uint32_t options, const UiRectangle& bounds)
    : UiWindow(parent, options, bounds) {
  back_color_ = kUiWhite;
  setFlag(FLAG_SHOWN);
  overlayFor(getApp());
  ++charts;
}

CvPieChart::~CvPieChart() {
  if (getApp() && --charts == 0) overlay.reset();
}

void CvPieChart::addSlice(int32_t extent, UiColor color) {
  if (extent == 0) return;
  slices_.push_back({extent, color});
  updateArea();
}

void CvPieChart::clearSlices() {
  slices_.clear();
  updateArea();
}

std::vector<UiColor> CvPieChart::drawnColors() const {
  std::vector<UiColor> colors;
  UiColor previous = 0xFF000000;
  for (const Slice& slice : slices_) {
    previous = previous != 0 && previous == slice.color ? darkened(previous) : slice.color;
    colors.push_back(previous);
  }
  return colors;
}

void CvPieChart::create() {
  overlayFor(getApp()).create();
  UiWindow::create();
}

int CvPieChart::getDefaultWidth() { return overlayFor(getApp()).getWidth(); }

int CvPieChart::getDefaultHeight(int) { return overlayFor(getApp()).getHeight(); }

// The front half of the rim between two angles, as outlines one below the other.
void CvPieChart::drawRim(UiDC& dc, int from, int to) const {
  for (int dy = kRimTop; dy <= kRimBottom; ++dy) {
    dc.drawArc(kDisc.x, kDisc.y + dy, kDisc.w, kDisc.h, -from, from - to);
  }
}

void CvPieChart::drawBackground(UiDC& dc, const UiRectangle&) {
  if (!isWindowless()) dc.fillRectangle(area(), back_color_);
  dc.setForeground(base_color);
  dc.fillArc(kDisc.x, kDisc.y, kDisc.w, kDisc.h, 0, kFullCircle);
  const std::vector<UiColor> colors = drawnColors();
  int start = 0;
  for (size_t i = 0; i < slices_.size(); ++i) {
    const int extent = slices_[i].extent;
    dc.setForeground(colors[i]);
    dc.fillArc(kDisc.x, kDisc.y, kDisc.w, kDisc.h, -start, -extent);
    const int low = std::max(start, 0);
    const int high = std::min(start + extent, kHalfCircle);
    if (low < high) drawRim(dc, low, high);
    start += extent;
  }
  if (start >= 0 && start < kHalfCircle) {
    dc.setForeground(base_color);
    drawRim(dc, start, kHalfCircle);
  }
  UiImage& picture = overlayFor(getApp());
  if (!picture.isCreated()) return;
  dc.setBackground(back_color_);
  dc.drawImageBlended(&picture, 0, 0, {.over_destination = true});
}

// A small tilted pie: an elliptic disc with a rim on its front half, its slices laid clockwise
// from three o'clock, under a built-in overlay that gives the chart its fixed size.
#pragma once

#include <vector>

#include "gui/toolkit/window.h"

class UiImage;

class CvPieChart : public UiWindow {
  UI_CLASS(CvPieChart);

 public:
  // Angles are in 1/64 degree.
  static constexpr int kFullCircle = 23040;
  static constexpr int kHalfCircle = kFullCircle / 2;
  static constexpr UiRectangle kDisc{10, 0, 121, 53};
  static constexpr int kRimTop = -1;
  static constexpr int kRimBottom = 9;
  static constexpr UiColor kDefaultBase = 0xFFFF00FF;

  struct Slice {
    int32_t extent;
    UiColor color;
  };

  explicit CvPieChart(UiComposite* parent, uint32_t options = 0, const UiRectangle& bounds = {});
  CvPieChart();
  ~CvPieChart() override;

  // An extent of 0 is ignored. Extents beyond the full circle overlap the earlier slices.
  void addSlice(int32_t extent, UiColor color);
  void clearSlices();
  const std::vector<Slice>& slices() const { return slices_; }
  // The colour that each slice is drawn in: one of the same colour as the slice before it is
  // darkened, so that neighbours stay apart.
  std::vector<UiColor> drawnColors() const;

  void create() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // Where no slice lies; derived charts set it.
  UiColorRef base_color = kDefaultBase;

 private:
  void drawRim(UiDC& dc, int from, int to) const;

  std::vector<Slice> slices_;
};

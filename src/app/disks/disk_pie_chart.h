// The small pie of the disk preview. For a disk: one slice per region in the browser's colours, on
// the colour of unallocated space, each a degree larger than its share so that tiny regions stay
// visible. For a partition: its free part as a green slice on a magenta pie. The chart keeps a copy
// of the item it shows, so that it outlives the browser's own.
#pragma once

#include <memory>

#include "framework/object/auto_ref.h"
#include "gui/browser/browser_item.h"
#include "gui/controls/pie_chart.h"

class CvDaBrowser;

class CvDaDiskGraphView : public CvPieChart {
  UI_CLASS(CvDaDiskGraphView);

 public:
  static constexpr UiColor kUsedColor = 0xFFFF00FF;
  static constexpr UiColor kFreeColor = 0xFF00FF00;

  CvDaDiskGraphView(UiComposite* parent, CvDaBrowser* browser, uint32_t options);
  ~CvDaDiskGraphView() override;

  // Registers with the browser, whose colour changes it then hears.
  void create() override;
  void destroy() override;
  // Nothing happens for the item already shown, unless `force`; null shows nothing.
  void showItem(const CvBrowserItem* item, bool force = false);
  const CvBrowserItem* shownItem() const { return shown_.get(); }
  void processPendingChanges(uint32_t mask) override;

 protected:
  CvDaDiskGraphView() = default;

 private:
  void addRegionSlices(const CvBrowserItem& item, double sectors, int depth);

  // Held, so that the chart can leave the browser's views whenever it goes.
  Processor::AutoRef<CvDaBrowser> browser_;
  std::unique_ptr<CvBrowserItem> shown_;
};

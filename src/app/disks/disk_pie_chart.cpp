/*
 * Draws the shares of a disk or partition as pie slices. showItem keeps a clone of the item and
 * builds the slices from it, walking the browser's children for a disk. A colour change from the
 * browser forces the same item through again, but waits while a worker has the engine.
 */
#include "app/disks/disk_pie_chart.h"

#include "app/disks/da_browser.h"
#include "app/disks/engine_turn.h"
#include "operations/model/regions.h"

namespace {

using DaProcessor::Disk;
using DaProcessor::DiskSpace;
using DaProcessor::Partition;

// A disk, its tables and their regions: nothing lies deeper.
constexpr int kDeepest = 4;

}  // namespace

UI_DEFINE_CLASS(CvDaDiskGraphView, CvPieChart);

CvDaDiskGraphView::CvDaDiskGraphView(UiComposite* parent, CvDaBrowser* browser, uint32_t options)
    : CvPieChart(parent, options), browser_(browser) {
  enableChangeUpdates();
}

CvDaDiskGraphView::~CvDaDiskGraphView() = default;

void CvDaDiskGraphView::create() {
  CvPieChart::create();
  if (browser_) send(browser_.get(), SEL_CREATE, 0);
}

void CvDaDiskGraphView::destroy() {
  // Leaves the browser before the window goes, and only if create had run.
  if (browser_ && isCreated()) send(browser_.get(), SEL_DESTROY, 0);
  UiWindow::destroy();
}

void CvDaDiskGraphView::showItem(const CvBrowserItem* item, bool force) {
  if (shown_ && item && !force && shown_->isSame(*item)) return;
  clearSlices();
  if (!item) {
    shown_.reset();
    update();
    return;
  }
  // A forced redraw passes the kept clone itself, which needs no new copy.
  if (item != shown_.get()) shown_ = item->clone();
  const auto holder = CvDaBrowser::holderOf(*shown_);
  if (const auto partition = Query<Partition>(holder)) {
    base_color = kUsedColor;
    const uint64_t length = partition->GetSectorCount();
    // Limits the free part to the partition's length, so the slice cannot exceed the circle.
    const uint64_t free = std::min<uint64_t>(partition->GetFreeSectors(), length);
    if (length != 0) {
      // Rounded up: a single free sector still gives a slice, while none gives 0.
      addSlice(int32_t((free * kFullCircle + length - 1) / length), kFreeColor);
    }
  } else if (const auto disk = Query<Disk>(holder)) {
    base_color = CvDaBrowser::getColor(CvDaBrowser::COLOR_UNALLOC);
    const double sectors = double(disk->GetSectorCount());
    // A disk without sectors has no shares to show.
    if (sectors > 0) addRegionSlices(*shown_, sectors, 0);
  }
  update();
}

void CvDaDiskGraphView::addRegionSlices(const CvBrowserItem& item, double sectors, int depth) {
  if (!browser_ || depth >= kDeepest) return;
  for (auto child = browser_->createIterator(&item); child && child->isValid(); child->next()) {
    const CvBrowserItem& region = *child->current();
    if (const auto space = Query<DiskSpace>(CvDaBrowser::holderOf(region))) {
      // In 64ths of a degree: a quarter of the disk is 5760, and the extra degree makes it 5824.
      const double degrees = double(space->GetSectorCount()) * 360 * 64 / sectors + 64;
      addSlice(int32_t(degrees), browser_->itemColor(region));
    } else {
      // What is no region itself, such as a table, is searched for regions; shares stay relative
      // to the whole disk.
      addRegionSlices(region, sectors, depth + 1);
    }
  }
}

void CvDaDiskGraphView::processPendingChanges(uint32_t mask) {
  // The slices are read from the regions, which waits for the engine.
  if (daEngineElsewhere(getApp())) {
    pending_changes_ |= mask;
    return;
  }
  // Forced, because the item is the same and only its colours differ.
  if ((mask & CvDaBrowser::UPDATE_COLORS) && shown_) showItem(shown_.get(), true);
}

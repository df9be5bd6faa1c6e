/*
 * Shows the current object of a disk browser as texts, a legend and a pie, and decides when this
 * may be done. The panel hands out a factory for the preview, whose setItem asks the object's
 * holder what it is and fills the same few child windows accordingly. The legend rows are
 * destroyed and made again for each disk or partition, while the other children are only changed,
 * shown or hidden. Reading the object needs the engine, so the panel puts off its updates and its
 * delayed preview while a worker has it.
 */
#include "app/disks/disk_preview.h"

#include <algorithm>

#include "app/disks/da_browser.h"
#include "app/disks/da_color_control.h"
#include "app/disks/disk_pie_chart.h"
#include "app/disks/engine_turn.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/colors/color_well.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "operations/model/regions.h"
#include "texts/disk_sheets.h"

namespace {

using DaProcessor::Computer;
using DaProcessor::Disk;
using DaProcessor::DiskSpace;
using DaProcessor::Partition;

constexpr uint32_t kTitleOptions = ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X;
constexpr uint32_t kInfoFrameOptions = LAYOUT_CENTER_X | LAYOUT_FILL_Y;
constexpr uint32_t kInfoOptions = MATRIX_BY_COLUMNS | LAYOUT_FILL_X;
constexpr uint32_t kChartOptions = 0x28;
constexpr uint32_t kPreviewOptions = LAYOUT_FILL;
constexpr uint32_t kWellOptions = 0x3000;
constexpr uint32_t kCellOptions = ICON_BEFORE_TEXT;
constexpr int kLargeIcon = 1;
// Primary, logical, unallocated, dynamic volume, unsupported.
constexpr int kLegendKinds[] = {CvDaBrowser::COLOR_PRIMARY, CvDaBrowser::COLOR_LOGICAL,
                                CvDaBrowser::COLOR_UNALLOC, CvDaBrowser::COLOR_VOLUME,
                                CvDaBrowser::COLOR_UNSUPPORTED};

// Gives an empty text both when the object offers no texts and when it has none of this kind, so
// callers need only test for empty.
UiString TextOf(const CvBrowserItem& item, int kind) {
  const auto texts = Query<Processor::TextInterface>(CvDaBrowser::holderOf(item));
  Processor::String text;
  return texts && texts->GetText(kind, text, 0) ? UiString(text) : UiString();
}

// A text of the disk, as it stands in the markup of the text view.
UiString Literal(const UiString& text) {
  return UiString(Processor::MarkupLiteral(Processor::String(text.view())));
}

UiString Total(const CvBrowserItem& item) {
  UiString text(texts::kTotal);
  text.append(u" ");
  text.append(TextOf(item, DaProcessor::kColumnSize));
  return text;
}

UiLabel* Cell(UiComposite* parent, const UiString& text) {
  return new UiLabel(parent, text, nullptr, kCellOptions, {}, UiPadding::all(2));
}

// The well is disabled because it only shows a colour of the legend and is not there to pick one.
void Swatch(UiComposite* parent, UiColor color) {
  auto* well = new UiColorWell(parent, color, nullptr, 0, kWellOptions, {}, UiPadding::all(2));
  well->disable();
}

}  // namespace

UI_DEFINE_CLASS(CvDaPreview, CvPreview);

// The children are made in the order in which layout stacks them: title, subtitle, text, then the
// frame with legend and pie.
CvDaPreview::CvDaPreview(UiComposite* parent, CvDaBrowser* browser)
    : CvPreview(parent, browser, kPreviewOptions) {
  title_ = new UiLabel(this, UiString(), nullptr, kTitleOptions, {}, UiPadding::all(2));
  title_->setFont(parent->getApp()->getStockFont(STOCK_BOLD_FONT));
  subtitle_ = new UiLabel(this, UiString(), nullptr, kTitleOptions, {}, UiPadding{4, 2, 0, 0});
  text_ = new CvTextView(this, nullptr, 0, LAYOUT_FILL_X);
  text_->setBackColor(getBackColor());
  info_frame_ = new UiVerticalFrame(this, kInfoFrameOptions, {}, UiPadding::all(4), 4, 4);
  info_ = new UiMatrix(info_frame_, 3, kInfoOptions);
  chart_ = new CvDaDiskGraphView(info_frame_, browser, kChartOptions);
}

// The cast holds because the constructor takes a CvDaBrowser and hands that same one to the base.
CvDaBrowser& CvDaPreview::daBrowser() const { return *static_cast<CvDaBrowser*>(browser()); }

void CvDaPreview::clearInfo() {
  // Always takes the first child anew, since deleting a child takes it out of the list; a saved
  // next pointer is not needed.
  while (UiWindow* child = info_->getFirst()) {
    child->destroy();
    delete child;
  }
}

// The view reads markup, so the callers pass texts from outside through MarkupLiteral first.
void CvDaPreview::setPlainText(const UiString& text) { text_->setText(text); }

void CvDaPreview::setItem(const CvBrowserItem* item) {
  if (!item) {
    // The chart holds its own clone of the item, so it must be told to let go; hiding the preview
    // would not do that.
    chart_->showItem(nullptr);
    hide();
    return;
  }
  UiIcon* icon = daBrowser().getIcon(*item, kLargeIcon);
  // The icon is created before the label gets it, so that the label can draw it at once.
  if (icon) icon->create();
  title_->setIcon(icon);
  title_->setText(daBrowser().getText(*item));

  const auto holder = CvDaBrowser::holderOf(*item);
  // Partition is asked for before DiskSpace: an object that answers to both gets the legend and
  // pie, not just its total.
  if (Query<Partition>(holder)) {
    subtitle_->setText(TextOf(*item, DaProcessor::kColumnType));
    showPartition(*item);
  } else if (Query<DiskSpace>(holder)) {
    subtitle_->setText(TextOf(*item, DaProcessor::kColumnType));
    setPlainText(Literal(Total(*item)));
    text_->show();
    info_frame_->hide();
  } else if (Query<Disk>(holder)) {
    showDisk(*item);
  } else {
    subtitle_->setText(TextOf(*item, DaProcessor::kColumnType));
    info_frame_->hide();
    // A computer keeps the text that was shown before.
    if (!Query<Computer>(holder)) text_->hide();
  }
  show();
  // The texts and the set of shown children may have changed the height, so a new layout is
  // requested before the redraw.
  recalc();
  update();
}

void CvDaPreview::showPartition(const CvBrowserItem& item) {
  clearInfo();
  info_->setNumColumns(3);
  const auto partition = Query<Partition>(CvDaBrowser::holderOf(item));
  // With unknown free space the used and free rows are left out and only the total remains.
  if (partition && partition->IsFreeKnown()) {
    Swatch(info_, CvDaDiskGraphView::kUsedColor);
    Cell(info_, UiString(texts::kUsed));
    Cell(info_, TextOf(item, DaProcessor::kColumnUsed));
    Swatch(info_, CvDaDiskGraphView::kFreeColor);
    Cell(info_, UiString(texts::kFree));
    Cell(info_, TextOf(item, DaProcessor::kColumnFree));
  }
  // An empty window takes the swatch's place in the first of the three columns, so that the
  // total's caption and value line up with those above.
  new UiWindow(info_);
  Cell(info_, UiString(texts::kTotal));
  Cell(info_, TextOf(item, DaProcessor::kColumnSize));
  // Rows added to a matrix that already exists on screen must be created too. Before that, the
  // creation of the whole preview takes care of them.
  if (info_->isCreated()) info_->create();
  // Not forced: for the same item the chart keeps the slices it has.
  chart_->showItem(&item);
  chart_->show();
  // The catalogue's sentence may hold markup of its own, so only the file system name put into it
  // is made literal.
  setPlainText(UiString(Processor::format_message(
      CatalogueText(texts::kFileSystemIs),
      Processor::MarkupLiteral(TextOf(item, DaProcessor::kColumnFileSystem).view()))));
  text_->show();
  info_frame_->show();
  info_->show();
}

void CvDaPreview::showDisk(const CvBrowserItem& item) {
  UiString subtitle = TextOf(item, DaProcessor::kColumnModel);
  // The interface goes on a second line, and its position is added only when the interface itself
  // is known.
  if (const UiString bus = TextOf(item, DaProcessor::kColumnBus); !bus.empty()) {
    subtitle.append(u"\n");
    subtitle.append(bus);
    if (const UiString position = TextOf(item, DaProcessor::kColumnBusPosition);
        !position.empty()) {
      subtitle.append(u" ");
      subtitle.append(position);
    }
  }
  subtitle_->setText(subtitle);
  setPlainText(Literal(Total(item)));
  text_->show();
  clearInfo();
  // Each colour control is a whole legend row by itself, so one column replaces the three of a
  // partition.
  info_->setNumColumns(1);
  for (const int kind : kLegendKinds) {
    new CvDaColorControl(info_, Processor::AutoRef<CvDaBrowser>(&daBrowser()), kind, LAYOUT_FILL_X);
  }
  if (info_->isCreated()) info_->create();
  info_->show();
  chart_->showItem(&item);
  chart_->show();
  info_frame_->show();
}

// Stacks the shown children from the top. A centred child 200 wide in a preview of 300 lands at x
// 50; one that wants more than the width is cut to it and starts at 0.
void CvDaPreview::layout() {
  const int width = getWidth();
  int y = 0;
  for (UiWindow* child = getFirst(); child; child = child->getNext()) {
    if (!child->shown()) continue;
    const uint32_t hints = child->getLayoutHints();
    int w = (hints & LAYOUT_FILL_X) ? width : std::min(child->getDefaultWidth(), width);
    // A child that fills vertically takes the height still left, never below 0, so whatever is
    // shown after it starts at the bottom edge.
    int h = (hints & LAYOUT_FILL_Y) ? std::max(getHeight() - y, 0) : child->getDefaultHeight(w);
    const int x = (hints & LAYOUT_CENTER_X) && w < width ? (width - w) / 2 : 0;
    child->position(x, y, w, h);
    y += h;
  }
  // Marks the layout as done; the flag is cleared only after every child has its place.
  setFlag(FLAG_DIRTY, false);
}

// Uses the same widths as layout, since a child's height depends on its width. A child that fills
// vertically counts with its own default height here, not with the rest of the window.
int CvDaPreview::getDefaultHeight(int width) {
  int height = 0;
  for (UiWindow* child = getFirst(); child; child = child->getNext()) {
    if (!child->shown()) continue;
    const uint32_t hints = child->getLayoutHints();
    const int w = (hints & LAYOUT_FILL_X) ? width : std::min(child->getDefaultWidth(), width);
    height += child->getDefaultHeight(w);
  }
  return height;
}

namespace {

// The cast relies on the panel being built with a CvDaBrowser. The item is not needed yet; it
// arrives through setItem.
CvPreview* MakeDiskPreview(UiComposite* parent, CvBrowser& browser, const CvBrowserItem&) {
  return new CvDaPreview(parent, static_cast<CvDaBrowser*>(&browser));
}

}  // namespace

// Sends the panel's delay timer to onDelayed, which checks the engine before it goes on to the
// base's onDelay.
UI_DEFINE_CLASS(CvDaPreviewPanel, CvPreviewPanel,
                on<&CvDaPreviewPanel::onDelayed>(SEL_TIMEOUT, CvPreviewPanel::ID_DELAY));

CvDaPreviewPanel::CvDaPreviewPanel(UiComposite* parent, CvDaBrowser* browser, uint32_t options)
    : CvPreviewPanel(parent, browser, options | PREVIEWPANEL_OWNS_PARENT, {0, 0, 300, 400}) {}

CvPreviewFactory CvDaPreviewPanel::getPreviewFactory(const CvBrowserItem* item) {
  // The base is called for its own bookkeeping and its answer dropped: one factory serves every
  // kind of object, and no item means no preview.
  CvPreviewPanel::getPreviewFactory(item);
  return item ? MakeDiskPreview : nullptr;
}

void CvDaPreviewPanel::processPendingChanges(uint32_t mask) {
  if (daEngineElsewhere(getApp())) {
    // Added to the waiting bits, not put in their place, so that changes told at different times
    // all reach the later pass.
    pending_changes_ |= mask;
    return;
  }
  CvPreviewPanel::processPendingChanges(mask);
}

UiResult CvDaPreviewPanel::onDelayed(const UiMessage& /*message*/) {
  // The delayed preview of the current object comes with the pass after the worker.
  if (daEngineElsewhere(getApp())) {
    // The timer has already fired, so this bit is what remembers that a preview is due.
    pending_changes_ |= CvBrowser::UPDATE_CURRENT;
    return 1;
  }
  return onDelay();
}

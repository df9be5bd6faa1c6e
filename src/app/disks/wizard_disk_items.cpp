/*
 * Builds the disk controls of the wizard pages and feeds them when a page is refreshed. Each
 * createControl leaves its control in control_, and the typed accessors cast that pointer back, so
 * the two must agree on the type. The number and resizer items turn load's argument into change
 * bits for processPendingChanges, while the label first fits its text and field to the planned
 * file system. The schedule is filled by refresh instead, from steps that it has the engine side
 * build and then clears. The disk views and the legend draw on the browser that their item holds.
 */
#include "app/disks/wizard_disk_items.h"

#include <algorithm>

#include "app/disks/da_browser.h"
#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/resizer.h"
#include "app/disks/size_spinners.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "gui/application/application.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "operations/commit/pending_steps.h"

namespace {

constexpr UiPadding kSpinnerPadding = UiPadding::all(2);
constexpr int kFreeSpaceColumns = 10;
// With either, the schedule stands in a frame of its own.
constexpr uint32_t kScheduleFramed = 0x1000 | 0x2000;
// The mask drops the two framing bits along with 0x40 and everything above the low twelve bits,
// and the added bits then set both framing bits, whichever one was given. Options of 0x1041 become
// 0x0001 and then 0x3001.
constexpr uint32_t kScheduleFrameKeeps = 0xFBF;
constexpr uint32_t kScheduleFrameAdds = 0x3000;

// The pointer is the bits themselves and must not be dereferenced. load's default of null gives 0,
// which a spinner still takes as a request to rewrite its text, as 0 differs from its kEachPass.
uint32_t BitsOf(void* argument) { return uint32_t(reinterpret_cast<uintptr_t>(argument)); }

constexpr uint32_t kListPacker = 0x1C00;
constexpr uint32_t kTablePacker = 0x3C00;
// Three to a row: five captions side by side do not fit a wizard page, and would be cut.
constexpr int kLegendColumns = 3;
constexpr int kPartitionSortColumn = 3;
// Primary, logical, unallocated, dynamic volume, unsupported.
constexpr int kLegendKinds[] = {CvDaBrowser::COLOR_PRIMARY, CvDaBrowser::COLOR_LOGICAL,
                                CvDaBrowser::COLOR_UNALLOC, CvDaBrowser::COLOR_VOLUME,
                                CvDaBrowser::COLOR_UNSUPPORTED};

// The clearing must come first, or it would take away the style just added.
void DetailsOnly(CvIconList& list) {
  list.clearViewStyles();
  list.addViewStyle(VIEW_STYLE_DETAILS);
  list.setViewStyle(VIEW_STYLE_DETAILS, false);
}

}  // namespace

CvWizardDANumber::CvWizardDANumber(DaId set_property, DaId get_property, const UiString& title,
                                   uint32_t options, int columns)
    : CvWizardDABaseSubitem(-1, title, {}, options, nullptr),
      set_property_(set_property),
      get_property_(get_property),
      columns_(columns) {}

void CvWizardDANumber::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new CvSpinnerDA(parent, columns_, set_property_, get_property_, target, selector,
                             control_options_, {}, kSpinnerPadding);
}

// While the engine is busy elsewhere, the spinner only stores these bits among its pending ones
// and leaves its text as it is.
void CvWizardDANumber::load(void* bits) {
  if (CvSpinnerDA* control = spinner()) control->processPendingChanges(BitsOf(bits));
}

// The cast is unchecked: an override of createControl must store a CvSpinnerDA or a class derived
// from it, as the two free-space items do.
CvSpinnerDA* CvWizardDANumber::spinner() const { return static_cast<CvSpinnerDA*>(control_); }

// The unknown ids go unused, because the override of createControl makes a spinner that names its
// own properties, begin and full_begin.
CvWizardDAFreeBefore::CvWizardDAFreeBefore(const UiString& title, uint32_t options)
    : CvWizardDANumber(DaId::unknown, DaId::unknown, title, options, kFreeSpaceColumns) {}

void CvWizardDAFreeBefore::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new CvSpinnerDAFreeBefore(parent, kFreeSpaceColumns, target, selector,
                                       control_options_, {}, kSpinnerPadding);
}

CvWizardDAFreeAfter::CvWizardDAFreeAfter(const UiString& title, uint32_t options, int columns)
    : CvWizardDANumber(DaId::unknown, DaId::unknown, title, options, columns) {}

void CvWizardDAFreeAfter::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  control_ = new CvSpinnerDAFreeAfter(parent, kFreeSpaceColumns, target, selector, control_options_,
                                      {}, kSpinnerPadding);
}

CvWizardDALabel::CvWizardDALabel(UiString* text, const UiString& title, uint32_t options)
    : CvWizardTextField(text, kColumns, title, options) {}

// The engine's limit is in bytes, so it is halved for UTF-16: 64 bytes allow 32 characters there
// and 64 otherwise. It is asked for anew at each call, as the planned file system may have
// changed.
int CvWizardDALabel::labelLimit() {
  const auto type = da_api_get(DaId::fs).As<resizer::FsType>();
  const int bytes = int(da_fs_label_max_length(type));
  return da_fs_label_is_utf16(type) ? bytes / 2 : bytes;
}

void CvWizardDALabel::load(void* bits) {
  // The caller's own string is cut, so with a limit of 32 a label of 40 loses its last 8 for good,
  // even if a later file system would allow them. The base class loads last, when text and width
  // already fit.
  const int limit = labelLimit();
  if (auto* text = static_cast<UiString*>(variable_); text && text->length() > limit) {
    *text = UiString(text->view().substr(0, size_t(limit)));
  }
  if (auto* field = static_cast<UiTextField*>(control_)) field->setColumns(limit);
  CvWizardTextField::load(bits);
}

CvWizardDASchedule::CvWizardDASchedule(uint32_t options, bool backup)
    : CvWizardDABaseSubitem(-1, {}, {}, options, nullptr), backup_(backup) {}

void CvWizardDASchedule::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  if (control_options_ & kScheduleFramed) {
    parent =
        new UiVerticalFrame(parent, (control_options_ & kScheduleFrameKeeps) | kScheduleFrameAdds);
  }
  // control_ is the text view even when a frame surrounds it, so what goes through control_
  // reaches the text.
  view_ = new CvTextView(parent, target, selector, control_options_);
  control_ = view_;
}

void CvWizardDASchedule::refresh() {
  if (!view_) return;
  auto* app = dynamic_cast<UiCorvaneApp*>(view_->getApp());
  // Held in an optional outside the if, the guard lasts until the function returns and so covers
  // the building of the steps.
  std::optional<WaitCursorGuard> wait;
  if (app) wait.emplace(*app);
  DaProcessor::BuildDaApiBatch(backup_);
  Processor::String text;
  // Each description is copied with a newline after it, so the list may be cleared once the text
  // is set; no steps give an empty text.
  for (const DaProcessor::PendingStep& step : DaProcessor::PendingSteps().steps()) {
    text += step.description;
    text += u'\n';
  }
  view_->setText(UiString(text));
  DaProcessor::ClearPendingSteps();
}

CvWizardDaResizer::CvWizardDaResizer(uint32_t options)
    : CvWizardDABaseSubitem(-1, {}, {}, options, nullptr) {}

void CvWizardDaResizer::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  auto* packer = new UiPacker(parent, kListPacker, {}, {}, 4, 4);
  control_ = new CvDaResizer(packer, target, selector, control_options_, {}, UiPadding::all(2));
}

void CvWizardDaResizer::load(void* bits) {
  if (CvDaResizer* control = resizer()) {
    // The reselect bit is added to every load, also to one without bits of its own.
    control->processPendingChanges(BitsOf(bits) | CvBrowser::UPDATE_RESELECT);
  }
}

CvDaResizer* CvWizardDaResizer::resizer() const { return static_cast<CvDaResizer*>(control_); }

CvWizardDaSubitem::CvWizardDaSubitem(Processor::AutoRef<CvDaBrowser> view, uint32_t options)
    : CvWizardBaseSubitem(-1, {}, {}, options, nullptr), view_(std::move(view)) {}

// Defined here because the header only declares CvDaBrowser, while its full type is known where
// view_ is released.
CvWizardDaSubitem::~CvWizardDaSubitem() = default;

void CvWizardDaDiskList::createControl(UiComposite* parent, UiObject*, uint32_t) {
  auto* packer = new UiPacker(parent, kListPacker, {}, {}, 4, 4);
  auto* list = new CvDaDiskList(packer, Processor::AutoRef<CvDaBrowser>(view()), control_options_);
  DetailsOnly(*list);
  control_ = list;
}

void CvWizardDaPartitionList::createControl(UiComposite* parent, UiObject*, uint32_t) {
  auto* packer = new UiPacker(parent, kTablePacker, {}, {}, 4, 4);
  auto* list =
      new CvDaPartitionList(packer, Processor::AutoRef<CvDaBrowser>(view()), control_options_);
  list->setSort(kPartitionSortColumn, 1);
  DetailsOnly(*list);
  control_ = list;
}

void CvWizardDaGraphView::createControl(UiComposite* parent, UiObject*, uint32_t) {
  control_ = new CvDaGraphView(parent, Processor::AutoRef<CvDaBrowser>(view()), control_options_);
}

void CvWizardDaColorPanel::createControl(UiComposite* parent, UiObject*, uint32_t) {
  auto* frame = new UiMatrix(parent, kLegendColumns, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, {},
                             UiPadding::all(4), 4, 4);
  // Five controls in three columns take two rows; control_ is the matrix around them, not one of
  // the five.
  for (const int kind : kLegendKinds) {
    new CvDaColorControl(frame, Processor::AutoRef<CvDaBrowser>(view()), kind,
                         LAYOUT_FILL_X | LAYOUT_FILL_COLUMN);
  }
  control_ = frame;
}

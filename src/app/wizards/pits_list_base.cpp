/*
 * Shows points of archives as rows in two groups and keeps the selected row, the details and the
 * disk map in step. create() has the subclass's hooks fill two vectors and turns them into rows;
 * the row table and the shown record then point into those vectors. A choice comes from the page
 * through setChosenPoint or from the user through onListChanged, and both lead to showPoint, which
 * opens the archive for the map and puts the engine's selection back. The wizard items at the end
 * make the list and carry the chosen identifier to and from the page's variable.
 */
#include "app/wizards/pits_list_base.h"

#include "app/disks/da_browser.h"
#include "app/disks/da_graph_view.h"
#include "app/shell/archive_opener.h"
#include "app/shell/quillon_app.h"
#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "operations/model/factories.h"
#include "operations/model/selection.h"
#include "texts/wizard_browsers.h"

namespace Stelvarin {

namespace {

enum : UiMessageId { ID_LIST = 63 };

constexpr int kSpacing = 4;
constexpr int kListWidth = 200;
constexpr uint32_t kColumnFlags = 0x1021;
constexpr uint32_t kRowOptions = LAYOUT_FILL | PACK_UNIFORM_WIDTH;
constexpr uint32_t kLeftOptions = LAYOUT_FILL;
constexpr uint32_t kRightOptions = LAYOUT_FILL;
constexpr uint32_t kHeaderOptions = ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X;
constexpr uint32_t kDetailsOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL;
constexpr uint32_t kMapFrameOptions = FRAME_SUNKEN | LAYOUT_FILL_X;

}  // namespace

UI_DEFINE_CLASS(CvPitsListBase, UiPacker,
                on<&CvPitsListBase::onShowCurrent>(SEL_CHORE, CvPitsListBase::ID_SHOW_CURRENT),
                on<&CvPitsListBase::onListChanged>(SEL_CHANGED, ID_LIST));
UI_DEFINE_CLASS(CvLocationPitsList, CvPitsListBase);

// Builds the widgets and leaves the list empty. The points come from virtual hooks, and a call
// from here would reach the base's empty versions instead of the subclass's, so filling waits for
// create().
CvPitsListBase::CvPitsListBase(UiComposite* parent, CvBrowser* provider, UiObject* target,
                               UiMessageId message, uint32_t options, bool only_first_group)
    : UiPacker(parent, options, {}, UiPadding::all(kSpacing), kSpacing, kSpacing),
      provider_(provider),
      list_target_(target),
      list_message_(message),
      opener_(std::make_unique<ImageArchiveOpener>(QuillonApp::of(getApp()))),
      only_first_group_(only_first_group) {
  disk_browser_ = CvDaBrowser::create(getApp());

  auto* row = new UiHorizontalFrame(this, kRowOptions, {}, {}, kSpacing, kSpacing);
  auto* left =
      new UiVerticalFrame(row, kLeftOptions, {0, 0, kListWidth, 0}, {}, kSpacing, kSpacing);
  auto* right = new UiVerticalFrame(row, kRightOptions, {}, {}, kSpacing, kSpacing);
  auto* upper = new UiVerticalFrame(right, LAYOUT_FILL);

  UiString name;
  UiIcon* icon = nullptr;
  // Without a provider, or with nothing current in it, the header stays blank. It is read once
  // here and does not follow the provider afterwards.
  if (const CvBrowserItem* current = provider_ ? provider_->getCurrent() : nullptr) {
    name = provider_->getText(*current);
    icon = provider_->getIcon(*current, 0);
    if (icon) icon->create();
  }
  header_ = new UiLabel(upper, name, icon, kHeaderOptions, {}, UiPadding::all(2));
  header_->setFont(getApp()->getStockFont(STOCK_BOLD_FONT));
  header_->setBackColor(getBackColor());
  details_ = new CvTextView(upper, nullptr, 0, kDetailsOptions);
  details_->setBackColor(getBackColor());

  auto* lower = new UiVerticalFrame(right, kMapFrameOptions);
  disk_map_ = new CvDaGraphView(lower, disk_browser_, LAYOUT_FILL);

  list_ = new CvSimpleList(left, LAYOUT_FILL, this, ID_LIST);
  list_->addColumn(UiString(texts::kCreationDateColumn), kColumnFlags, 0);
}

CvPitsListBase::CvPitsListBase() = default;

// The archive is closed while the opener still exists, as closeArchive() works through it.
CvPitsListBase::~CvPitsListBase() {
  closeArchive();
  opener_.reset();
  disk_browser_ = nullptr;
}

void CvPitsListBase::create() {
  UiComposite::create();
  // Filled once: a window made again keeps its entries, and opens its choice again for the map.
  if (!filled_) {
    refresh();
  } else if (Uuid picked; getChosenPoint(picked)) {
    // destroy() set shown_ to null, so after it the chosen point counts as not shown and its
    // archive is opened again.
    if (const Point* point = findPoint(picked); point && point != shown_) showPoint(*point);
  }
  // The chore comes back as onShowCurrent, which scrolls the current row into view.
  getApp()->addChore(this, ID_SHOW_CURRENT);
}

// The rows and both vectors stay, and filled_ stays true, so a later create() does not ask the
// hooks again.
void CvPitsListBase::destroy() {
  UiComposite::destroy();
  closeArchive();
  // The map's objects belong to the archive just closed.
  if (disk_browser_) disk_browser_->setRoot(CvDaBrowserItem());
}

void CvPitsListBase::closeArchive() {
  // Forgotten even without an opener: a null shown_ is what lets showPoint run again for the same
  // point.
  shown_ = nullptr;
  // The default constructor makes no opener, and the destructor comes through here too.
  if (!opener_) return;
  // Closing may move the engine's selection; the guard puts the caller's back on return.
  const DaProcessor::PushSelection selection;
  opener_->close();
}

// ---- Filling.

void CvPitsListBase::refresh() {
  // The list's own notices of the rows it adds are no choice of the user's.
  filling_ = true;
  // rows_ and shown_ hold pointers into these vectors. Once the list has been filled,
  // clearEntries() has to run before this, while the old points still exist.
  disk_pits_.clear();
  file_pits_.clear();
  // The hook runs before fillGroup because rowText() and selectsLastByDefault() may depend on what
  // it found.
  fillDiskPits(disk_pits_);
  fillGroup(GROUP_DISKS, disk_pits_);
  if (!only_first_group_) {
    fillFilePits(file_pits_);
    fillGroup(GROUP_FILES, file_pits_);
  }
  filling_ = false;
  filled_ = true;
}

void CvPitsListBase::clearEntries() {
  // Notices that come while rows are taken out must not be read as a choice of the user's;
  // onListChanged drops them while this is set.
  filling_ = true;
  // Closing also clears shown_, which would otherwise point into a vector emptied below.
  closeArchive();
  for (const std::vector<Point>* points : {&disk_pits_, &file_pits_}) {
    for (const Point& point : *points) {
      list_->removeItemByText(UiString(DaProcessor::PitTimeText(point.time)));
    }
  }
  rows_.clear();
  disk_pits_.clear();
  file_pits_.clear();
  filling_ = false;
}

void CvPitsListBase::fillGroup(uint32_t group, const std::vector<Point>& points) {
  const UiString heading(group == GROUP_DISKS ? texts::kDiskArchivesGroup
                                              : texts::kFileArchivesGroup);
  for (size_t position = 0; position < points.size(); ++position) {
    const Point& point = points[position];
    // A point whose time gives no text gets no row, though its record stays in the vector.
    if (UiString(DaProcessor::PitTimeText(point.time)).empty()) continue;
    const UiString text = rowText(point);
    // The group is made here, inside the loop, so a group without points shows no heading.
    list_->findOrCreateGroup(group, heading);
    const bool first_row = list_->rowCount() == 0;
    CvIconItem* row = list_->addItem(group, text);
    if (!row || !row->item()) continue;
    const auto* item = dynamic_cast<const CvSimpleBrowserItem*>(row->item());
    // The address stays good because the vector is complete by now and does not grow while its
    // rows are in use.
    if (item) rows_[item->id()] = &point;
    const bool last = position + 1 == points.size();
    // A remembered choice wins over the default. With nothing chosen and three points, position 2
    // gives 2 + 1 == 3, so the third row is selected. That default leaves chosen_ nil, so when
    // both groups have points, the last file point is selected after the last disk point and takes
    // its place.
    if (point.id == chosen_ || (chosen_.IsNil() && last && selectsLastByDefault())) {
      selectRow(row);
      showPoint(point);
    } else if (first_row) {
      // The list marks its first row by itself; only the rules above choose.
      list_->browser().clearSet(CvBrowser::MARK_SELECTED, false);
      list_->setCurrent(nullptr, false);
    }
  }
}

// ---- The choice.

const CvPitsListBase::Point* CvPitsListBase::pointOf(const CvIconItem* row) const {
  // A null row, a row with another type of item and a row without a record all give null, and
  // setChosenPoint passes over them.
  const auto* item = row ? dynamic_cast<const CvSimpleBrowserItem*>(row->item()) : nullptr;
  if (!item) return nullptr;
  const auto found = rows_.find(item->id());
  return found == rows_.end() ? nullptr : found->second;
}

void CvPitsListBase::selectRow(CvIconItem* row) {
  // One entry is chosen at a time.
  list_->browser().clearSet(CvBrowser::MARK_SELECTED, false);
  list_->setCurrent(row, false);
  list_->setItemSelected(row, true, false);
  list_->update();
}

// Disk points are searched first, so an identifier found in both groups gives the disk record.
const CvPitsListBase::Point* CvPitsListBase::findPoint(const Uuid& id) const {
  for (const std::vector<Point>* points : {&disk_pits_, &file_pits_}) {
    for (const Point& point : *points) {
      if (point.id == id) return &point;
    }
  }
  return nullptr;
}

void CvPitsListBase::setChosenPoint(const Uuid& id) {
  // store() hands the list's own choice back to this method; when it is known already, this ends
  // the matter without another notice.
  if (id == chosen_) return;
  // Kept even when no row matches. Before the list is filled there are no rows, and fillGroup
  // looks for this identifier when it makes them.
  chosen_ = id;
  for (CvIconItem* row = list_->findFirst(); row; row = list_->findNext()) {
    const Point* point = pointOf(row);
    if (!point || point->id != id) continue;
    selectRow(row);
    // Showing a point opens its archive, so the one already on display is not shown again.
    if (const Point* record = findPoint(id); record && record != shown_) showPoint(*record);
    break;
  }
  // A value that the page gives before the list exists is no change the page must hear of.
  if (list_target_ && isCreated()) send(list_target_, SEL_CHANGED, list_message_);
}

bool CvPitsListBase::getChosenPoint(Uuid& out) const {
  // Until the groups are filled, the point given to the list stands for its choice.
  if (!filled_) {
    if (chosen_.IsNil()) return false;
    out = chosen_;
    return true;
  }
  // Once filled, the marked row is the choice, not chosen_. A row selected by default is thus
  // reported although chosen_ is still nil.
  const CvBrowserItem* selected = list_->browser().getFirstMarked(CvBrowser::MARK_SELECTED);
  const auto* item = dynamic_cast<const CvSimpleBrowserItem*>(selected);
  if (!item) return false;
  const auto found = rows_.find(item->id());
  if (found == rows_.end()) return false;
  out = found->second->id;
  return true;
}

UiResult CvPitsListBase::onListChanged(const UiMessage& /*message*/) {
  if (filling_ || !filled_) return 1;
  // The user picked another entry: it is shown at once, and the target hears of it.
  Uuid picked;
  if (getChosenPoint(picked)) {
    // The record is looked up by identifier and compared by address with the one on display, so
    // picking the same row again does not reopen its archive.
    const Point* point = findPoint(picked);
    if (point && point != shown_) {
      // Remembered here so that store(), which passes the same identifier to setChosenPoint
      // afterwards, causes no second notice.
      chosen_ = picked;
      showPoint(*point);
    }
  }
  if (list_target_) send(list_target_, SEL_CHANGED, list_message_);
  return 1;
}

UiResult CvPitsListBase::onShowCurrent(const UiMessage& /*message*/) {
  if (CvIconItem* row = list_->currentNode()) list_->makeVisible(row);
  return 1;
}

// ---- The details.

void CvPitsListBase::showPoint(const Point& point) {
  // The address is kept, so the point must be an element of one of the two vectors, not a
  // temporary.
  shown_ = &point;
  bool opened = false;
  {
    // Whatever the opener selects, the caller's selection is back afterwards.
    const DaProcessor::PushSelection selection;
    // The opener may still hold the archive of the point shown before; it is closed before the
    // subclass opens the next.
    opener_->close();
    opened = openPointArchive(point);
    // Declared after the guard, so this reference is released first and the guard restores the
    // selection last.
    Processor::AutoRef<DaProcessor::Holder> archive;
    if (opened && opener_->computer() != 0) {
      // An image point passes its own number: index 3 asks for point 3 of the archive. Another
      // kind of point has no such number and passes kDaNoPoint.
      const int32_t number = point.kind == DaProcessor::StoreKind::kImage
                                 ? static_cast<int32_t>(point.index)
                                 : kDaNoPoint;
      archive = DaProcessor::CreateArchiveObject(opener_->computer(), number);
    }
    // The map needs both steps. If the archive opened but gave no object, the map is hidden as if
    // nothing had opened.
    opened = opened && archive;
    if (archive) {
      disk_browser_->setRoot(
          CvDaBrowserItem(Processor::Query<DaProcessor::BrowserItem>(archive.get())));
    } else {
      // An empty root keeps the disks of the point shown before from staying in the browser.
      disk_browser_->setRoot(CvDaBrowserItem());
    }
    disk_browser_->requestUpdate(CvBrowser::UPDATE_ALL);
  }
  if (opened) {
    // The frame around the map is shown or hidden, not just the map, so that no empty sunken
    // border is left behind.
    disk_map_->getParent()->show();
  } else {
    disk_map_->getParent()->hide();
  }
  details_->setText(detailsText(point));
  // The map's frame may have appeared or gone and the text has changed, so the layout is worked
  // out again.
  recalc();
}

UiString CvPitsListBase::describePoint(TextId lines, const Point& point) {
  // The time and the mode are the two arguments for `lines`, in that order; a text passed in must
  // expect them so.
  const UiString told =
      formatMessage(UiString(lines), {VariantPtr(UiString(DaProcessor::PitTimeText(point.time))),
                                      VariantPtr(static_cast<uint32_t>(point.type))});
  // A description is the user's text, never markup.
  const UiString comment = point.description.isEmpty()
                               ? UiString(texts::kNoDescription)
                               : UiString(Processor::MarkupLiteral(point.description));
  return told + UiString(u"\n\n") + comment;
}

UiString CvPitsListBase::detailsText(const Point& point) {
  return describePoint(texts::kLocationPointDetails, point);
}

UiString CvPitsListBase::rowText(const Point& point) {
  return UiString(DaProcessor::PitTimeText(point.time));
}

bool CvPitsListBase::openPointArchive(const Point& /*point*/) { return false; }
void CvPitsListBase::fillDiskPits(std::vector<Point>& /*points*/) {}
void CvPitsListBase::fillFilePits(std::vector<Point>& /*points*/) {}

// ---- A backup location's list.

CvLocationPitsList::CvLocationPitsList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                                       UiMessageId message, uint32_t options, bool only_first_group,
                                       uint32_t location, uint32_t location_part)
    : CvPitsListBase(parent, provider, target, message, options, only_first_group),
      location_(location),
      location_part_(location_part) {}

// ---- Page items.

CvWizardPitsListBase::CvWizardPitsListBase(Uuid* value, CvBrowser* provider, uint32_t options,
                                           bool only_first_group)
    : CvWizardBaseSubitem(-1, UiString(), UiString(), options, value),
      provider_(provider),
      only_first_group_(only_first_group) {}

void CvWizardPitsListBase::createControl(UiComposite* parent, UiObject* target, uint32_t selector) {
  list_ = makeList(parent, provider_, target, static_cast<UiMessageId>(selector), controlOptions(),
                   only_first_group_);
  control_ = list_;
  // The list's window does not exist yet, so this sends no notice. The identifier waits in the
  // list until create() fills the rows and selects the one that has it.
  if (list_ && value()) list_->setChosenPoint(*value());
}

bool CvWizardPitsListBase::store(void* variable) {
  // A null argument means the page's own variable.
  auto* target = static_cast<Uuid*>(variable ? variable : this->variable());
  if (!list_ || !target) return false;
  Uuid chosen = {};
  // The result is not needed: with nothing selected, chosen stays zero, and a variable that held
  // an identifier is then set to zero and reported as changed.
  list_->getChosenPoint(chosen);
  if (chosen == *target) return false;
  *target = chosen;
  // Brings the list's remembered choice in line, which matters for a row selected by default, as
  // chosen_ was still nil then. The variable has its new value before this, since the call may
  // notify the target.
  list_->setChosenPoint(chosen);
  return true;
}

// The location is kept here because the list that needs it is made later, in makeList.
CvWizardLocationPitsList::CvWizardLocationPitsList(Uuid* value, CvBrowser* provider,
                                                   uint32_t options, bool only_first_group,
                                                   uint32_t location, uint32_t location_part)
    : CvWizardPitsListBase(value, provider, options, only_first_group),
      location_(location),
      location_part_(location_part) {}

CvPitsListBase* CvWizardLocationPitsList::makeList(UiComposite* parent, CvBrowser* provider,
                                                   UiObject* target, UiMessageId message,
                                                   uint32_t options, bool only_first_group) {
  return new CvLocationPitsList(parent, provider, target, message, options, only_first_group,
                                location_, location_part_);
}

}  // namespace Stelvarin

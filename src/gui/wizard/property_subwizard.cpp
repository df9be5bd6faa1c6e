/*
 * Runs a wizard page as an entry of a property sheet, and a property sheet as a control of a
 * wizard page. For the first, buildPage() starts a nested wizard on a copy of the entry's record,
 * and applyPage() and commitPage() press Next on it and read the answer. For the second,
 * CvWizardPropertyViewItem owns the entries and lends them to a view, whose tree is built at the
 * first refresh(). A nested wizard must be gone before its entry's item chain is deleted.
 */
#include "gui/wizard/property_subwizard.h"

#include "gui/browser/browser.h"
#include "gui/lists/tree_list.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/wizard/page_items.h"

namespace {

// PROPERTYVIEW_SHARED_ITEMS keeps the view from deleting the entries, which
// ~CvWizardPropertyViewItem() deletes; without it they would be deleted twice.
constexpr uint32_t kViewOptions =
    PROPERTYVIEW_SHARED_ITEMS | PROPERTYVIEW_EXPANDED | PROPERTYVIEW_TREE | LAYOUT_FILL;
// Asked for by the product; neither view reads it.
constexpr uint32_t kViewExtraBit = 0x40000000;
constexpr uint32_t kViewExtraRequest = 0x10000000;
constexpr int kNestedPage = 1;

}  // namespace

UI_DEFINE_CLASS(CvPropertySubwizard, CvWizardDialog);
UI_DEFINE_CLASS(CvWizardPropertyItem, CvPropertyItem);
// Takes the same tree message that CvPropertyView maps; the handler here calls the base one
// itself.
UI_DEFINE_CLASS(CvWizardPropertyView, CvPropertyView,
                on<&CvWizardPropertyView::onChgTree>(SEL_CHANGED, CvPropertyView::ID_TREE));

CvPropertySubwizard::CvPropertySubwizard(UiWindow* owner)
    : CvWizardDialog(owner, UiString(), nullptr, nullptr, nullptr, UiString(), UiString(), 0,
                     WIZARD_EMBEDDED, {}, 4, 4) {}

// ---- The entry.

CvWizardPropertyItem::CvWizardPropertyItem(const CvWizardPropertyRecord& record, void* owner)
    : CvPropertyItem(owner, record.treeText, record.treeIcon), record_(record) {}

CvWizardPropertyItem::~CvWizardPropertyItem() {
  // The nested wizard's page still points into the chain, so it goes first.
  if (subwizard_) {
    subwizard_->setPageRecord(kNestedPage, record_);
    delete subwizard_;
    subwizard_ = nullptr;
  }
  // The chain is deleted only when the record does not mark it as shared. buildPage() sets that
  // flag on its copy alone, so record_ still tells who owns the items.
  if (record_.kind == PAGE_KIND_ITEMS && !(record_.flags & PAGE_SHARED_ITEMS)) {
    CvWizardBaseItem* item = record_.rootItem;
    while (item) {
      CvWizardBaseItem* next = item->getNext();
      delete item;
      item = next;
    }
    record_.rootItem = nullptr;
  }
}

void CvWizardPropertyItem::buildPage(UiComposite* parent) {
  UiComposite* host = parent;
  // With a heading, the nested wizard goes into a frame below it; otherwise straight into the
  // parent.
  if (!record_.headerText.empty() || record_.headerIcon) {
    auto* column = new UiVerticalFrame(parent, LAYOUT_FILL, {}, {4, 0, 0, 0}, 0, 0);
    auto* row = new UiHorizontalFrame(column, LAYOUT_FILL_X, {}, {0, 4, 4, 0}, 4, 4);
    auto* heading = new UiLabel(row, record_.headerText, record_.headerIcon,
                                ICON_BEFORE_TEXT | JUSTIFY_LEFT, {}, UiPadding::all(2));
    heading->setFont(parent->getApp()->getStockFont(STOCK_BOLD_FONT));
    host = new UiHorizontalFrame(column, LAYOUT_FILL, {}, {}, 0, 0);
  }
  subwizard_ = new CvPropertySubwizard(host);
  subwizard_->setPadTop(0);
  CvWizardPageRecord page = record_;
  page.id = kNestedPage;
  // The nested wizard shows the items but never deletes them.
  page.flags |= PAGE_SHARED_ITEMS;
  subwizard_->addPage(page);
  // Widgets added to a parent that is already created have to be created now.
  if (parent->isCreated()) parent->create();
  // The first Next opens the only page; a later one, if the page accepts, runs past it and answers
  // kWizardPastLast.
  subwizard_->handle(this, uiSelector(SEL_COMMAND, CvWizardDialog::ID_NEXT), nullptr);
}

void CvWizardPropertyItem::dropSubwizard(bool destroy_window) {
  // Makes a repeated call harmless, as when pageHook() follows a successful applyPage().
  if (!subwizard_) return;
  subwizard_->setPageRecord(kNestedPage, record_);
  if (destroy_window) {
    if (UiWindow* owner = subwizard_->getOwner()) owner->destroy();
  }
  delete subwizard_;
  subwizard_ = nullptr;
}

bool CvWizardPropertyItem::applyPage() {
  if (!CvPropertyItem::applyPage()) return false;
  if (!subwizard_) return true;
  const int32_t answer = wizardAnswer(
      subwizard_->handle(this, uiSelector(SEL_COMMAND, CvWizardDialog::ID_NEXT), nullptr));
  // Any other answer means the page did not let go, so the nested wizard stays up with what the
  // user entered.
  if (answer != kWizardPastLast) return false;
  dropSubwizard(true);
  return true;
}

bool CvWizardPropertyItem::commitPage() {
  if (!CvPropertyItem::commitPage()) return false;
  // An entry never opened, or already applied, has no nested wizard and nothing more to commit.
  if (!subwizard_) return true;
  return wizardAnswer(subwizard_->handle(this, uiSelector(SEL_COMMAND, CvWizardDialog::ID_NEXT),
                                         nullptr)) == kWizardPastLast;
}

void CvWizardPropertyItem::pageHook() {
  // Drops the nested wizard without pressing Next, so nothing on the page is checked or applied.
  dropSubwizard(true);
  for (CvPropertyItem* child : children()) child->pageHook();
}

// ---- The sheet in a page.

CvWizardPropertyView::CvWizardPropertyView(UiComposite* parent,
                                           Processor::AutoRef<CvBrowser> browser, uint32_t options)
    : CvPropertyView(parent, std::move(browser), options) {}

void CvWizardPropertyView::buildOnce() {
  // A second build would clear the tree and forget the current entry.
  if (built_) return;
  built_ = true;
  buildTree();
}

void CvWizardPropertyView::refreshCurrent() {
  // The base version rebuilds the page, which would delete the window holding the nested wizard;
  // here the existing windows only catch up with their changes.
  for (UiWindow* child = content()->getFirst(); child; child = child->getNext()) {
    child->processPendingChanges(~0u);
  }
}

UiResult CvWizardPropertyView::onChgTree(const UiMessage& message) {
  const UiResult result = CvPropertyView::onChgTree(message);
  // Read after the base handler, so a refused change keeps the help of the entry that stays
  // current.
  if (help_target_) help_target_->helpContext = getHelpContext();
  return result;
}

CvWizardPropertyViewItem::CvWizardPropertyViewItem(uint32_t view_options)
    : CvWizardBaseSubitem(0, UiString(), UiString(), LAYOUT_FILL, nullptr),
      view_options_(view_options) {}

CvWizardPropertyViewItem::~CvWizardPropertyViewItem() {
  for (CvPropertyItem* item : property_items_) delete item;
}

void CvWizardPropertyViewItem::createControl(UiComposite* parent, UiObject*, uint32_t) {
  uint32_t options = kViewOptions;
  if (view_options_ & kViewExtraRequest) options |= kViewExtraBit;
  view_ =
      new CvWizardPropertyView(parent, Processor::MakeRef<CvBrowser>(parent->getApp()), options);
  view_->setHelpTarget(help_target_);
  for (CvPropertyItem* item : property_items_) view_->addItem(nullptr, item);
}

void CvWizardPropertyViewItem::release() {
  // Nested wizards are dropped here while the entries survive, ready for the next createControl().
  for (CvPropertyItem* item : property_items_) item->pageHook();
  view_ = nullptr;
}

void CvWizardPropertyViewItem::refresh() {
  if (!view_) return;
  view_->buildOnce();
  view_->applyEnabledStates();
  view_->recalc();
}

bool CvWizardPropertyViewItem::validate() {
  for (CvPropertyItem* item : property_items_) {
    // An entry whose box is checked takes the defaults and is not committed. Wizard entries ignore
    // setCheckState(), so they stay at kNoCheckBox and are committed.
    if (item->needsCommit() && item->getCheckState() != CvPropertyItem::kChecked &&
        !item->commitPage()) {
      return false;
    }
  }
  return true;
}

void CvWizardPropertyViewItem::setHelpTarget(CvWizardPageRecord* record) {
  // Kept as well as passed on, because the view may not exist yet; createControl() hands it over
  // later.
  help_target_ = record;
  if (view_) view_->setHelpTarget(record);
}

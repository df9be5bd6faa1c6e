/*
 * Implements the entries of a property sheet and the tree that lists them. An entry fills its page
 * through buildPage(), and applying or committing it passes down through its children and stops at
 * the first one that refuses. The page pointer set by setPage() is shared state: addProperty() and
 * updatePageState() do nothing without it.
 */
#include "gui/wizard/property_item.h"

#include <algorithm>

#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/toolkit/composite.h"
#include "gui/widgets/label.h"
#include "texts/wizard.h"

UI_DEFINE_CLASS(CvPropertyItem, UiObject);
UI_DEFINE_CLASS(CvPropertyTreeList, UiTreeList);

CvPropertyItem::CvPropertyItem(void* owner, const UiString& title, UiIcon* icon)
    : title_(title), icon_(icon), owner_(owner) {}

CvPropertyItem::~CvPropertyItem() {
  for (CvPropertyItem* child : children_) delete child;
  children_.clear();
}

void CvPropertyItem::buildPage(UiComposite* parent) {
  new UiLabel(parent, title_, icon_, ICON_BEFORE_TEXT | JUSTIFY_LEFT, {}, UiPadding::all(2));
}

bool CvPropertyItem::applyPage() {
  for (CvPropertyItem* child : children_) {
    // Only a child whose page is shown is asked. A refusal returns before its shown flag is
    // cleared, so that child is asked again next time.
    if (child->isPageShown() && !child->applyPage()) return false;
    child->setPageShown(false);
  }
  return true;
}

bool CvPropertyItem::commitPage() {
  // The bound byte is written before the children are asked, so it holds the new state even when
  // one of them then refuses.
  if (bound_check_) *bound_check_ = check_state_;
  for (CvPropertyItem* child : children_) {
    if (child->isPageShown() && !child->applyPage()) return false;
    if (child->needsCommit() && !child->commitPage()) return false;
  }
  return true;
}

void CvPropertyItem::updatePageState() {
  if (!page_) return;
  // The second call of each pair decides how the page ends up.
  if (check_state_ == kChecked) {
    page_->enable();
    page_->disable();
  } else {
    page_->disable();
    page_->enable();
  }
}

void CvPropertyItem::setCheckState(uint8_t state) {
  if (state == check_state_) return;
  check_state_ = state;
  if (page_) updatePageState();
}

namespace {

constexpr uint32_t kTableOptions = CvIconList::ICONLIST_NO_SORTING | LAYOUT_FILL;
constexpr uint32_t kTableColumnFlags = 0x1920;
constexpr int32_t kLabelColumn = 0;
constexpr int32_t kValueColumn = 1;

}  // namespace

CvSimpleList* CvPropertyItem::propertyTable(UiComposite* parent) {
  auto* table = new CvSimpleList(parent, kTableOptions, nullptr, 0);
  table->addColumn(UiString(texts::kPropertyColumn), kTableColumnFlags, kLabelColumn);
  table->addColumn(UiString(texts::kPropertyValue), kTableColumnFlags, kValueColumn);
  table->setBackColor(parent->getBackColor());
  return table;
}

void CvPropertyItem::addProperty(const UiString& label, const UiString& value) {
  // The table is made on first use. setPage() clears table_, so a rebuilt page gets a table of its
  // own.
  if (!table_ && page_) table_ = propertyTable(page_);
  if (!table_) return;
  if (CvIconItem* row = table_->appendItem(label)) row->setCellText(kValueColumn, value);
}

namespace {

class PropertyTreeEntry : public UiTreeItem {
 public:
  using UiTreeItem::UiTreeItem;
  bool acceptsEnter() const override { return false; }
};

}  // namespace

UiTreeItem* CvPropertyTreeList::createItem(const UiString& text, UiIcon* open_icon,
                                           UiIcon* closed_icon, void* data) {
  return new PropertyTreeEntry(text, open_icon, closed_icon, data);
}

int CvPropertyTreeList::getDefaultWidth() {
  // A base width of 180 gives 188 and is raised to 200; 230 gives 238 and stays; 260 gives 268 and
  // is cut to 250.
  return std::clamp(UiTreeList::getDefaultWidth() + kTextGap, kNarrowest, kWidest);
}

#include "gui/browser/simple_list.h"

#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"

UI_DEFINE_CLASS(CvSimpleList, CvIconList);

CvSimpleList::CvSimpleList(UiComposite* parent, uint32_t options, UiObject* target,
                           UiMessageId message)
    : CvIconList(parent, Processor::MakeRef<CvBrowser>(parent->getApp()), options) {
  addViewStyle(VIEW_STYLE_DETAILS);
  setViewStyle(VIEW_STYLE_DETAILS, true);
  browser().setTarget(target, message);
}

CvSimpleList::~CvSimpleList() { cursor_.reset(); }

void CvSimpleList::processPendingChanges(uint32_t bits) {
  constexpr uint32_t kRefill =
      CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE | CvBrowser::UPDATE_RESELECT;
  CvIconList::processPendingChanges(bits & ~kRefill);
  if ((bits & (CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE)) && isSingleGroup()) {
    regroupItems();
  }
}

void CvSimpleList::refreshItem(CvBrowserViewItem& node) {
  CvBrowserView::refreshItem(node);
  auto* row = dynamic_cast<CvIconItem*>(&node);
  if (row && header() && header()->columnIndex(CvColumnInfo::kCheckColumn) >= 0) {
    row->addCell(CvIconItem::kCheckKey);
  }
}

int32_t CvSimpleList::addColumn(const UiString& text, uint32_t flags, int32_t id) {
  CvColumnInfo record;
  record.text = text;
  record.flags = flags;
  record.id = id == 0 ? next_column_++ : id;
  if (header()) header()->appendColumn(record, false);
  return next_column_ - 1;
}

CvIconGroup* CvSimpleList::findOrCreateGroup(uint32_t key, const UiString& text) {
  if (auto* group = dynamic_cast<CvIconGroup*>(findGroupByKey(key))) return group;
  auto* group = dynamic_cast<CvIconGroup*>(createGroup(key, CvSimpleBrowserItem(0)));
  if (!group) return nullptr;
  group->setTitle(text);
  if (isCreated()) group->create();
  return group;
}

CvIconItem* CvSimpleList::addItem(uint32_t key, const UiString& text) {
  CvBrowserViewGroup* group = findGroupByKey(key);
  if (!group) return nullptr;
  const bool was_empty = isEmpty();
  ++item_count_;
  auto* node = dynamic_cast<CvIconItem*>(
      createItemIn(group, std::make_unique<CvSimpleBrowserItem>(item_count_)));
  if (!node) return nullptr;
  node->setCellText(CvIconItem::kLabelKey, text);
  if (isCreated()) node->create();
  if (was_empty) {
    const std::unique_ptr<CvBrowserItem> item = node->item()->clone();
    browser().setCurrentItem(item.get(), true);
    if (browser().getOptions() & CvBrowser::BROWSE_ADD) {
      browser().mark(CvBrowser::MARK_SELECTED, *item, true, false);
    }
  }
  return node;
}

CvIconItem* CvSimpleList::appendItem(const UiString& text) {
  findOrCreateGroup(kNoGroup, {});
  return addItem(kNoGroup, text);
}

CvIconItem* CvSimpleList::currentNode() const { return dynamic_cast<CvIconItem*>(current()); }

void CvSimpleList::setItemSelected(CvIconItem* row, bool on, bool notify) {
  if (row && row->item()) browser().mark(CvBrowser::MARK_SELECTED, *row->item(), on, notify);
}

void CvSimpleList::setItemChecked(CvIconItem* row, bool on, bool notify) {
  if (!row || !row->item()) return;
  const std::unique_ptr<CvBrowserItem> item = row->item()->clone();
  browser().checkItem(*item, 0, notify, on ? CvBrowser::CHECK_ON : CvBrowser::CHECK_OFF);
  row->update();
}

void CvSimpleList::setItemEnabled(CvIconItem* row, bool on, bool notify) {
  if (!row || !row->item()) return;
  const std::unique_ptr<CvBrowserItem> item = row->item()->clone();
  browser().enableItem(*item, on, notify);
  row->update();
}

bool CvSimpleList::isItemChecked(const CvIconItem* row) {
  return row && row->item() && browser().getCheckState(*row->item()) != 0;
}

bool CvSimpleList::isItemEnabled(const CvIconItem* row) {
  return row && row->item() && browser().isEnabled(*row->item());
}

void CvSimpleList::setCurrent(CvIconItem* row, bool notify) {
  const std::unique_ptr<CvBrowserItem> item = row && row->item() ? row->item()->clone() : nullptr;
  browser().setCurrentItem(item.get(), notify);
}

void CvSimpleList::activateRow(CvIconItem* row, bool notify) {
  if (!row || !row->item()) return;
  const std::unique_ptr<CvBrowserItem> item = row->item()->clone();
  browser().selectItem(*item, 0, 0, notify);
}

uint32_t CvSimpleList::browserOptions() const { return browser().getOptions(); }

void CvSimpleList::setBrowserOptions(uint32_t options) { browser().setOptions(options); }

CvIconItem* CvSimpleList::findFirst() {
  cursor_ = std::make_unique<Position>(firstItem());
  return dynamic_cast<CvIconItem*>(itemObject(*cursor_));
}

CvIconItem* CvSimpleList::findNext() {
  if (!cursor_ || cursor_->end) return nullptr;
  *cursor_ = nextItem(*cursor_);
  return dynamic_cast<CvIconItem*>(itemObject(*cursor_));
}

CvIconItem* CvSimpleList::findItemByText(const UiString& text) {
  for (CvIconItem* row = findFirst(); row; row = findNext()) {
    if (row->getCellText(CvIconItem::kLabelKey) == text) return row;
  }
  return nullptr;
}

void CvSimpleList::removeItemByText(const UiString& text) {
  CvIconItem* row = findItemByText(text);
  if (!row) return;
  const Position at = positionOfNode(row);
  CvBrowserViewItem* neighbour = itemObject(nextItem(at));
  if (!neighbour) {
    const Position before = prevItem(at);
    if (!samePoint(before, at)) neighbour = itemObject(before);
  }
  update();
  recalc();
  const std::unique_ptr<CvBrowserItem> gone = row->item()->clone();
  const std::unique_ptr<CvBrowserItem> next = neighbour ? neighbour->item()->clone() : nullptr;
  // The browser's current row moves before the row goes, so that no notice names a dead node.
  browser().setCurrentItem(next.get(), true);
  setCurrentItem(next.get());
  if (current_ == row) current_ = nullptr;
  browser().itemRemoved(*gone, false);
  cursor_.reset();
  delete row;
}

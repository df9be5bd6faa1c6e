/*
 * Keeps a full column record in each header item and lets the user switch columns on and off from
 * a popup menu. Hiding a column only sets a flag in its record, so indexes stay the same whatever
 * is shown. The popup's entries carry the column index in their message ids, and the update and
 * command handlers turn it back. Changes of visibility are told to the target as inserted or
 * deleted messages, followed by a new layout.
 */
#include "gui/browser/column_header.h"

#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"

UI_DEFINE_CLASS(CvHeaderItem, UiHeaderItem);

UI_DEFINE_CLASS(CvHeader, UiHeader, on<&CvHeader::onHandled>(SEL_RIGHTBUTTONPRESS),
                on<&CvHeader::onColumnMenu>(SEL_RIGHTBUTTONRELEASE),
                on<&CvHeader::onColumnMenu>(SEL_COMMAND, CvHeader::ID_COLUMN_MENU),
                on<&CvHeader::onEntryUpdate>(SEL_UPDATE, CvHeader::ID_COLUMN_FIRST,
                                             CvHeader::ID_COLUMN_LAST),
                on<&CvHeader::onEntryCommand>(SEL_COMMAND, CvHeader::ID_COLUMN_FIRST,
                                              CvHeader::ID_COLUMN_LAST),
                on<&CvHeader::onColumnsChanged>(SEL_COMMAND, CvHeader::ID_COLUMNS_CHANGED));

CvHeader::CvHeader(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                   const UiRectangle& bounds, const UiPadding& padding)
    : UiHeader(parent, target, message, options, bounds, padding) {}

CvHeader::~CvHeader() { popup_.reset(); }

void CvHeader::create() {
  if (popup_ && !popup_->isCreated()) popup_->create();
  UiHeader::create();
}

// The popup object is kept, so a later create() can create it again.
void CvHeader::destroy() {
  if (popup_) popup_->destroy();
  UiHeader::destroy();
}

// Checks neither the range nor the item's type: callers test the index first, and createItem()
// makes each item a CvHeaderItem.
CvColumnInfo& CvHeader::column(int index) const {
  return static_cast<CvHeaderItem*>(retrieveItem(index))->record();
}

bool CvHeader::isItemShown(int index) const {
  if (index < 0 || index >= getNumItems()) return false;
  return !(column(index).flags & CvColumnInfo::kHidden);
}

std::unique_ptr<CvHeaderItem> CvHeader::createItemFromRecord(const CvColumnInfo& record) {
  return std::make_unique<CvHeaderItem>(record);
}

// A non-null `data` is read as a CvColumnInfo, and the other arguments are then ignored, so no
// other kind of pointer may be passed. Without it the item gets a default record, whose id is -1.
std::unique_ptr<UiHeaderItem> CvHeader::createItem(const UiString& text, UiIcon* icon, int size,
                                                   void* data) {
  if (const auto* record = static_cast<const CvColumnInfo*>(data)) {
    return createItemFromRecord(*record);
  }
  CvColumnInfo plain;
  plain.text = text;
  plain.icon = icon;
  plain.width = size;
  return createItemFromRecord(plain);
}

bool CvHeader::fillColumnMenu(UiMenuPane* menu) {
  bool any = false;
  for (int index = 0; index < getNumItems(); ++index) {
    if (column(index).flags & CvColumnInfo::kNotInMenu) continue;
    // The id carries the column's index, not its record id: index 5 gets message 68.
    new UiMenuCommand(menu, column(index).text, nullptr, this, ID_COLUMN_FIRST + index, 0x4000000);
    any = true;
  }
  return any;
}

int CvHeader::columnIndex(int32_t id) const {
  for (int index = 0; index < getNumItems(); ++index) {
    if (column(index).id == id) return index;
  }
  return -1;
}

int CvHeader::columnIndexByName(const UiString& name) const {
  if (name.empty()) return -1;  // a column without a key is never looked up by one
  for (int index = 0; index < getNumItems(); ++index) {
    if (column(index).name == name) return index;
  }
  return -1;
}

// Text 50 wide, an icon of 16, padding of 2 on each side and a border of 1 give 50 + 16 + 4 + 4 +
// 2 = 76.
int CvHeader::itemContentWidth(int index) const {
  if (index < 0 || index >= getNumItems()) return 0;
  const UiString text = getItemText(index);
  int width = text.empty() || !getFont() ? 0 : getFont()->getTextWidth(text);
  if (UiIcon* icon = getItemIcon(index)) width += icon->getWidth() + 4;
  return width + getPadLeft() + getPadRight() + 2 * getBorderWidth();
}

void CvHeader::tell(UiMessageType type, int index) {
  if (getTarget()) notify(type, uiToData(index));
}

void CvHeader::showColumn(int index, bool notify_target) {
  // isItemShown() is false for a bad index too, so the range needs its own test here; hideColumn()
  // does not need one.
  if (isItemShown(index) || index < 0 || index >= getNumItems()) return;
  column(index).flags &= ~CvColumnInfo::kHidden;
  if (notify_target) tell(SEL_INSERTED, index);
  recalc();
}

void CvHeader::hideColumn(int index, bool notify_target) {
  if (!isItemShown(index)) return;
  // The flag changes before the target is told, so a target that asks the header sees the new
  // state.
  column(index).flags |= CvColumnInfo::kHidden;
  if (notify_target) tell(SEL_DELETED, index);
  recalc();
}

int CvHeader::insertColumn(int index, const CvColumnInfo& record, bool notify_target) {
  const int answer = insertItem(index, createItemFromRecord(record), notify_target);
  recalc();
  return answer;
}

UiResult CvHeader::onColumnMenu() {
  if (popup_) popup_->destroy();
  // Built anew each time, so the entries match the present columns. The header keeps the pane
  // after this returns, because the user's choice arrives later.
  popup_ = std::make_unique<UiMenuPane>(this);
  if (!fillColumnMenu(popup_.get())) {
    popup_.reset();
    return 1;
  }
  // Below the header's left edge, for when the pointer's position is not known.
  UiPoint at = translateToRoot({0, getHeight()});
  if (const auto pointer = getCursorPosition()) at = translateToRoot(pointer->point);
  popup_->create();
  popup_->processPendingChanges(~0u);
  popup_->openAt(nullptr, at.x, at.y);
  return 1;
}

UiResult CvHeader::onEntryUpdate(const UiMessage& message) {
  const int index = static_cast<int>(message.id()) - ID_COLUMN_FIRST;
  auto* entry = dynamic_cast<UiMenuCommand*>(message.sender);
  // The header may have fewer columns now than when the menu was filled.
  if (!entry || index >= getNumItems()) return 0;
  if (column(index).flags & CvColumnInfo::kAlwaysShown) {
    entry->disable();
    entry->check();
  } else if (isItemShown(index)) {
    entry->check();
  } else {
    entry->uncheck();
  }
  return 0;
}

// Toggles the column, so the same entry both shows and hides it.
UiResult CvHeader::onEntryCommand(const UiMessage& message) {
  const int index = static_cast<int>(message.id()) - ID_COLUMN_FIRST;
  if (index >= getNumItems()) return 0;
  if (isItemShown(index)) {
    column(index).flags |= CvColumnInfo::kHidden;
    tell(SEL_DELETED, index);
  } else {
    column(index).flags &= ~CvColumnInfo::kHidden;
    tell(SEL_INSERTED, index);
  }
  recalc();
  return 0;
}

UiResult CvHeader::onColumnsChanged() {
  // The index -1 stands for no single column, where the other messages name one.
  return getTarget() ? notify(SEL_CHANGED, uiToData(-1)) : 0;
}

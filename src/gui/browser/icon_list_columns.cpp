// The icon list's detail columns, sorting and grouping by them, its menus, and the view settings
// that it keeps.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/browser/choose_details_dialog.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/shell.h"
#include "gui/toolkit/window_settings.h"
#include "texts/icon_list.h"

namespace {

// Entries of the list's menus.
constexpr uint32_t kMenuEntry = 0x4000000;
constexpr uint32_t kMenuSubmenu = 0x6000000;

// saveSettings writes these keys and loadSettings reads them back, so renaming one orphans the
// values already stored under the old name.
const UiString kViewStyleKey = u"ViewStyle";
const UiString kSortColumnKey = u"SortColumnN";
const UiString kSortOrderKey = u"SortOrder";
const UiString kGroupColumnKey = u"GroupColumnN";
const UiString kShownColumnsKey = u"ColVis";
const UiString kColumnOrderKey = u"ColOrd";

// The fields of a list of names that each end in a comma; an empty field ends the list.
std::vector<UiString> splitNames(const UiString& text) {
  std::vector<UiString> names;
  const std::u16string_view all(text.text(), text.length());
  size_t start = 0;
  // The comparison admits start equal to the length, which is where a trailing comma leaves it.
  // For "NAME,DETAILS," the third pass starts at 13, finds an empty field and stops with two
  // names. "A,,B," gives only A.
  while (start <= all.size()) {
    const size_t comma = all.find(u',', start);
    const std::u16string_view field =
        all.substr(start, comma == std::u16string_view::npos ? all.size() - start : comma - start);
    if (field.empty()) break;
    names.emplace_back(field);
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return names;
}

// Null for a node that is not an icon group, so callers test the result before using it.
CvIconGroup* asGroup(CvTerminal* node) { return dynamic_cast<CvIconGroup*>(node); }

}  // namespace

// ---- Columns.

void CvIconList::addDefaultColumns() {
  if (!(getOptions() & ICONLIST_DEFAULT_COLUMNS)) return;
  addColumn(CvColumnInfo::kLabelColumn);
  addColumn(CvColumnInfo::kDetailsColumn);
}

// The id is all that is set beforehand; describeColumn supplies the rest, and a false from it
// keeps the column out of the header.
void CvIconList::addColumn(int32_t column) {
  CvColumnInfo record;
  record.id = column;
  if (describeColumn(record)) appendColumn(record);
}

void CvIconList::appendColumn(const CvColumnInfo& record) {
  if (!header_) return;
  header_->appendColumn(record, false);
  header_->recalc();
}

// Flags are or-ed in, so those that the caller set beforehand survive. An id without a case here
// still returns true and keeps the record as the caller filled it, apart from the cleared icon.
bool CvIconList::describeColumn(CvColumnInfo& record) {
  record.icon = nullptr;
  switch (record.id) {
    case CvColumnInfo::kLabelColumn:
      record.name = u"NAME";
      record.text = UiString(texts::kNameColumn);
      // COLUMN_LABEL, COLUMN_FIXED, COLUMN_SORTABLE and COLUMN_STRETCH.
      record.flags |= 0x10920;
      break;
    case CvColumnInfo::kDetailsColumn:
      record.name = u"DETAILS";
      record.text = UiString(texts::kDetailsColumn);
      // COLUMN_FIXED and COLUMN_STRETCH. Without COLUMN_SORTABLE, header clicks and the sort menu
      // pass this column by.
      record.flags |= 0x820;
      break;
    case CvColumnInfo::kCheckColumn:
      record.name = u"CHECK";
      record.text = UiString();
      // A creator keeps the check column visible by setting the group-hidden flag.
      record.flags |= (record.flags & COLUMN_GROUP_HIDDEN) ? 0x3924 : 0x3d24;
      break;
    default:
      break;
  }
  return true;
}

// The message carries a header position, not a column id. A position outside the header or a
// column that is not sortable is ignored, yet the message still counts as handled.
UiResult CvIconList::onHeaderClicked(const UiMessage& message) {
  const int index = message.integer();
  if (header_ && index >= 0 && index < header_->getNumItems()) {
    CvColumnInfo& record = header_->column(index);
    if (record.flags & COLUMN_SORTABLE) sortByColumn(record);
  }
  return 1;
}

UiResult CvIconList::onHeaderResized(const UiMessage&) {
  for (CvBrowserViewGroup* group : groups()) group->recalc();
  return 1;
}

UiResult CvIconList::onColumnShown(const UiMessage& message) {
  const int index = message.integer();
  if (!header_ || index < 0 || index >= header_->getNumItems()) return 1;
  // Cells are addressed by column id, because positions change when columns are reordered.
  const int32_t column = header_->column(index).id;
  for (CvBrowserViewGroup* group : groups()) {
    if (CvIconGroup* icons = asGroup(group)) {
      if (message.type() == SEL_INSERTED) {
        icons->addCellAll(column);
      } else {
        icons->updateCellAll(column);
      }
    }
  }
  // Runs after the cells are brought up to date, since it measures columns that have no content
  // width yet.
  autoSizeColumns();
  return 1;
}

// Recomputes every arrow from the list's sort state, so a column that stops being the sort column
// loses its arrow here. A direction of 0 shows none even on the sort column.
UiResult CvIconList::onHeaderUpdate(const UiMessage&) {
  if (!header_) return 1;
  for (int index = 0; index < header_->getNumItems(); ++index) {
    UiSortArrow arrow = UiSortArrow::kNone;
    if (header_->column(index).id == sortColumn()) {
      if (sortDirection() == 1) arrow = UiSortArrow::kUp;
      if (sortDirection() == -1) arrow = UiSortArrow::kDown;
    }
    header_->setArrowDir(index, arrow);
  }
  return 1;
}

// ---- Sorting and grouping.

void CvIconList::sortByColumn(CvColumnInfo& record) {
  // Each column remembers its own direction. Sorting again by the current column flips it: a
  // record at 0 in a list sorted by 1 first takes 1, then becomes -1. Changing to another column
  // reuses its remembered direction, or starts at 1.
  if (record.id == sortColumn()) {
    if (record.sortDirection == 0) record.sortDirection = sortDirection();
    record.sortDirection = record.sortDirection == 1 ? -1 : 1;
  } else if (record.sortDirection == 0) {
    record.sortDirection = 1;
  }
  // Goes through the virtual hook so that a derived list can intercept the change; the nodes are
  // sorted only afterwards, by the new state.
  changeSort(record.id, record.sortDirection);
  sortNodes();
  update();
}

// The check column stands for no grouping here, which is why it is neither hidden nor shown again
// on account of grouping.
void CvIconList::setGroupBy(int32_t column) {
  if (column == groupColumn() || !header_) return;
  const int old_index = header_->columnIndex(groupColumn());
  // The column grouped by until now comes back only if grouping was what hid it. This must run
  // before changeGroupColumn, while groupColumn() still names the old column.
  if (groupColumn() != CvColumnInfo::kCheckColumn && old_index >= 0 &&
      (header_->column(old_index).flags & COLUMN_GROUP_HIDDEN)) {
    header_->column(old_index).flags &= ~COLUMN_GROUP_HIDDEN;
    header_->showColumn(old_index, true);
  }
  const int index = header_->columnIndex(column);
  if (index >= 0 && column != CvColumnInfo::kCheckColumn) {
    CvColumnInfo& record = header_->column(index);
    // A column that is already hidden must not carry the group-hidden flag, or leaving the
    // grouping would show a column that was hidden for another reason.
    if (record.flags & COLUMN_HIDDEN) {
      record.flags &= ~COLUMN_GROUP_HIDDEN;
    } else {
      record.flags |= COLUMN_GROUP_HIDDEN;
      header_->hideColumn(index, true);
    }
  }
  changeGroupColumn(column);
  // All bits are set, so the list is filled again and the items are put into groups by the new
  // column.
  processPendingChanges(~0u);
}

// The column id is the offset from ID_GROUP_FIRST: 1080 means column 2. Choosing the column that
// is already grouped by turns grouping off.
UiResult CvIconList::onGroupCommand(const UiMessage& message) {
  const int32_t column = static_cast<int32_t>(message.id() - ID_GROUP_FIRST);
  if (column == groupColumn()) {
    setGroupBy(CvColumnInfo::kCheckColumn);
  } else if (header_) {
    const int index = header_->columnIndex(column);
    if (index >= 0 && (header_->column(index).flags & COLUMN_GROUPABLE)) setGroupBy(column);
  }
  return 1;
}

UiResult CvIconList::onGroupUpdate(const UiMessage& message) {
  const int32_t column = static_cast<int32_t>(message.id() - ID_GROUP_FIRST);
  // A check mark rather than a radio mark, because choosing the marked entry again clears it.
  command(message.sender, column == groupColumn() ? ID_CHECK : ID_UNCHECK);
  return 0;
}

UiResult CvIconList::onSortCommand(const UiMessage& message) {
  const int32_t column = static_cast<int32_t>(message.id() - ID_SORT_FIRST);
  // Looked up afresh, since the header may no longer have the column that the menu entry was made
  // for.
  const int index = header_ ? header_->columnIndex(column) : -1;
  if (index >= 0 && (header_->column(index).flags & COLUMN_SORTABLE)) {
    sortByColumn(header_->column(index));
  }
  return 1;
}

UiResult CvIconList::onSortUpdate(const UiMessage& message) {
  const int32_t column = static_cast<int32_t>(message.id() - ID_SORT_FIRST);
  command(message.sender, column == sortColumn() ? ID_CHECKRADIO : ID_UNCHECKRADIO);
  return 0;
}

UiResult CvIconList::onStyleCommand(const UiMessage& message) {
  // ID_STYLE_FIRST belongs to style 1, so the base is one less: command 72 minus 70 is 2,
  // VIEW_STYLE_DETAILS.
  setViewStyle(static_cast<int>(message.id() - (ID_STYLE_FIRST - 1)), true);
  return 0;
}

UiResult CvIconList::onStyleUpdate(const UiMessage& message) {
  const int style = static_cast<int>(message.id() - (ID_STYLE_FIRST - 1));
  command(message.sender, style == view_style_ ? ID_CHECKRADIO : ID_UNCHECKRADIO);
  return 0;
}

// In single-group mode a key is no property of the item: it is found by comparing the item with
// the groups that exist now. An item without a node cannot be compared and gets the base view's
// key.
uint32_t CvIconList::groupKey(const CvBrowserItem& item) {
  if (!isSingleGroup()) return CvBrowserView::groupKey(item);
  auto* node = dynamic_cast<CvIconItem*>(nodeOfItem(&item));
  if (!node) return CvBrowserView::groupKey(item);
  const std::vector<CvBrowserViewGroup*> all = groups();
  for (CvBrowserViewGroup* group : all) {
    // The group of no key has to be skipped: its first item would compare equal to itself and
    // never leave. An empty group has no first child to compare with.
    if (group->key() == kNoGroup || group->children().empty()) continue;
    auto* first = dynamic_cast<CvBrowserViewItem*>(group->children().front());
    // The first child can speak for its group because members are gathered by comparing equal in
    // the group column.
    if (first && compareItems(*first, *node, groupColumn()) == 0) return group->key();
  }
  // No group matches, so the count of groups becomes the new key. With the group of no key and two
  // keyed groups it is 3, and regroupItems then creates that group.
  return static_cast<uint32_t>(all.size());
}

void CvIconList::regroupItems() {
  CvBrowserViewGroup* pool = findGroupByKey(kNoGroup);
  if (!pool) return;
  // A copy, because reparent takes nodes out of the pool while the loop runs.
  const std::vector<CvTerminal*> members = pool->children();
  for (CvTerminal* member : members) {
    auto* node = dynamic_cast<CvIconItem*>(member);
    if (!node || !node->item()) continue;
    const uint32_t key = groupKey(*node->item());
    if (key == kNoGroup) continue;
    CvBrowserViewGroup* group = findGroupByKey(key);
    if (!group) {
      group = createGroup(key, *node->item());
      if (CvIconGroup* icons = asGroup(group)) {
        // The item that caused the group to be created lends it its title and icon, from its cell
        // in the group column.
        icons->setTitle(node->getCellText(groupColumn()));
        icons->setIcon(node->cellIcon(groupColumn()));
      }
      // A group added to a list that is already created must be created too, before the node moves
      // in.
      if (group && isCreated()) group->create();
    }
    if (group) node->reparent(group);
  }
  // The emptied pool goes, unless it is the current node, which current_ would otherwise leave
  // dangling.
  if (pool->children().empty() && current_ != pool) delete pool;
  if (isSorted()) sortNodes();
  invalidate(true);
  update();
}

// ---- Filling.

void CvIconList::processPendingChanges(uint32_t bits) {
  const bool repopulate = bits & (CvBrowser::UPDATE_CHILDREN | CvBrowser::UPDATE_ENABLE);
  // The check column has to be in place before the base view fills the list below.
  if (repopulate && header_ && (browser().getOptions() & CvBrowser::BROWSE_CHOOSE_CHECKED)) {
    if (header_->columnIndex(CvColumnInfo::kCheckColumn) < 0) {
      CvColumnInfo record;
      record.id = CvColumnInfo::kCheckColumn;
      record.flags = COLUMN_SORTABLE;
      // describeColumn gives this record 0x3d24, which includes COLUMN_HIDDEN, so the showColumn
      // call that follows is what makes the new column visible.
      if (describeColumn(record)) header_->insertColumn(0, record, true);
    }
    const int index = header_->columnIndex(CvColumnInfo::kCheckColumn);
    if (index >= 0) header_->showColumn(index, true);
  }
  CvBrowserView::processPendingChanges(bits);
  if (!repopulate) return;
  refitColumns();
  // The walk put every item in the group of no key: now each goes to the group of its key.
  if (isSingleGroup()) regroupItems();
  // The refill may have removed the item under edit; its edit is then ended without being
  // accepted.
  if (isEditing() && !nodeOfItem(edited_item_.get())) endEdit(false);
  // Comes last, as a group's check state depends on which items ended up in it.
  if (getOptions() & ICONLIST_GROUP_CHECKS) {
    for (CvBrowserViewGroup* group : groups()) {
      if (CvIconGroup* icons = asGroup(group)) updateGroupCheck(*icons);
    }
  }
}

// ---- Menus.

bool CvIconList::fillSortMenu(UiMenuPane* menu) {
  if (!header_) return false;
  bool any = false;
  for (int index = 0; index < header_->getNumItems(); ++index) {
    const CvColumnInfo& record = header_->column(index);
    if (!(record.flags & COLUMN_SORTABLE) || (record.flags & COLUMN_NOT_IN_SORT_MENU)) continue;
    // The command id encodes the column, so ids must stay within 0 to 1000: column 1001 would
    // yield 1078, which is ID_GROUP_FIRST.
    new UiMenuCommand(menu, record.text, nullptr, this, ID_SORT_FIRST + record.id, kMenuEntry);
    any = true;
  }
  return any;
}

// A column needs both the sortable and the groupable flag to be listed. False tells fillPopupMenu
// to drop the empty pane.
bool CvIconList::fillGroupMenu(UiMenuPane* menu) {
  if (!header_) return false;
  bool any = false;
  for (int index = 0; index < header_->getNumItems(); ++index) {
    const CvColumnInfo& record = header_->column(index);
    if (!(record.flags & COLUMN_SORTABLE) || !(record.flags & COLUMN_GROUPABLE)) continue;
    new UiMenuCommand(menu, record.text, nullptr, this, ID_GROUP_FIRST + record.id, kMenuEntry);
    any = true;
  }
  return any;
}

void CvIconList::appendViewEntries(UiMenuPane* menu) {
  for (int style : offered_styles_) {
    // A label from the style's own record wins; the built-in texts serve only when it is empty.
    UiString label = styleLabel(style);
    if (label.empty()) {
      switch (style) {
        case VIEW_STYLE_LIST:
          label = UiString(texts::kStyleList);
          break;
        case VIEW_STYLE_DETAILS:
          label = UiString(texts::kStyleDetails);
          break;
        case VIEW_STYLE_ICONS:
          label = UiString(texts::kStyleIcons);
          break;
        default:
          label = UiString(texts::kStyleTiles);
          break;
      }
    }
    new UiMenuCommand(menu, label, nullptr, this, ID_STYLE_FIRST - 1 + style, kMenuEntry);
  }
}

// Over an item the browser supplies the menu. Over the background the list builds its own, and bit
// 0x2 of kind decides whether the view styles go into a submenu or straight into the menu.
bool CvIconList::fillPopupMenu(UiMenuPane* menu, const CvBrowserItem* item, int kind) {
  if (item) return browser().fillContextMenu(menu, item) != 0;
  const bool several = offered_styles_.size() > 1;
  UiMenuPane* view = menu;
  if (several) {
    if (kind & 0x2) view = new UiMenuPane(this);
    appendViewEntries(view);
  }
  auto* sort = new UiMenuPane(this);
  fillSortMenu(sort);
  UiMenuPane* group = nullptr;
  if (list_flags_ & LIST_GROUPING_ALLOWED) {
    group = new UiMenuPane(this);
    if (!fillGroupMenu(group)) {
      delete group;
      group = nullptr;
    }
  }
  if (several) {
    if (kind & 0x2)
      new UiMenuCascade(menu, UiString(texts::kViewMenu), nullptr, view, kMenuSubmenu);
    new UiMenuSeparator(menu);
  }
  if (group) new UiMenuCascade(menu, UiString(texts::kGroupBy), nullptr, group, kMenuSubmenu);
  // The pane is made before it is known whether any column can be sorted by, so an empty one is
  // deleted instead of being attached.
  if (sort->numChildren() > 0) {
    new UiMenuCascade(menu, UiString(texts::kArrangeBy), nullptr, sort, kMenuSubmenu);
  } else {
    delete sort;
  }
  if (header_ && std::ranges::find(offered_styles_, VIEW_STYLE_DETAILS) != offered_styles_.end()) {
    bool offerable = false;
    for (int index = 0; index < header_->getNumItems() && !offerable; ++index) {
      const uint32_t flags = header_->column(index).flags;
      // One column that the user could act on is enough. A column that is both hidden and fixed
      // does not count, but a fixed one that is shown does, such as the label column with 0x10920.
      offerable = !(flags & COLUMN_NOT_OFFERED) &&
                  (flags & (COLUMN_HIDDEN | COLUMN_FIXED)) != (COLUMN_HIDDEN | COLUMN_FIXED);
    }
    if (offerable) {
      new UiMenuCommand(menu, UiString(texts::kChooseColumnsCommand), nullptr, this,
                        ID_CHOOSE_COLUMNS, kMenuEntry);
    }
  }
  new UiMenuCommand(menu, UiString(texts::kRefreshCommand), nullptr, this, ID_REFRESH, kMenuEntry);
  return true;
}

UiResult CvIconList::onSortPopup(const UiMessage& message) {
  if (popup_) popup_->destroy();
  // Held in a member because the pane must outlive this handler while it is open; the next request
  // replaces it.
  popup_ = std::make_unique<UiMenuPane>(this);
  if (!fillSortMenu(popup_.get())) return 0;
  UiPoint at{0, 0};
  if (auto* sender = dynamic_cast<UiWindow*>(message.sender)) {
    // The point below the sender's lower left corner, so the menu drops down from it. A sender
    // that is not a window leaves the root origin.
    at = sender->translateToRoot({0, sender->getHeight()});
  }
  popup_->create();
  popup_->openAt(nullptr, at.x, at.y);
  return 1;
}

UiResult CvIconList::onChooseColumns(const UiMessage&) {
  if (!header_) return 0;
  // The cast gives both branches of the conditional the same type.
  UiWindow* owner = getShell() ? static_cast<UiWindow*>(getShell()) : this;
  CvChooseDetailsDialog dialog(owner, header_);
  dialog.execute(PLACEMENT_OWNER);
  return 0;
}

UiResult CvIconList::onRefresh(const UiMessage&) {
  // Asks the browser rather than this view alone, so the refresh takes the browser's normal update
  // path.
  browser().requestUpdate(CvBrowser::UPDATE_ALL);
  return 1;
}

UiResult CvIconList::onDisplayChanged(const UiMessage& message) {
  reloadImages();
  return UiWindow::onDisplayChanged(message);
}

// The watermark was blended with the old background.
UiResult CvIconList::onStockChanged(const UiMessage& message) {
  reloadImages();
  return UiWindow::onStockChanged(message);
}

// ---- Settings.

void CvIconList::saveSettings() {
  UiWindowSettings settings(*this);
  if (!settings.valid()) return;
  settings.writeString(kViewStyleKey, viewStyleName(view_style_));
  if (!header_ || header_->getNumItems() == 0) return;
  if (const int index = header_->columnIndex(sortColumn()); index >= 0) {
    settings.writeString(kSortColumnKey, header_->column(index).name);
    settings.writeInt(kSortOrderKey, sortDirection());
  }
  // The group column is written only while the list groups by a column's values.
  if (isSingleGroup()) {
    if (const int index = header_->columnIndex(groupColumn()); index >= 0) {
      settings.writeString(kGroupColumnKey, header_->column(index).name);
    }
  }
  UiString shown, order;
  for (int index = 0; index < header_->getNumItems(); ++index) {
    const UiString& name = header_->column(index).name;
    if (name.empty()) continue;  // a column without a key keeps no settings
    order += name + u",";
    // The shown names form a subset of the order list. If no named column is shown the string is
    // empty, and loadSettings then leaves visibility as it is.
    if (header_->isItemShown(index)) shown += name + u",";
  }
  settings.writeString(kShownColumnsKey, shown);
  settings.writeString(kColumnOrderKey, order);
}

// False only when the settings cannot be used at all; a missing entry still gives true. The order
// is restored before visibility, and the sort and group columns last.
bool CvIconList::loadSettings() {
  UiWindowSettings settings(*this);
  if (!settings.valid()) return false;
  // The current style is the fallback, so a missing entry keeps it.
  setViewStyleByName(settings.readString(kViewStyleKey, viewStyleName(view_style_)));
  if (header_ && header_->getNumItems() > 0) {
    const UiString order = settings.readString(kColumnOrderKey);
    if (!order.empty()) {
      int place = 0;
      const std::vector<UiString> names = splitNames(order);
      for (size_t i = 0; i < names.size() && static_cast<int>(i) < header_->getNumItems(); ++i) {
        const int index = header_->columnIndexByName(names[i]);
        // A stored name that the header no longer has uses up no place. With NAME and DETAILS in
        // the header and "DETAILS,NAME," stored, DETAILS is swapped into place 0 and NAME is then
        // already at place 1.
        if (index < 0) continue;
        if (index != place) header_->swapItems(index, place, false);
        ++place;
      }
    }
    const UiString shown = settings.readString(kShownColumnsKey);
    if (!shown.empty()) {
      for (int index = 0; index < header_->getNumItems(); ++index) {
        // Hide every named column first, then unhide the listed ones. Columns without a name were
        // never saved, so they keep their state.
        if (!header_->column(index).name.empty()) header_->column(index).flags |= COLUMN_HIDDEN;
      }
      for (const UiString& name : splitNames(shown)) {
        const int index = header_->columnIndexByName(name);
        if (index >= 0) header_->column(index).flags &= ~COLUMN_HIDDEN;
      }
      // The flags were changed directly in the records, so both the header and the list have to be
      // told to lay out again.
      header_->recalc();
      recalc();
    }
  }
  if (header_) {
    const int index = header_->columnIndexByName(settings.readString(kSortColumnKey));
    if (index >= 0) {
      CvColumnInfo& record = header_->column(index);
      record.sortDirection = settings.readInt(kSortOrderKey, sortDirection());
      // Not sortByColumn, which would flip the restored direction. Storing it in the record as
      // well lets the next click flip from it: a saved -1 becomes 1.
      setSort(record.id, record.sortDirection);
    }
    if (list_flags_ & LIST_GROUPING_ALLOWED) {
      const int group = header_->columnIndexByName(settings.readString(kGroupColumnKey));
      // Sets the column directly; setGroupBy would also hide it and fill the list again at once.
      if (group >= 0) setGroupColumn(header_->column(group).id);
    }
  }
  return true;
}

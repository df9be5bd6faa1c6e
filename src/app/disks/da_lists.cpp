/*
 * Supplies the rows, group headers, columns and sort rules for the region list, the partition
 * table and the table of disks. Regions are keyed by their disk's handle, rows copy the object's
 * texts into cells by column number, and comparisons go back to the object itself through
 * `faceOf`. Column numbers are the shared language: `describeColumn`, `cellText`, `compareItems`
 * and `updateTexts` must agree on them. While `daEngineElsewhere` holds, pending changes are kept
 * for later and the list's keys and clicks are swallowed before the base class sees them.
 */
#include "app/disks/da_lists.h"

#include <algorithm>

#include "app/disks/engine_turn.h"
#include "gui/base/event.h"
#include "gui/browser/column_header.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "operations/model/object_texts.h"
#include "operations/model/regions.h"
#include "texts/disk_views.h"

UI_DEFINE_CLASS(CvDaListViewItem, CvIconItem);
UI_DEFINE_CLASS(CvDaDiskGroup, CvIconGroup);
// The three handlers stand in front of the base list's own, which they call only when the engine
// is free.
UI_DEFINE_CLASS(CvDaListView, CvIconList, on<&CvDaListView::onListKeyPress>(SEL_KEYPRESS, 0),
                on<&CvDaListView::onListPointerPress>(SEL_LEFTBUTTONPRESS, 0),
                on<&CvDaListView::onListPointerRelease>(SEL_RIGHTBUTTONRELEASE, 0));
UI_DEFINE_CLASS(CvDaPartitionListItem, CvDaListViewItem);
UI_DEFINE_CLASS(CvDaPartitionList, CvDaListView);
UI_DEFINE_CLASS(CvDaDiskListItem, CvDaListViewItem);
UI_DEFINE_CLASS(CvDaDiskList, CvDaListView);

using DaProcessor::Column;
using Processor::AutoRef;
using Processor::Query;

namespace {

// What no letter and no number count as when rows are sorted: after all that have one.
constexpr uint32_t kNone = 2147483647;

// A null item or one of another kind gives null, because `dynamic_cast` hands null through, so
// callers need to test only the result.
template <class Face>
AutoRef<Face> faceOf(const CvBrowserItem* item) {
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(item);
  return da ? Query<Face>(da->object()) : nullptr;
}

// On false `out` is left as it was, and the callers then leave the cell alone.
bool textOf(const CvBrowserItem& item, int kind, UiString& out) {
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(&item);
  Processor::String text;
  if (!da || !da->text(kind, text)) return false;
  out = UiString(text);
  return true;
}

// Gives -1, 0 or 1 without subtracting: the difference of two 64-bit sector counts need not fit an
// int, and an unsigned one wraps. For 3 and 5 it is 0 - 1 = -1.
template <class Value>
int compare(Value a, Value b) {
  return (a > b) - (a < b);
}

// 'C' counts as 67 and no letter as 2147483647, so rows without a letter end up behind 'Z'. The
// cast keeps a char above 127 from turning negative first and then into a huge key.
uint32_t letterKey(char letter) { return letter ? static_cast<uint8_t>(letter) : kNone; }

// One row of the partition table's column list. A record does not hold its number: its position in
// the array is the column number, so the array must keep the order of the `Column` enum.
struct ColumnRecord {
  TextId title;
  const char16_t* key;
  uint32_t flags;
  int text;  // the object's text of the cells
};

// Flags of a name column, shared by all three lists.
constexpr uint32_t kFixedName =
    CvDaListView::kColumnFixed | CvDaListView::kColumnArrangeBy | CvDaListView::kColumnOwn;

// The partition table, by column number.
const ColumnRecord kPartitionColumns[CvDaPartitionList::COLUMN_COUNT] = {
    {texts::kColumnPartition, u"NAME", kFixedName, -1},
    {texts::kColumnPath, u"PATH", 0x520, DaProcessor::kColumnPath},
    {texts::kColumnFlags, u"FLAGS", 0x121, DaProcessor::kColumnAttributes},
    {texts::kColumnLetter, u"LETTER", 0x520, DaProcessor::kColumnLetter},
    {texts::kColumnLabel, u"LABEL", 0x520, DaProcessor::kColumnLabel},
    {texts::kColumnCapacity, u"CAPACITY", 0x122, DaProcessor::kColumnSize},
    {texts::kColumnFree, u"FREE", 0x122, DaProcessor::kColumnFree},
    {texts::kColumnFreePercent, u"FREEPERCENT", 0x2522, DaProcessor::kColumnFreePercent},
    {texts::kColumnUsed, u"USED", 0x522, DaProcessor::kColumnUsed},
    {texts::kColumnUsedPercent, u"USEDPERCENT", 0x2522, DaProcessor::kColumnUsedPercent},
    {texts::kColumnType, u"TYPE", 0x120, DaProcessor::kColumnType},
    {texts::kColumnTypeNumber, u"TYPENUMBER", 0x2520, DaProcessor::kColumnTypeByte},
    {texts::kColumnNumber, u"NUMBER", 0x520, DaProcessor::kColumnNumber},
    {texts::kColumnBegin, u"BEGIN", 0x520, DaProcessor::kColumnFirstSector},
    {texts::kColumnEnd, u"END", 0x520, DaProcessor::kColumnLastSector},
    {texts::kColumnLetter95, u"LETTER95", 0x520, DaProcessor::kColumnMethod2LetterChange},
    {texts::kColumnLetter9x, u"LETTER9X", 0x520, DaProcessor::kColumnMethod3LetterChange},
    {texts::kColumnNumberXp, u"NUMBERXP", 0x520, DaProcessor::kColumnFirmwareNameChange},
    {texts::kColumnNumberLinux, u"NUMBERLINUX", 0x520, DaProcessor::kColumnLinuxNameChange},
};

// The order in which a row asks for its cells.
constexpr int32_t kCellOrder[] = {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 15, 16, 17, 18, 1};

// Overwrites the flags whole. A caller that wants to keep a bit of the old ones has to put it into
// the `flags` it passes, as the label columns do with `COLUMN_LABEL`.
void fill(CvColumnInfo& record, TextId title, const char16_t* key, uint32_t flags) {
  record.text = UiString(title);
  record.name = key;
  record.flags = flags;
}

}  // namespace

// ---- The list of regions.

CvDaListView::CvDaListView(UiComposite* parent, AutoRef<CvDaBrowser> browser, uint32_t options)
    : CvDaListView(parent, std::move(browser), options, true) {}

CvDaListView::CvDaListView(UiComposite* parent, AutoRef<CvDaBrowser> browser, uint32_t options,
                           bool add_columns)
    : CvIconList(parent, std::move(browser), options) {
  // Subclasses pass false and add their columns in their own constructors, since a virtual call
  // made here would not reach their overrides yet.
  if (add_columns) CvDaListView::addColumns();
}

int CvDaListViewItem::naturalCellWidth(int32_t key) {
  const int cell = CvIconItem::naturalCellWidth(key);
  CvIconList* owner = list();
  CvHeader* header = owner ? owner->header() : nullptr;
  const int index = header ? header->columnIndex(key) : -1;
  // The index is tested first because the header is asked for its text only with a valid one. A
  // cell of 40 pixels under a header of 52 with a gap of 12 asks for 64.
  if (index < 0 || header->getItemText(index).empty() || !header->getFont()) return cell;
  return std::max(cell, header->itemContentWidth(index) + CvDaListView::headerGap(*header));
}

// Measured in the header's own font, so the gap grows with the text; without a font it is 0.
int CvDaListView::headerGap(const CvHeader& header) {
  static constexpr char16_t kGap[] = u"xx";
  return header.getFont() ? header.getFont()->getTextWidth(kGap, 2) : 0;
}

// ---- The disk's header.

UiIcon* CvDaDiskGroup::stateIcon() const {
  // Without a list or a disk there is no icon, and `stateRect` then comes out empty, which also
  // stops the painting.
  CvIconList* owner = list();
  if (!owner || !groupItem()) return nullptr;
  CvBrowser& model = owner->browser();
  // The layers of a row's icon, of which a header shows the first there is.
  for (int layer = 0; layer < model.getItemImage(*groupItem()); ++layer) {
    if (UiIcon* icon = model.getItemValue(*groupItem(), layer, 0)) return icon;
  }
  return nullptr;
}

UiRectangle CvDaDiskGroup::stateRect() const {
  const UiIcon* icon = stateIcon();
  if (!icon || title().empty()) return {};
  const UiRectangle& title_at = titleRect();
  // The icons are strips of square pictures, of which the first is the usual one.
  const int side = std::min(icon->getWidth(), icon->getHeight());
  // Six pixels after the title and centred on its height. With a title ending at 200, at y 10 and
  // 20 high, a strip of 64 by 16 gives side 16 and the square at 206, 12.
  return {title_at.right() + 6, title_at.y + (title_at.h - side) / 2, side, side};
}

void CvDaDiskGroup::paintSelf(UiDC& dc, const UiRectangle& rect) {
  CvIconGroup::paintSelf(dc, rect);
  const UiRectangle at = stateRect();
  // A rectangle that is not empty proves that `stateIcon` found an icon, and so that the list and
  // the group's item exist. The lines below use all three without testing them again.
  if (at.empty() || (at * rect).empty()) return;
  CvIconList* owner = list();
  dc.setBackground(owner->styleColor(0));
  UiIcon* icon = stateIcon();
  // The icon is created at its first painting, as it must exist before it is drawn.
  if (!icon->isCreated()) icon->create();
  // Drawing the icon would paint the whole strip; the clip cuts it down to its first square.
  // Intersecting with the clip in force keeps the painting within what is being repainted.
  const UiClipScope scope(dc, dc.getClipRegion() * UiRegion(at));
  if (owner->isEnabledItem(*groupItem())) {
    dc.drawIcon(icon, at.x, at.y);
  } else {
    dc.drawIconSunken(icon, at.x, at.y);
  }
}

// ---- The list of regions.

uint32_t CvDaListView::groupKey(const CvBrowserItem& item) {
  // A disk stands outside the groups. This test comes first, so an object that answered to both
  // faces would count as a disk.
  if (faceOf<DaProcessor::Disk>(&item)) return kNoGroup;
  if (const auto region = faceOf<DaProcessor::DiskSpace>(&item)) return region->GetDiskHandle();
  return kNoGroup;
}

CvBrowserViewGroup* CvDaListView::createGroup(uint32_t key, const CvBrowserItem& item) {
  const auto* region = dynamic_cast<const CvDaBrowserItem*>(&item);
  const CvBrowserItem* disk = region && key != kNoGroup ? region->getParentItem() : nullptr;
  // A disk's own header needs the check box option, a real key and a parent that is a disk; in
  // every other case the base class makes the usual group.
  if (!(getOptions() & ICONLIST_GROUP_CHECKS) || !disk || !CvDaBrowser::isDisk(*disk)) {
    return CvIconList::createGroup(key, item);
  }
  // The header gets its own clone of the disk, since `disk` only points at the region's parent.
  return new CvDaDiskGroup(this, key, disk->clone());
}

// True means that a group was made here. Without the option, the item or a disk behind it, nothing
// is made and the answer is false.
bool CvDaListView::populateEmpty(const CvBrowserItem* item) {
  if (!(getOptions() & DALIST_EMPTY_GROUPS) || !item) return false;
  const auto disk = faceOf<DaProcessor::Disk>(item);
  if (!disk) return false;
  // Keyed by the disk's handle, in the same way as `groupKey` keys regions by the handle of their
  // disk. The group is a `CvDaDiskGroup` whether or not groups have check boxes.
  auto* group = new CvDaDiskGroup(this, disk->GetHandle(), item->clone());
  group->setTitle(daBrowser().getText(*item));
  group->setDescription(
      UiString(disk->IsNotSupported() ? texts::kUnsupportedStructure : texts::kDiskEmpty));
  // Comes after the title and the description, so that the refresh finds both set.
  refreshGroup(*group);
  return true;
}

CvBrowserViewItem* CvDaListView::createItem(CvBrowserViewGroup* group,
                                            std::unique_ptr<CvBrowserItem> item) {
  return new CvDaListViewItem(group, std::move(item));
}

void CvDaListView::refreshItem(CvBrowserViewItem& node) {
  CvIconList::refreshItem(node);
  // `updateTexts` is virtual, so this one call fills the cells of partition rows and disk rows
  // alike; a plain region row has nothing to fill.
  if (auto* row = dynamic_cast<CvDaListViewItem*>(&node)) row->updateTexts();
}

const CvBrowserItem* CvDaListView::folderItem() {
  return root_ ? root_.get() : browser().getRoot();
}

void CvDaListView::processPendingChanges(uint32_t bits) {
  if (daEngineElsewhere(getApp())) {
    // The bits are added to those already waiting, not put in their place, so a change reported
    // earlier is not lost when several arrive during one wait.
    pending_changes_ |= bits;
    return;
  }
  CvIconList::processPendingChanges(bits);
}

UiResult CvDaListView::onListKeyPress(const UiMessage& message) {
  if (!daEngineElsewhere(getApp())) return onKeyPress(message);
  // Moving between controls and closing go on; the list's own keys wait.
  const uint32_t key = message.event().mainKey();
  // 0 lets the key travel on, 1 ends it here.
  return key == GrKey::kTab || key == GrKey::kEscape ? 0 : 1;
}

UiResult CvDaListView::onListPointerPress(const UiMessage& message) {
  return daEngineElsewhere(getApp()) ? 1 : onLeftPress(message);
}

UiResult CvDaListView::onListPointerRelease(const UiMessage& message) {
  return daEngineElsewhere(getApp()) ? 1 : onRightRelease(message);
}

void CvDaListView::setRootItem(const CvBrowserItem* item) {
  // The list keeps a clone, so it does not depend on how long the caller's item lives. It is
  // stored before the change is announced, because `folderItem` reads `root_`.
  root_ = cvClone(item);
  addPendingChanges(CvBrowser::UPDATE_ROOT);
}

bool CvDaListView::describeColumn(CvColumnInfo& record) {
  record.icon = nullptr;
  if (record.id != CvColumnInfo::kLabelColumn) return CvIconList::describeColumn(record);
  // The list's own label column, under the name of a partition.
  const bool known = CvIconList::describeColumn(record);
  // The base class has to describe the column first: its `COLUMN_LABEL` bit is read from the
  // record here, before `fill` replaces the flags. Title, key and the other flags are the list's
  // own.
  fill(record, texts::kColumnPartition, u"NAME",
       (record.flags & CvIconList::COLUMN_LABEL) | kFixedName);
  return known;
}

void CvDaListView::addColumns() { addColumn(CvColumnInfo::kLabelColumn); }

// ---- The partition table.

CvDaPartitionList::CvDaPartitionList(UiComposite* parent, AutoRef<CvDaBrowser> browser,
                                     uint32_t options)
    : CvDaListView(parent, std::move(browser), options, false) {
  CvDaPartitionList::addColumns();
  // Sorting comes after the columns, since `compareItems` calls all rows equal for a column that
  // the header does not have.
  sortByColumnId(COLUMN_LETTER);
}

bool CvDaPartitionList::isKind3() { return DaProcessor::UsesDeviceNames(); }

int CvDaPartitionList::cellText(int32_t column) {
  // Numbers outside the table also give -1, so the array is never read past its ends.
  return column >= 0 && column < COLUMN_COUNT ? kPartitionColumns[column].text : -1;
}

bool CvDaPartitionList::describeColumn(CvColumnInfo& record) {
  record.icon = nullptr;
  // The name column is left out on purpose and goes to the base class, which keeps its label bit.
  if (record.id > COLUMN_NAME && record.id < COLUMN_COUNT) {
    const ColumnRecord& column = kPartitionColumns[record.id];
    uint32_t flags = column.flags;
    // With device names in use the path column loses the bit 0x400 of its table entry, 0x520
    // becoming 0x120; its title and key stay.
    if (record.id == COLUMN_PATH && isKind3()) flags = 0x120;
    fill(record, column.title, column.key, flags);
    return true;
  }
  return CvDaListView::describeColumn(record);
}

void CvDaPartitionList::addColumns() {
  for (int32_t column = 0; column < COLUMN_COUNT; ++column) addColumn(column);
}

CvBrowserViewItem* CvDaPartitionList::createItem(CvBrowserViewGroup* group,
                                                 std::unique_ptr<CvBrowserItem> item) {
  return new CvDaPartitionListItem(group, std::move(item));
}

bool CvDaPartitionList::acceptItem(const CvBrowserItem& item) {
  // An item that is not available is refused whatever its kind, so this also holds for boot
  // records let in by the option.
  if (!daBrowser().isItemAvailable(item)) return false;
  if (CvDaBrowser::isPartition(item) || CvDaBrowser::isFreeSpace(item) ||
      CvDaBrowser::isUnsupportedRegion(item)) {
    return true;
  }
  return (getOptions() & DALIST_MBR_ROWS) && CvDaBrowser::isMbr(item);
}

int CvDaPartitionList::compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b,
                                    int column) {
  // 0 leaves the two rows equal. The header is tested as well as the range, because a column with
  // a valid number may be absent from it.
  if (column < 0 || column >= COLUMN_COUNT || !header() || header()->columnIndex(column) < 0) {
    return 0;
  }
  const auto region_a = faceOf<DaProcessor::DiskSpace>(a.item());
  const auto region_b = faceOf<DaProcessor::DiskSpace>(b.item());
  // The numeric rules need a region on both sides; if either row is something else, the base class
  // compares the pair.
  if (!region_a || !region_b) return CvIconList::compareItems(a, b, column);
  const auto part_a = faceOf<DaProcessor::Partition>(a.item());
  const auto part_b = faceOf<DaProcessor::Partition>(b.item());
  // Partitions' free space; 0 for other regions.
  const auto free = [](const auto& part) -> uint64_t {
    return part && part->IsFreeKnown() ? part->GetFreeSectors() : 0;
  };
  // The test before the subtraction keeps the unsigned result from wrapping: of 1000 sectors with
  // 300 free 700 are used, and with 1200 reported free 0 are. Free space that is not known counts
  // as 0, so the whole length is taken as used.
  const auto used = [&](const auto& region, const auto& part) -> uint64_t {
    if (!part) return 0;
    const uint64_t length = region->GetSectorCount();
    const uint64_t unused = free(part);
    return unused < length ? length - unused : 0;
  };
  // The name column has no number of its own, so it borrows one: the Linux number where device
  // names are used, the letter elsewhere.
  if (column == COLUMN_NAME) column = isKind3() ? COLUMN_NUMBER_LINUX : COLUMN_LETTER;
  switch (column) {
    // Being active outweighs being primary, and having a flag sorts after lacking it. An active
    // partition that is not primary thus follows a primary one that is not active.
    case COLUMN_FLAGS: {
      const bool active_a = part_a && part_a->IsActive();
      const bool active_b = part_b && part_b->IsActive();
      if (active_a != active_b) return active_a ? 1 : -1;
      const bool primary_a = part_a && part_a->IsPrimary();
      const bool primary_b = part_b && part_b->IsPrimary();
      if (primary_a != primary_b) return primary_a ? 1 : -1;
      return 0;
    }
    case COLUMN_LETTER:
      return compare(letterKey(part_a ? part_a->GetLetter() : 0),
                     letterKey(part_b ? part_b->GetLetter() : 0));
    case COLUMN_LETTER95:
      return compare(letterKey(part_a ? part_a->GetMethod2Letter() : 0),
                     letterKey(part_b ? part_b->GetMethod2Letter() : 0));
    case COLUMN_LETTER9X:
      return compare(letterKey(part_a ? part_a->GetMethod3Letter() : 0),
                     letterKey(part_b ? part_b->GetMethod3Letter() : 0));
    case COLUMN_CAPACITY:
      return compare(uint64_t{region_a->GetSectorCount()}, uint64_t{region_b->GetSectorCount()});
    // The percent column shares the rule of the plain one: both order by sectors, not by the share
    // of the region.
    case COLUMN_FREE:
    case COLUMN_FREE_PERCENT:
      return compare(free(part_a), free(part_b));
    case COLUMN_USED:
    case COLUMN_USED_PERCENT:
      return compare(used(region_a, part_a), used(region_b, part_b));
    // A region that is no partition counts as type 0; the two number columns below treat it in the
    // same way.
    case COLUMN_TYPE_NUMBER:
      return compare(part_a ? part_a->GetType() : 0, part_b ? part_b->GetType() : 0);
    case COLUMN_NUMBER:
      return compare(part_a ? part_a->GetCurrent() : 0, part_b ? part_b->GetCurrent() : 0);
    case COLUMN_BEGIN:
      return compare(region_a->GetBegin(), region_b->GetBegin());
    case COLUMN_END:
      // The begin is widened before the addition, not the sum after it: 3000000000 + 2000000000 is
      // 5000000000, which 32 bits cannot hold. The value is one past the last sector, which orders
      // rows just as the last sector would.
      return compare(uint64_t{region_a->GetBegin()} + region_a->GetSectorCount(),
                     uint64_t{region_b->GetBegin()} + region_b->GetSectorCount());
    case COLUMN_NUMBER_LINUX:
      return compare(part_a ? part_a->GetNumber() : 0, part_b ? part_b->GetNumber() : 0);
    // Path, label, type and the XP number have no rule here.
    default:
      return CvIconList::compareItems(a, b, column);
  }
}

void CvDaPartitionListItem::updateTexts() {
  if (!item()) return;
  // The order list leaves out column 0, whose text number is -1, and names each of the others
  // once. A new column needs an entry there too, or its cells stay empty.
  for (int32_t column : kCellOrder) {
    UiString text;
    if (textOf(*item(), CvDaPartitionList::cellText(column), text)) setCellText(column, text);
  }
}

// ---- The disks of a computer.

namespace {

// The numbers have a gap, 0 and then 2 to 5, so each entry carries its own and is found by
// searching, not by position.
const struct {
  int32_t id;
  TextId title;
  const char16_t* key;
  uint32_t flags;
} kDiskColumns[] = {
    {CvDaDiskList::COLUMN_NAME, texts::kColumnDisk, u"NAME", kFixedName},
    {CvDaDiskList::COLUMN_CAPACITY, texts::kColumnCapacity, u"CAPACITY", 0x122},
    {CvDaDiskList::COLUMN_MODEL, texts::kColumnModel, u"MODEL", 0x120},
    {CvDaDiskList::COLUMN_NUMBER, texts::kColumnNumber, u"NUMBER", 0x520},
    {CvDaDiskList::COLUMN_INTERFACE, texts::kColumnInterface, u"IFACE", 0x120},
};

}  // namespace

CvDaDiskList::CvDaDiskList(UiComposite* parent, AutoRef<CvDaBrowser> browser, uint32_t options)
    : CvDaListView(parent, std::move(browser), options, false) {
  // The base constructor was told to add nothing, so the disk table gets just these columns.
  CvDaDiskList::addColumns();
}

CvBrowserViewItem* CvDaDiskList::createItem(CvBrowserViewGroup* group,
                                            std::unique_ptr<CvBrowserItem> item) {
  return new CvDaDiskListItem(group, std::move(item));
}

bool CvDaDiskList::acceptItem(const CvBrowserItem& item) {
  return CvDaBrowser::isDisk(item) && CvBrowserView::acceptItem(item);
}

bool CvDaDiskList::describeColumn(CvColumnInfo& record) {
  record.icon = nullptr;
  for (const auto& column : kDiskColumns) {
    if (column.id != record.id) continue;
    if (column.id == COLUMN_NAME) {
      // Calls `CvIconList` directly, past `CvDaListView`, whose version would title the column as
      // one of partitions. As there, the base comes first so that its label bit can be kept.
      const bool known = CvIconList::describeColumn(record);
      fill(record, column.title, column.key,
           (record.flags & CvIconList::COLUMN_LABEL) | column.flags);
      return known;
    }
    fill(record, column.title, column.key, column.flags);
    return true;
  }
  return CvDaListView::describeColumn(record);
}

void CvDaDiskList::addColumns() {
  for (const auto& column : kDiskColumns) addColumn(column.id);
}

bool CvDaDiskList::showComputerOf(const CvBrowserItem* object) {
  std::unique_ptr<CvBrowserItem> computer;
  const CvBrowserItem* climb = object;
  // Looks at the object itself and at most seven levels above it, so the climb ends even if the
  // parents never lead to a computer. A null object skips the loop.
  for (int depth = 0; climb && depth < 8; ++depth) {
    if (CvDaBrowser::isComputer(*climb)) {
      computer = climb->clone();
      break;
    }
    const auto* da = dynamic_cast<const CvDaBrowserItem*>(climb);
    climb = da ? da->getParentItem() : nullptr;
  }
  // Reached with no computer on the way up or with no object at all; the browser's root then takes
  // its place.
  if (!computer && browser().getRoot()) computer = browser().getRoot()->clone();
  // Leaves before `setRootItem`, so a root that is already shown causes no new update.
  if (object && rootItem() && rootItem()->isSame(*object)) return false;
  setRootItem(computer.get());
  return true;
}

void CvDaDiskListItem::updateTexts() {
  if (!item()) return;
  const CvBrowserItem& disk = *item();
  UiString text;
  if (textOf(disk, DaProcessor::kColumnSize, text))
    setCellText(CvDaDiskList::COLUMN_CAPACITY, text);
  if (textOf(disk, DaProcessor::kColumnNumber, text))
    setCellText(CvDaDiskList::COLUMN_NUMBER, text);
  if (textOf(disk, DaProcessor::kColumnModel, text)) setCellText(CvDaDiskList::COLUMN_MODEL, text);
  // The position is joined directly to the bus text and is asked for only when there is one, so it
  // never stands in the cell alone.
  if (textOf(disk, DaProcessor::kColumnBus, text)) {
    UiString position;
    if (textOf(disk, DaProcessor::kColumnBusPosition, position)) text += position;
    setCellText(CvDaDiskList::COLUMN_INTERFACE, text);
  }
}

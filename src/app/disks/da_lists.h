// The disk browser's objects as icon lists: a list of regions grouped by disk, the partition table
// with its nineteen columns and their sort rules, and the table of a computer's disks.
//
// Sorting compares the model's numbers, not the cells' texts: sizes and sectors unsigned, the end
// of a region as a 64-bit sum, so that a disk past 2^31 sectors sorts as it lies.
#pragma once

#include <cstdint>
#include <memory>

#include "app/disks/da_browser.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"

class CvDaListViewItem : public CvIconItem {
  UI_CLASS(CvDaListViewItem);

 public:
  CvDaListViewItem() = default;
  CvDaListViewItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvIconItem(parent, std::move(item)) {}
  // Fills the cells from the object's texts; a cell without a text keeps what it had.
  virtual void updateTexts() {}
  // As wide as the cell's text, and never narrower than the column's header text with a gap
  // behind it: a header text as wide as its column runs into the next one's.
  int naturalCellWidth(int32_t key) override;
};

// A disk's header among its regions. Beside the title it shows the disk's state icon, as a
// region's row does beside its name: the check mark of a disk already chosen, say.
class CvDaDiskGroup : public CvIconGroup {
  UI_CLASS(CvDaDiskGroup);

 public:
  CvDaDiskGroup() = default;
  CvDaDiskGroup(CvBrowserView* view, uint32_t key, std::unique_ptr<CvBrowserItem> disk)
      : CvIconGroup(view, key, std::move(disk)) {}
  void paintSelf(UiDC& dc, const UiRectangle& rect) override;

  // The disk's state icon, null for none; and where it stands in the header.
  UiIcon* stateIcon() const;
  UiRectangle stateRect() const;
};

class CvDaListView : public CvIconList {
  UI_CLASS(CvDaListView);

 public:
  // A disk of which nothing is listed gets a group of its own that says why.
  static constexpr uint32_t DALIST_EMPTY_GROUPS = 0x02000000;
  // Column flags of the records (the header's own bits among them).
  static constexpr uint32_t kColumnArrangeBy = 0x0100;
  static constexpr uint32_t kColumnHidden = CvColumnInfo::kHidden;
  static constexpr uint32_t kColumnFixed = CvColumnInfo::kAlwaysShown;
  static constexpr uint32_t kColumnNotArranged = 0x2000;
  static constexpr uint32_t kColumnOwn = 0x0020;

  CvDaListView(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser, uint32_t options);

  uint32_t groupKey(const CvBrowserItem& item) override;
  // With check boxes on the groups, a disk's group stands for the disk: its header is the disk's
  // row, whose box ticks the disk.
  CvBrowserViewGroup* createGroup(uint32_t key, const CvBrowserItem& item) override;
  bool populateEmpty(const CvBrowserItem* item) override;
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override;
  void refreshItem(CvBrowserViewItem& node) override;
  const CvBrowserItem* folderItem() override;
  // While a worker has the engine, the rows keep what they show and the pass waits for it.
  void processPendingChanges(uint32_t bits) override;

  // Fills the record of column `record.id`; false for a column the list does not have.
  bool describeColumn(CvColumnInfo& record) override;
  virtual void addColumns();
  // The room kept behind a header text, so that it never meets the next column's.
  static int headerGap(const CvHeader& header);
  // The list's columns are its own, whatever its options say: one of them (0x40000000) lists the
  // master boot records in the partition table.
  void addDefaultColumns() override {}

  CvDaBrowser& daBrowser() const { return static_cast<CvDaBrowser&>(browser()); }
  // The item whose children the list shows; the browser's root until one is given.
  void setRootItem(const CvBrowserItem* item);
  const CvBrowserItem* rootItem() const { return root_.get(); }

 protected:
  CvDaListView() = default;
  // Lets a subclass add its own columns instead.
  CvDaListView(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser, uint32_t options,
               bool add_columns);

 private:
  // Keys and clicks that move the current row, pick or run commands wait for the engine.
  UiResult onListKeyPress(const UiMessage& message);
  UiResult onListPointerPress(const UiMessage& message);
  UiResult onListPointerRelease(const UiMessage& message);

  std::unique_ptr<CvBrowserItem> root_;
};

class CvDaPartitionListItem : public CvDaListViewItem {
  UI_CLASS(CvDaPartitionListItem);

 public:
  CvDaPartitionListItem() = default;
  CvDaPartitionListItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvDaListViewItem(parent, std::move(item)) {}
  void updateTexts() override;
};

class CvDaPartitionList : public CvDaListView {
  UI_CLASS(CvDaPartitionList);

 public:
  static constexpr uint32_t DALIST_RECURSIVE = 0x80000000;
  static constexpr uint32_t DALIST_MBR_ROWS = 0x40000000;
  enum Column : int32_t {
    COLUMN_NAME = 0,
    COLUMN_PATH,
    COLUMN_FLAGS,
    COLUMN_LETTER,
    COLUMN_LABEL,
    COLUMN_CAPACITY,
    COLUMN_FREE,
    COLUMN_FREE_PERCENT,
    COLUMN_USED,
    COLUMN_USED_PERCENT,
    COLUMN_TYPE,
    COLUMN_TYPE_NUMBER,
    COLUMN_NUMBER,
    COLUMN_BEGIN,
    COLUMN_END,
    COLUMN_LETTER95,
    COLUMN_LETTER9X,
    COLUMN_NUMBER_XP,
    COLUMN_NUMBER_LINUX,
    COLUMN_COUNT,
  };

  CvDaPartitionList(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser, uint32_t options);

  bool isRecursive() override { return getOptions() & DALIST_RECURSIVE; }
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override;
  bool acceptItem(const CvBrowserItem& item) override;
  int compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b, int column) override;
  int compareGroups(const CvBrowserViewGroup&, const CvBrowserViewGroup&) override { return 0; }
  bool describeColumn(CvColumnInfo& record) override;
  void addColumns() override;

  // Whether the computer names its disks as Linux does (its kind is 3).
  static bool isKind3();
  // The object text of a column's cells; -1 for the name column.
  static int cellText(int32_t column);
};

class CvDaDiskListItem : public CvDaListViewItem {
  UI_CLASS(CvDaDiskListItem);

 public:
  CvDaDiskListItem() = default;
  CvDaDiskListItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvDaListViewItem(parent, std::move(item)) {}
  void updateTexts() override;
};

class CvDaDiskList : public CvDaListView {
  UI_CLASS(CvDaDiskList);

 public:
  enum Column : int32_t {
    COLUMN_NAME = 0,
    COLUMN_CAPACITY = 2,
    COLUMN_MODEL,
    COLUMN_NUMBER,
    COLUMN_INTERFACE,
  };

  CvDaDiskList(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser, uint32_t options);

  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override;
  bool acceptItem(const CvBrowserItem& item) override;
  bool describeColumn(CvColumnInfo& record) override;
  void addColumns() override;
  // Shows the disks of the computer of `object` (the browser's root without one). False when the
  // list shows that object already.
  bool showComputerOf(const CvBrowserItem* object);
};

// The column header of the icon list: a header bar whose items each keep a copy of the record of
// the column they show. Hidden columns stay in the header with a flag, so that their order and
// settings survive; a right click offers a check entry for each column.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/string.h"
#include "gui/lists/header.h"

class UiIcon;
class UiMenuPane;

struct CvColumnInfo {
  // Ids of the list's own columns.
  static constexpr int32_t kLabelColumn = 0;
  static constexpr int32_t kDetailsColumn = 0x7ffffffe;
  static constexpr int32_t kCheckColumn = 0x7fffffff;
  // Flags that the header reads.
  static constexpr uint32_t kHidden = 0x400;
  static constexpr uint32_t kAlwaysShown = 0x800;  // its menu entry is disabled
  static constexpr uint32_t kNotInMenu = 0x1000;

  int32_t id = -1;
  int32_t width = -1;  // -1: as wide as the content
  int32_t contentWidth = -1;
  UiString text;
  UiIcon* icon = nullptr;  // not owned
  int32_t reserved = 0;
  uint32_t flags = 0;
  int32_t sortDirection = 0;  // 1 ascending, -1 descending
  UiString name;              // in the settings
  UiString extraText1;
  UiString extraText2;
  std::vector<UiString> texts;  // further texts of the column, copied with the record
  intptr_t userData = 0;
};

class CvHeaderItem : public UiHeaderItem {
  UI_CLASS(CvHeaderItem);

 public:
  CvHeaderItem() = default;
  explicit CvHeaderItem(const CvColumnInfo& record)
      : UiHeaderItem(record.text, record.icon, record.width,
                     reinterpret_cast<void*>(record.userData)),
        record_(std::make_unique<CvColumnInfo>(record)) {}

  CvColumnInfo& record() { return *record_; }
  const CvColumnInfo& record() const { return *record_; }

 private:
  std::unique_ptr<CvColumnInfo> record_ = std::make_unique<CvColumnInfo>();
};

class CvHeader : public UiHeader {
  UI_CLASS(CvHeader);

 public:
  enum : UiMessageId {
    ID_COLUMN_MENU = ID_POST,
    ID_COLUMN_FIRST = 63,  // an entry of the column menu, by index
    ID_COLUMN_LAST = 1063,
    ID_COLUMNS_CHANGED = 1064,
  };

  CvHeader(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
           const UiRectangle& bounds = {}, const UiPadding& padding = UiPadding::all(2));
  ~CvHeader() override;

  void create() override;
  void destroy() override;
  bool isItemShown(int index) const override;

  virtual std::unique_ptr<CvHeaderItem> createItemFromRecord(const CvColumnInfo& record);
  virtual bool fillColumnMenu(UiMenuPane* menu);

  CvColumnInfo& column(int index) const;
  int columnIndex(int32_t id) const;
  // -1 for an empty name: columns without a settings key are not found by it.
  int columnIndexByName(const UiString& name) const;
  int shownItemSize(int index) const { return isItemShown(index) ? getItemSize(index) : 0; }
  int itemContentWidth(int index) const;
  void showColumn(int index, bool notify);
  void hideColumn(int index, bool notify);
  int insertColumn(int index, const CvColumnInfo& record, bool notify);
  int appendColumn(const CvColumnInfo& record, bool notify) {
    return insertColumn(getNumItems(), record, notify);
  }
  UiMenuPane* popup() const { return popup_.get(); }

 protected:
  CvHeader() = default;
  // `data` is the column record.
  std::unique_ptr<UiHeaderItem> createItem(const UiString& text, UiIcon* icon, int size,
                                           void* data) override;

 private:
  UiResult onColumnMenu();
  UiResult onEntryUpdate(const UiMessage& message);
  UiResult onEntryCommand(const UiMessage& message);
  UiResult onColumnsChanged();
  void tell(UiMessageType type, int index);

  std::unique_ptr<UiMenuPane> popup_;
};

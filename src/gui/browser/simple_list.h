// A list of plain rows of text that its owner fills directly: an icon list over a private browser
// whose items are known by their row ids alone. It always shows the DETAILS style; the owner adds
// the columns, then the rows, and hears of selection and check changes from the browser.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/browser/icon_list.h"
#include "gui/browser/simple_browser_item.h"

class CvSimpleList : public CvIconList {
  UI_CLASS(CvSimpleList);

 public:
  CvSimpleList(UiComposite* parent, uint32_t options, UiObject* target, UiMessageId message);
  ~CvSimpleList() override;

  // Never fills itself from its browser; regroups its rows while grouping is active.
  void processPendingChanges(uint32_t bits) override;
  // The texts of a row are the list's own: the browser knows none.
  void refreshItem(CvBrowserViewItem& node) override;

  // With id 0, the next automatic id. Answers the next automatic id minus 1.
  int32_t addColumn(const UiString& text, uint32_t flags, int32_t id);
  CvIconGroup* findOrCreateGroup(uint32_t key, const UiString& text);
  // Null when no group has the key.
  CvIconItem* addItem(uint32_t key, const UiString& text);
  CvIconItem* appendItem(const UiString& text);
  CvIconItem* currentNode() const;
  void setItemSelected(CvIconItem* row, bool on, bool notify);
  void setItemChecked(CvIconItem* row, bool on, bool notify);
  void setItemEnabled(CvIconItem* row, bool on, bool notify);
  void setCurrent(CvIconItem* row, bool notify);
  void activateRow(CvIconItem* row, bool notify);
  uint32_t browserOptions() const;
  void setBrowserOptions(uint32_t options);
  bool isItemChecked(const CvIconItem* row);
  bool isItemEnabled(const CvIconItem* row);
  // The rows in list order: findFirst starts the walk, findNext goes on; null at the end.
  CvIconItem* findFirst();
  CvIconItem* findNext();
  CvIconItem* findItemByText(const UiString& text);
  void removeItemByText(const UiString& text);
  int32_t rowCount() const { return item_count_; }

 protected:
  CvSimpleList() = default;

 private:
  int32_t next_column_ = 0;
  int32_t item_count_ = 0;
  std::unique_ptr<Position> cursor_;
};

// Tree lists over a browser: the items of a CvBrowser with its texts and icons, listed when a
// branch is first opened; and the folder tree, which lists containers and opens the browser's
// folder when the user picks one.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/auto_ref.h"
#include "gui/browser/browser.h"
#include "gui/lists/tree_list.h"

// A row of a browser tree: it keeps its own copy of the browser item.
class CvTreeListItem : public UiTreeItem {
  UI_CLASS(CvTreeListItem);

 public:
  CvTreeListItem() = default;
  CvTreeListItem(std::unique_ptr<CvBrowserItem> item, const UiString& text, UiIcon* open_icon,
                 UiIcon* closed_icon)
      : UiTreeItem(text, open_icon, closed_icon), item_(std::move(item)) {}

  CvBrowserItem* item() const { return item_.get(); }
  // Whether its children have been listed.
  bool listed = false;

 private:
  std::unique_ptr<CvBrowserItem> item_;
};

class CvTreeList : public UiTreeList {
  UI_CLASS(CvTreeList);

 public:
  // Options of the tree besides the tree list's own.
  static constexpr uint32_t TREE_ALL_ITEMS = 0x10000000;

  CvTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
             const UiRectangle& bounds = {});
  ~CvTreeList() override;

  void create() override;
  void destroy() override;
  void processPendingChanges(uint32_t bits) override;

  // Whether the item gets a row: every item with TREE_ALL_ITEMS, else those that may have
  // children and that the browser shows.
  virtual bool listsItem(CvBrowserItem& item);

  CvBrowser& browser() const { return *browser_; }
  // The row of an item among those listed so far; null when it has none.
  CvTreeListItem* rowOf(const CvBrowserItem& item) const;
  // Lists the children of a row again.
  void reloadRow(CvTreeListItem* row);

 protected:
  CvTreeList() = default;
  bool canExpand(UiTreeItem* item, bool notify) override;
  // The user picked a row: it becomes the browser's current item.
  virtual void rowChosen(CvTreeListItem& row);
  void rebuild();
  void listChildren(CvTreeListItem* row);

  UiResult onOwnChange(const UiMessage& message);

  Processor::AutoRef<CvBrowser> browser_;
  bool following_ = false;  // while the tree follows the browser, it tells it nothing
};

// The folder tree: containers only, the hidden ones only when asked.
class CvDirTreeList : public CvTreeList {
  UI_CLASS(CvDirTreeList);

 public:
  static constexpr uint32_t TREE_HIDDEN_ITEMS = 0x80000000;

  CvDirTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
                const UiRectangle& bounds = {});

  bool listsItem(CvBrowserItem& item) override;
  void processPendingChanges(uint32_t bits) override;

 protected:
  CvDirTreeList() = default;
  void rowChosen(CvTreeListItem& row) override;

 private:
  UiResult onFolderChanged(const UiMessage& message);
};

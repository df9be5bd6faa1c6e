// A view of the children of one item of a browser: groups at the top of a node tree, items in
// them, each node with its own copy of the browser item it shows. The view attaches to the
// browser when it is created, fills itself from the browser's walk, follows its notices, and
// keeps a current node; subclasses choose the groups, the order and the node classes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/browser/browser.h"
#include "gui/browser/container_window.h"

class UiMenuPane;
class CvBrowserView;

// The node of one browser item.
class CvBrowserViewItem : public CvTerminal {
  UI_CLASS(CvBrowserViewItem);

 public:
  CvBrowserViewItem() = default;
  CvBrowserViewItem(CvContainer* parent, std::unique_ptr<CvBrowserItem> item)
      : CvTerminal(parent), item_(std::move(item)) {}

  CvBrowserItem* item() const { return item_.get(); }
  // Called after the browser refreshed the item.
  virtual void refresh() {}

 private:
  std::unique_ptr<CvBrowserItem> item_;
};

// A top-level container that collects items under a key, and may stand for an item of its own.
class CvBrowserViewGroup : public CvContainer {
  UI_CLASS(CvBrowserViewGroup);

 public:
  static constexpr uint32_t kDefaultKey = 0x7fffffff;

  CvBrowserViewGroup() = default;
  CvBrowserViewGroup(CvBrowserView* view, uint32_t key, std::unique_ptr<CvBrowserItem> group_item);

  uint32_t key() const { return key_; }
  CvBrowserItem* groupItem() const { return group_item_.get(); }
  virtual void refresh() {}

 private:
  uint32_t key_ = kDefaultKey;
  std::unique_ptr<CvBrowserItem> group_item_;
};

class CvBrowserView : public CvContainerWindow {
  UI_CLASS(CvBrowserView);

 public:
  // Options of the view.
  enum : uint32_t {
    VIEW_BROWSE_ONLY = 0x00100000,  // every item counts as enabled; presses do not select
    VIEW_OPEN_CONTAINERS = 0x00200000,
    VIEW_FOLLOW_CURRENT = 0x00400000,  // shows the children of the current item, not the folder
  };
  // Commands, and bits of the pending changes that the view sets itself.
  enum : UiMessageId {
    ID_TIP_QUERY = 30,
    ID_HELP_QUERY = 31,
    ID_TOGGLE_CHECK = 62,
    ID_TOGGLE_GROUP_CHECK,
    ID_ITEM_CHECKED,
    ID_ITEM_UNCHECKED,
    ID_GROUP_CHECKED,
    ID_GROUP_UNCHECKED,
    ID_ITEM_PRESSED,
    ID_GROUP_PRESSED,
  };
  static constexpr uint32_t kNoGroup = CvBrowserViewGroup::kDefaultKey;

  // A place in the walk over the items, group by group.
  struct Position {
    bool end = true;
    size_t group = 0;
    size_t item = 0;
  };

  CvBrowserView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options);
  ~CvBrowserView() override;

  void create() override;
  void destroy() override;
  void resize(int width, int height) override;
  void position(int x, int y, int width, int height) override;
  bool canFocus() const override { return true; }
  void processPendingChanges(uint32_t bits) override;

  // ---- Hooks of subclasses.

  virtual void clearNodes();
  virtual bool fillPopupMenu(UiMenuPane* menu, const CvBrowserItem* item, int kind);
  virtual bool isSelectedItem(const CvBrowserItem& item);
  bool isSelected(const CvBrowserViewItem& node) { return isSelectedItem(*node.item()); }
  virtual bool isEnabledItem(const CvBrowserItem& item);
  bool isEnabled(const CvBrowserViewItem& node) { return isEnabledItem(*node.item()); }
  virtual bool isFocusItem(const CvBrowserItem& item);
  bool isFocus(const CvBrowserViewItem& node) { return isFocusItem(*node.item()); }
  virtual int getItemCheckState(const CvBrowserItem& item);
  int getCheckState(const CvBrowserViewItem& node) { return getItemCheckState(*node.item()); }
  virtual void makeVisible(CvTerminal* node);
  virtual void invalidate(bool all);
  virtual bool isRecursive() { return false; }
  virtual bool groupsByParent() { return false; }
  virtual bool isSingleGroup() { return false; }
  virtual uint32_t groupKey(const CvBrowserItem& /*item*/) { return kNoGroup; }
  virtual CvBrowserViewGroup* createGroup(uint32_t key, const CvBrowserItem& item);
  virtual bool populateEmpty(const CvBrowserItem* /*item*/) { return false; }
  virtual CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                        std::unique_ptr<CvBrowserItem> item);
  virtual void refreshItem(CvBrowserViewItem& node);
  virtual void refreshGroup(CvBrowserViewGroup& group);
  virtual bool acceptItem(const CvBrowserItem& item);
  virtual void populate(const CvBrowserItem* item, bool recursive);
  virtual void pickItem(const CvBrowserItem& item, int reason, uint32_t modifiers);
  virtual bool setPosition(const CvBrowserItem* item);
  virtual UiMenuPane* createPopupMenu(const CvBrowserItem* item);
  // Negative, 0 or positive.
  virtual int compareItems(const CvBrowserViewItem& /*a*/, const CvBrowserViewItem& /*b*/,
                           int /*column*/) {
    return 0;
  }
  virtual int compareGroups(const CvBrowserViewGroup& /*a*/, const CvBrowserViewGroup& /*b*/) {
    return 0;
  }
  virtual bool isSorted() { return false; }
  virtual void setCurrentItem(const CvBrowserItem* item);
  virtual const CvBrowserItem* folderItem();
  virtual void setCurrentNode(CvTerminal* node, int reason, uint32_t modifiers);
  virtual CvBrowserItem* itemOf(const CvTerminal* node) const;

  // ---- The view's own.

  CvBrowser& browser() const { return *browser_; }
  const Processor::AutoRef<CvBrowser>& browserRef() const { return browser_; }
  CvTerminal* current() const { return current_; }
  void setSort(int column, int direction) {
    sort_column_ = column;
    sort_direction_ = direction;
  }
  int sortColumn() const { return sort_column_; }
  int sortDirection() const { return sort_direction_; }
  void setGroupColumn(int column) { group_column_ = column; }
  int groupColumn() const { return group_column_; }
  void replacePosition(const CvBrowserItem* item) { position_ = cvClone(item); }
  CvBrowserViewItem* insertItem(std::unique_ptr<CvBrowserItem> item);
  CvBrowserViewItem* createItemIn(CvBrowserViewGroup* group, std::unique_ptr<CvBrowserItem> item);
  CvBrowserViewGroup* findGroupByItem(const CvBrowserItem* item) const;
  CvBrowserViewGroup* findGroupByKey(uint32_t key) const;
  CvTerminal* nodeOfItem(const CvBrowserItem* item) const;
  CvBrowserViewItem* findChildItem(const CvContainer& container, const CvBrowserItem& item) const;
  CvBrowserItem* currentItem() const { return itemOf(current_); }
  CvBrowserItem* itemAt(int x, int y);
  // Groups by compareGroups, then the items of each by compareItems in the sort direction; the
  // order of equal nodes stays.
  void sortNodes();
  std::vector<CvBrowserViewGroup*> groups() const;

  // ---- Positions.

  Position firstItem() const;
  Position nextItem(Position at) const;
  Position prevItem(Position at) const;
  static Position endPosition() { return {}; }
  static bool samePoint(const Position& a, const Position& b);
  CvBrowserViewItem* itemObject(const Position& at) const;
  bool isEmpty() const;
  CvBrowserViewGroup* currentGroup() const;
  Position positionOfNode(const CvTerminal* node) const;
  Position positionOfItem(const CvBrowserItem* item) const;
  Position prevEnabledPosition();
  Position nextEnabledPosition();
  CvTerminal* prevEnabledChild(const CvContainer& container, const CvTerminal* node);
  CvTerminal* nextEnabledChild(const CvContainer& container, const CvTerminal* node);
  Position neighbourPosition(const CvTerminal* node, int direction) const;
  Position currentNeighbour(int direction) const;
  // The view sets these bits itself besides the browser's.
  void addPendingChanges(uint32_t bits) {
    handle(this, uiSelector(SEL_CHANGED, ID_PENDING_CHANGES), uiToData(bits));
  }

 protected:
  CvBrowserView() = default;
  // Brings the current node into view at the next layout.
  bool scroll_to_current_ = true;
  // A size change is waiting for the subclass's layout.
  bool size_changed_ = true;
  CvTerminal* current_ = nullptr;

  UiResult onFocusIn(const UiMessage& message);
  UiResult onFocusOut(const UiMessage& message);
  UiResult onLeftPress(const UiMessage& message);
  UiResult onRightRelease(const UiMessage& message);
  UiResult onNoticeSelected(const UiMessage& message);
  UiResult onNoticeDeselected(const UiMessage& message);
  UiResult onNoticeDeleted(const UiMessage& message);
  UiResult onNoticeInserted(const UiMessage& message);
  UiResult onNoticeVerify(const UiMessage& message);
  UiResult onHelpQuery(const UiMessage& message);
  UiResult onTipQuery(const UiMessage& message);
  UiResult onContextMenu(const UiMessage& message);
  UiResult onClicked(const UiMessage& message);
  UiResult onDoubleClicked(const UiMessage& message);
  UiResult onToggleCheck(const UiMessage& message);
  UiResult onToggleGroupCheck(const UiMessage& message);
  UiResult onItemPressed(const UiMessage& message);
  UiResult onGroupPressed(const UiMessage& message);
  UiResult onCheckChanged(const UiMessage& message);

 private:
  void markNotice(const UiMessage& message, bool selected, UiResult& answer);
  void placeSorted(CvBrowserViewItem* node);
  void deleteNode(CvTerminal* node);
  void showNode(CvTerminal* node);

  std::unique_ptr<CvBrowserItem> position_;
  // Where nodeOfItem found its last node.
  mutable size_t hint_group_ = 0;
  mutable size_t hint_item_ = 0;
  Processor::AutoRef<CvBrowser> browser_;
  std::unique_ptr<UiMenuPane> popup_;
  int sort_column_ = 0;
  int group_column_ = 0;
  int sort_direction_ = 1;
};

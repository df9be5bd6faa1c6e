// Tree lists over a browser. Every row wraps a copy of one browser item; the children of a row are
// listed on the list's own worker thread while the GUI thread keeps running, and the results are
// merged into the tree on the GUI thread, where every change of the tree happens. The same task
// actions carry every later change: revealing an item, inserting and removing what the browser
// reports, refreshing marks, sorting.
//
// The folder tree is one of them over a file browser: folders only (files and hidden entries when
// asked), sorted as the file browser sorts, with expanded folders watched for changes.
//
// Lock order: the list's task-manager lock, then the proxy lock, then an item's lock. The worker
// never touches the tree; it reaches the list only through the proxy, which the list empties when
// it is destroyed, and it works on items that its tasks keep alive by their counts.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/object/auto_ref.h"
#include "framework/object/object_proxy.h"
#include "framework/object/ref_object.h"
#include "gui/application/application.h"
#include "gui/browser/browser.h"
#include "gui/lists/tree_list.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/schedule.h"
#include "runtime/scheduler/mutex.h"

class CvTreeList;

namespace Processor {
class Thread;
class Semaphore;
}  // namespace Processor

// A row of a browser tree. The tree holds one count from makeItem until the row leaves it, and
// every queued task one more, so a worker never meets a freed row.
class CvTreeItem : public UiTreeItem,
                   public Processor::RefObjectPublic,
                   public Processor::ProtectedObject {
  UI_CLASS(CvTreeItem);

 public:
  // Bits of liveFlags.
  static constexpr uint8_t ITEM_ALIVE = 0x1;       // still in the tree
  static constexpr uint8_t ITEM_POPULATING = 0x2;  // its children are being listed

  explicit CvTreeItem(std::unique_ptr<CvBrowserItem> browser_item);
  ~CvTreeItem() override;

  // Read and replaced under the item's lock.
  CvBrowserItem* browserItem() const { return browser_item_.get(); }
  // Compatible name of browserItem.
  CvBrowserItem* item() const { return browserItem(); }
  uint8_t liveFlags() const { return live_flags_; }
  bool isAlive() const { return live_flags_ & ITEM_ALIVE; }

  // Icons that the browser hands over are created at once.
  void setOpenIcon(UiIcon* icon) override;
  void setClosedIcon(UiIcon* icon) override;
  void setOverlayIcon(UiIcon* icon) override;

 private:
  friend class CvTreeList;

  std::unique_ptr<CvBrowserItem> browser_item_;
  uint8_t live_flags_ = ITEM_ALIVE;
  // The tree's own count, from makeItem until releaseItem.
  Processor::AutoRef<CvTreeItem> tree_hold_;
};

class CvTreeList : public UiTreeList {
  UI_CLASS(CvTreeList);

 public:
  // Options of the list besides the tree list's own.
  static constexpr uint32_t TREE_ALL_ITEMS = 0x10000000;      // leaves too, not only containers
  static constexpr uint32_t TREE_FOLLOW_FOLDER = 0x20000000;  // the browser's folder follows
  // Browser options that the list reads.
  static constexpr uint32_t BROWSER_CHECK_BOXES = CvBrowser::BROWSE_CHOOSE_CHECKED;
  static constexpr uint32_t BROWSER_PROPAGATES_CHECKS = CvBrowser::BROWSE_TRISTATE;

  // Task actions, applied on the GUI thread once a listing has arrived, and three flags that steer
  // the listing.
  enum : uint32_t {
    TASK_REVEAL = 0x1,
    TASK_REFRESH_MARKS = 0x2,
    TASK_GO_TO = 0x20,
    TASK_EXPAND = 0x40,
    TASK_RELIST = 0x80,
    TASK_RELIST_OPEN = 0x100,
    TASK_REFRESH_CHILDREN = 0x200,
    TASK_REFRESH = 0x400,
    TASK_REMOVE = 0x40000,
    TASK_INSERT = 0x80000,
    TASK_COLLAPSE = 0x100000,
    TASK_SORT = 0x200000,
    TASK_PROBE_CHILDREN = 0x10000000,  // stop at the first child; merge nothing
    TASK_DROP_MISSING = 0x20000000,    // list even a row with children; none left removes all
    TASK_NO_LISTING = 0x40000000,
  };
  // Chores and queued calls of the list.
  enum : UiMessageId {
    ID_PENDING_MARKS = 0,
    ID_FORGET_CHORE = 1,
    ID_CONTEXT_MENU = 35,
  };
  static constexpr int kMinimumWidth = 200;

  class _taskManager;
  class _tagItemTask;
  class choreFilledParam;

  CvTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
             const UiRectangle& bounds = {});
  ~CvTreeList() override;

  void create() override;
  void destroy() override;
  int getDefaultWidth() override;
  void processPendingChanges(uint32_t mask) override;
  bool hasCheckBoxes() const override;

  CvBrowser& browser() const { return *browser_; }
  CvTreeItem* rootItem() const { return root_item_; }
  // The pane of the last context menu, or null.
  UiMenuPane* menuPane() const { return menu_pane_.get(); }
  // A counted copy of the list's task manager; null once the list is destroyed.
  Processor::AutoRef<_taskManager> taskManagerRef();
  // Whether tasks are queued, being listed or waiting to be delivered.
  bool isListing();

  // The row of an item among those listed so far; null when it has none.
  CvTreeItem* rowOf(const CvBrowserItem& item) const;

  // ---- Own operations.

  virtual CvTreeItem* makeItem(std::unique_ptr<CvBrowserItem> browser_item);
  virtual void refreshItem(CvTreeItem* item);
  // Whether the browser item gets a row.
  virtual bool acceptsBrowserItem(const CvBrowserItem& browser_item);
  // The user moved the current row with a key (0 for the pointer) and modifiers.
  virtual void setCurrentByUser(CvTreeItem* item, uint32_t code, uint32_t state);
  virtual void selectInBrowser(const CvBrowserItem& browser_item, uint32_t code, uint32_t state);
  virtual bool fillContextMenu(UiMenuPane* pane, CvTreeItem* item);
  virtual void updateHasItems(CvTreeItem* item);
  virtual void replaceBrowserItem(CvTreeItem* item, const CvBrowserItem& browser_item);
  virtual bool isBrowserSelected(CvTreeItem* item);
  virtual bool isBrowserEnabled(CvTreeItem* item);
  virtual bool isBrowserCurrent(CvTreeItem* item);
  virtual int getBrowserCheck(CvTreeItem* item);
  virtual void showBrowserItem(const CvBrowserItem& browser_item);
  virtual void toggleExpansion(CvTreeItem* item);
  virtual CvTreeItem* allocItem(std::unique_ptr<CvBrowserItem> browser_item);
  virtual bool fillItem(CvTreeItem* item);
  virtual std::unique_ptr<CvBrowser::iterator> childIterator(CvTreeItem* item, uint32_t flags);
  // `found`: the row is the key's own; `exact` comes from the task.
  virtual void applyAction(CvTreeItem* item, const CvBrowserItem* key, uint32_t action, bool found,
                           bool allow_expand, bool exact);

  void scheduleItem(CvTreeItem* item, const CvBrowserItem* key, uint32_t flags, bool allow_expand);
  void locateBrowserItem(CvTreeItem* start, const CvBrowserItem* key, uint32_t action,
                         bool schedule);
  CvTreeItem* findItemBelow(CvTreeItem* start, const CvBrowserItem* key, CvTreeItem* skip,
                            bool null_if_missing, bool descend, bool expand);
  // Lists the row's children at once, on the GUI thread.
  void populateItem(CvTreeItem* item);
  // value 0 clears, 1 sets, 2 toggles; with propagation the mark may go to an ancestor.
  void setCheckByUser(CvTreeItem* item, uint32_t state, int value);
  // Reads again the marks of every row that the browser's queued notices name, and with a check
  // mark that propagates the marks of its folders and of every listed row below it, all at once.
  void refreshPendingMarks();
  // Moves the current row a page up or down and keeps it on screen.
  void moveByPage(bool up, uint32_t code, uint32_t state);

 protected:
  CvTreeList() = default;

  // The tree list's hooks.
  UiTreeItem* createItem(const UiString& text, UiIcon* open_icon, UiIcon* closed_icon,
                         void* data) override;
  void deleteItem(UiTreeItem* item) override { releaseItem(item); }
  bool canExpand(UiTreeItem* item, bool notify) override { return canExpandItem(item, notify); }
  virtual void releaseItem(UiTreeItem* item);
  virtual bool canExpandItem(UiTreeItem* item, bool notify);

  // Repaints a row, with the check area in front of it or without.
  void repaint(const UiTreeItem* item, bool with_check_area) { updateItem(item, with_check_area); }
  void setListCursor(UiStockCursor which);
  UiCorvaneApp* corvane() const;
  // Detaches, stops and lets go of the task manager; queued results are dropped.
  void stopTasks();
  void detachFromBrowser();
  UiResult onDeclined() { return 0; }
  static CvTreeItem* asTreeItem(UiTreeItem* item) { return dynamic_cast<CvTreeItem*>(item); }

  UiResult onFocusIn(const UiMessage& message);
  UiResult onExpanded(const UiMessage& message);
  UiResult onCollapsed(const UiMessage& message);
  UiResult onLeftBtnPress(const UiMessage& message);
  UiResult onRightBtnRelease(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  UiResult onBrowserMarks(const UiMessage& message);
  UiResult onBrowserInserted(const UiMessage& message);
  UiResult onBrowserDeleted(const UiMessage& message);
  UiResult onClicked(const UiMessage& message);
  UiResult onDoubleClicked(const UiMessage& message);
  UiResult onChoreMenu(const UiMessage& message);
  UiResult onChorePending(const UiMessage& message);
  UiResult onChoreForget(const UiMessage& message);

  // The event of a right button release, kept until the menu's turn comes.
  struct MenuRequest : UiCorvaneApp::choreParam {
    explicit MenuRequest(const UiEvent& released) : event(released) {}
    UiEvent event;
  };
  struct PendingUpdate {
    std::unique_ptr<CvBrowserItem> key;  // null: every row
    // The key's check mark changed: its folders and what lies below it are read again too.
    bool branch = false;
  };

  // The row of `key`, or else the deepest listed row that holds it, found among the rows listed
  // so far without listing more; `same` tells which.
  CvTreeItem* nearestRow(const CvBrowserItem& key, bool& same);
  // The row's marks against the browser's; repainted where one changed.
  void refreshMarks(CvTreeItem* item);
  void refreshBranch(const CvBrowserItem* key);

  Processor::AutoRef<CvBrowser> browser_;
  CvTreeItem* root_item_ = nullptr;
  std::unique_ptr<UiMenuPane> menu_pane_;
  std::deque<PendingUpdate> pending_updates_;
  // While the list's own tick runs: its notices wait for the tick's end rather than a later turn.
  bool holding_marks_ = false;
  UiChore chore_handle_;
  Mutex task_manager_mutex_;
  Processor::AutoRef<_taskManager> task_manager_;
  bool attached_ = false;  // among the browser's views
};

// The folder tree over a file browser.
class CvDirTreeItem : public CvTreeItem {
  UI_CLASS(CvDirTreeItem);

 public:
  explicit CvDirTreeItem(std::unique_ptr<CvBrowserItem> browser_item)
      : CvTreeItem(std::move(browser_item)) {}

  // A null icon leaves the one before.
  void setOpenIcon(UiIcon* icon) override;
  void setClosedIcon(UiIcon* icon) override;

  bool watched = false;  // while the file browser watches its folder
};

class CvDirTreeList : public CvTreeList {
  UI_CLASS(CvDirTreeList);

 public:
  static constexpr uint32_t TREE_HIDDEN_ITEMS = 0x80000000;
  enum : UiMessageId { ID_REFRESH_CHORE = 64, ID_DEFERRED_CHORE = 65 };
  // The stock icon of the file browser for a file that is no container.
  static constexpr int kFileIcon = 4;

  CvDirTreeList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options,
                const UiRectangle& bounds = {});
  CvDirTreeList();
  ~CvDirTreeList() override;

  void destroy() override;
  void processPendingChanges(uint32_t mask) override;

  bool acceptsBrowserItem(const CvBrowserItem& browser_item) override;
  void selectInBrowser(const CvBrowserItem& browser_item, uint32_t code, uint32_t state) override;
  void replaceBrowserItem(CvTreeItem* item, const CvBrowserItem& browser_item) override;
  CvTreeItem* allocItem(std::unique_ptr<CvBrowserItem> browser_item) override;
  bool fillItem(CvTreeItem* item) override;
  void applyAction(CvTreeItem* item, const CvBrowserItem* key, uint32_t action, bool found,
                   bool allow_expand, bool exact) override;

  void watchItem(CvTreeItem* item);
  void unwatchItem(CvTreeItem* item);
  static int compareItems(const UiTreeItem& a, const UiTreeItem& b, void* file_browser);

 protected:
  void releaseItem(UiTreeItem* item) override;
  bool canExpandItem(UiTreeItem* item, bool notify) override;

 private:
  UiResult onKeyPress(const UiMessage& message);
  UiResult onExpanded(const UiMessage& message);
  UiResult onCollapsed(const UiMessage& message);
  UiResult onBrowserChange(const UiMessage& message);
  UiResult onChoreRefresh(const UiMessage& message);
  UiResult onChoreDeferred(const UiMessage& message);
  UiResult onDoubleClicked(const UiMessage& message);
  UiResult onChoreMenu(const UiMessage& message);

  std::vector<CvTreeItem*> dirty_items_;
  UiChore refresh_chore_;
  UiChore deferred_chore_;
  uint32_t deferred_mask_ = 0;
};

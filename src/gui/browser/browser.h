// The model half of every item browser: a tree of items that views walk through iterators, the
// current item and the open folder, six sets of marked items, other browsers mounted under its
// items, and the views that it tells of every change.
//
// A view attaches by sending the browser SEL_CREATE with id 0 and detaches with SEL_DESTROY. It
// then hears, with id ID_PENDING_CHANGES (60):
//
//   SEL_SELECTED, SEL_DESELECTED   item      the item entered or left a mark set (see lastChange)
//   SEL_CHANGED                    flags     an update was delivered (UPDATE_...; -1 for "all")
//   SEL_INSERTED, SEL_DELETED      item      an item was found or went
//
// The target set by setTarget hears SEL_CHANGED with its message and the item concerned, for a
// new current item, a new open folder and every change of a mark set.
//
// Everything runs on the GUI thread, but requestUpdate, which any thread may call, and the mark
// sets, which each have a lock of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/object/auto_ref.h"
#include "framework/object/ref_object.h"
#include "gui/base/color.h"
#include "gui/base/data_target.h"
#include "gui/browser/browser_item.h"
#include "runtime/scheduler/mutex.h"

class UiApp;
class UiComposite;
class UiIcon;
class UiWindow;
class CvBrowser;

// The base of documents that views attach to.
class CvDocument : public UiDocument {
  UI_CLASS(CvDocument);

 public:
  // Sends every attached view the message with id ID_PENDING_CHANGES, in the order they came.
  void notifyViews(UiMessageType type, void* data);
  const std::vector<UiObject*>& getViews() const { return views_; }

 private:
  void onAttach(const UiMessage& message);
  void onDetach(const UiMessage& message);

  std::vector<UiObject*> views_;
};

// Makes the preview of an item in a parent window; the preview code registers these.
class CvPreview;
using CvPreviewFactory = CvPreview* (*)(UiComposite* parent, CvBrowser& browser,
                                        const CvBrowserItem& item);
// The factory that answers for items without one of their own; none until one is registered.
void cvSetDefaultPreviewFactory(CvPreviewFactory factory);
CvPreviewFactory cvDefaultPreviewFactory();

// One browser mounted under an item of another.
struct CvBrowserProvider {
  // With it clear, providerRoot itself is listed under mountItem; with it set, its children.
  static constexpr uint32_t kListChildren = 0x1;
  // With kListChildren, providerRoot itself when it has no children.
  static constexpr uint32_t kRootWhenEmpty = 0x2;

  CvBrowserProvider() = default;
  CvBrowserProvider(const CvBrowserProvider& other);
  CvBrowserProvider& operator=(const CvBrowserProvider& other);
  CvBrowserProvider(CvBrowserProvider&&) = default;
  CvBrowserProvider& operator=(CvBrowserProvider&&) = default;
  ~CvBrowserProvider();

  std::unique_ptr<CvBrowserItem> mountItem;
  std::unique_ptr<CvBrowserItem> providerRoot;  // its key is the record's key
  Processor::AutoRef<CvBrowser> provider;
  uint32_t flags = 0;
};
using CvBrowserProviders = std::map<uint32_t, CvBrowserProvider>;

// The marked items of one kind.
class CvBrowserMarkSet {
 public:
  CvBrowserMarkSet(CvBrowser& owner, int index) : owner_(owner), index_(index) {}
  CvBrowserMarkSet(const CvBrowserMarkSet&) = delete;
  CvBrowserMarkSet& operator=(const CvBrowserMarkSet&) = delete;
  ~CvBrowserMarkSet();

  int index() const { return index_; }
  // Nothing happens, and nothing is sent, for an item that is already there or one that is not.
  void add(const CvBrowserItem& item, bool notify);
  void remove(const CvBrowserItem& item, bool notify);
  void clearExcept(const CvBrowserItem* keep, bool notify);
  void clear(bool notify) { clearExcept(nullptr, notify); }

  bool contains(const CvBrowserItem& item) const;
  bool empty() const;
  size_t size() const;
  // The first member that lies inside `item`, and the deepest member that contains it.
  const CvBrowserItem* firstInside(const CvBrowserItem& item) const;
  const CvBrowserItem* deepestContaining(const CvBrowserItem& item) const;
  // Owned by the set.
  const CvBrowserItem* first() const;
  // Clones of the members, in the order they came.
  std::vector<std::unique_ptr<CvBrowserItem>> members() const;
  // Removes, with notices, each member for which `drop` answers true.
  template <class Predicate>
  void removeIf(Predicate drop, bool notify);

 private:
  void announceRemoval(std::unique_ptr<CvBrowserItem> member, bool notify);
  // Under the lock.
  const CvBrowserItem* find(const CvBrowserItem& item) const;

  CvBrowser& owner_;
  const int index_;
  std::vector<std::unique_ptr<CvBrowserItem>> items_;
  // The members by their hash keys, so that a look-up compares only with a few.
  std::unordered_multimap<size_t, const CvBrowserItem*> by_key_;
  mutable Mutex lock_;
};

class CvBrowser : public CvDocument, public CvIterator, public Processor::RefObject {
  UI_CLASS(CvBrowser);

 public:
  // The message ids that the browser answers, besides the notices.
  enum : UiMessageId {
    ID_PROPERTIES = 62,       // the properties command of the context menu, to the handler
    ID_ADD_SELECTED = 10062,  // SEL_COMMAND, data an item
    ID_REMOVE_SELECTED,       // SEL_DESELECTED, data an item
    ID_LABEL_OF_CURRENT,      // SEL_UPDATE: sends the label of the current item to the sender
    ID_TIP_OF_CURRENT,        // SEL_UPDATE: sends its tip text
    ID_UPDATE_CHORE,          // SEL_CHORE: the coalesced update
  };
  // Update flags.
  enum : uint32_t {
    UPDATE_CHILDREN = 0x1,  // with it, or with UPDATE_ENABLE, any item may have children again
    UPDATE_ENABLE = 0x10,
    UPDATE_ROOT = 0x11,
    UPDATE_CURRENT = 0x20,  // current item, open folder or selection
    UPDATE_MARKS = 0x40,
    UPDATE_CHECKS = 0x80,
    UPDATE_RESELECT = 0x400,
    UPDATE_REFRESH = 0x800,
    UPDATE_PRUNE = 0x1000,  // items may have gone
    UPDATE_NO_PRUNE = 0x80000000,
    UPDATE_ALL = 0xFFFFFFFF,
  };
  // Selection and check options.
  enum : uint32_t {
    BROWSE_SINGLE = 0x1,
    BROWSE_ADD = 0x2,
    BROWSE_TOGGLE = 0x4,
    BROWSE_EXTENDED = 0x8,
    BROWSE_CHOOSE_CHECKED = 0x10,  // read by file selectors: the choice is the checked items
    BROWSE_TRISTATE = 0x100,       // hierarchical check marks with exclusions
  };
  // The mark sets; MARK_CURRENT names the current item and the open folder in lastChange.
  enum : int {
    MARK_SELECTED = 0,
    MARK_CHECKED,
    MARK_EXCLUDED,
    MARK_DISABLED,
    MARK_HIDDEN,
    MARK_CHILDLESS,
    MARK_SETS,
    MARK_CURRENT = MARK_SETS,
  };
  enum : int { CHANGE_NONE = 0, CHANGE_ADDED, CHANGE_REMOVED, CHANGE_CURRENT, CHANGE_FOLDER };
  // Check states, and what checkItem is asked to do.
  enum : int { CHECK_OFF = 0, CHECK_ON, CHECK_PARTIAL, CHECK_TOGGLE = 2 };
  // Flags of createIterator.
  enum : uint32_t { ITERATE_FIRST = 0x1 };
  // Modifiers that selectItem reads.
  enum : uint32_t { MODIFIER_SHIFT = 0x1, MODIFIER_CONTROL = 0x4 };

  // The notice being sent: its item lives only as long as the notice.
  struct Change {
    const CvBrowserItem* item = nullptr;
    int set = MARK_CURRENT;
    int code = CHANGE_NONE;
  };

  // The walk over the children of an item. current() belongs to the iterator and is valid until
  // it moves.
  class iterator : public CvIterator::iterator {
   public:
    // True when the walk could start, also over an empty folder.
    virtual bool first() = 0;
    virtual CvBrowserItem* current() = 0;
    CvBrowserItem* get() { return current(); }
    CvBrowserItem* operator->() { return current(); }
    CvBrowserItem& operator*() { return *get(); }
  };

  explicit CvBrowser(UiApp* app);
  ~CvBrowser() override;

  UiApp* getApp() const { return app_; }

  // ---- What views ask of every item. Where the item comes from a mounted browser, that browser
  // answers.

  // Null for parent means the root. Null when there is nothing to walk; with ITERATE_FIRST the
  // walk has already begun.
  virtual std::unique_ptr<iterator> createIterator(const CvBrowserItem* parent,
                                                   uint32_t flags = ITERATE_FIRST);
  virtual bool isShown(const CvBrowserItem& item);
  virtual bool isSelected(const CvBrowserItem& item);
  virtual bool isEnabled(const CvBrowserItem& item);
  virtual int getCheckState(const CvBrowserItem& item);
  virtual bool mayHaveChildren(const CvBrowserItem& item);
  // Views insert only visible items.
  virtual bool isVisible(const CvBrowserItem& item);
  // Whether the item may be the user's choice.
  virtual bool acceptsItem(const CvBrowserItem& item);
  virtual bool isMarked(int set, const CvBrowserItem& item);
  // Coalesces: the requests of one turn of the event loop give one delivery. From any thread.
  virtual void requestUpdate(uint32_t flags);
  virtual void refreshViews();
  virtual bool selectItem(const CvBrowserItem& item, int reason, uint32_t modifiers, bool notify);
  virtual bool checkItem(const CvBrowserItem& item, uint32_t modifiers, bool notify, int state);
  virtual bool activateItem(const CvBrowserItem& item, int reason, uint32_t modifiers, bool notify);
  // Icons belong to the application or to the browser. Sizes: 0 small, 1 large, 2 huge.
  virtual UiIcon* getIcon(const CvBrowserItem& item, int size);
  virtual UiIcon* getOpenIcon(const CvBrowserItem& item, int size);
  // How many icon layers views draw over the item's icon, and each of them.
  virtual int getItemImage(const CvBrowserItem& item);
  virtual UiIcon* getItemValue(const CvBrowserItem& item, int index, int size);
  virtual UiString getText(const CvBrowserItem& item);
  virtual UiString getLabel(const CvBrowserItem& item);
  virtual UiString getTypeText(const CvBrowserItem& item);
  virtual UiString getTipText(const CvBrowserItem& item);
  // Adds the browser's commands for the item; 1 when it added any.
  virtual int fillContextMenu(UiComposite* menu, const CvBrowserItem* item);
  // A view that has no context menu of its own for the item at screen point (x, y) asks this; not
  // 0 when the browser has dealt with it.
  virtual int queryItem(const CvBrowserItem* item, UiWindow* view, int x, int y);
  virtual int refreshItem(CvBrowserItem& item);
  // Negative, 0 or positive.
  virtual int compareItems(const CvBrowserItem& a, const UiString& text_a, const CvBrowserItem& b,
                           const UiString& text_b);
  virtual CvPreviewFactory getPreviewFactory(const CvBrowserItem& item);
  virtual CvBrowserItem* setCurrent(const CvBrowserItem* item, bool notify, uint32_t flags);
  virtual void setFolder(const CvBrowserItem* item, bool notify);
  virtual void mark(int set, const CvBrowserItem& item, bool on, bool notify);
  virtual void markInSet(CvBrowserMarkSet& set, const CvBrowserItem& item, bool on, bool notify);
  virtual const CvBrowserItem* getRoot() const { return root_.get(); }
  // The walk over the browser's own children of parent; null when they cannot be listed.
  virtual std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                                      const CvBrowserProviders* providers,
                                                      uint32_t flags);
  // Look an item up below base, by a key text or by name; null when there is none.
  virtual std::unique_ptr<CvBrowserItem> findItem(const CvBrowserItem* base, const UiString& key);
  virtual std::unique_ptr<CvBrowserItem> findItemByName(const CvBrowserItem* base,
                                                        const UiString& name);
  // A new item for the child `name` of parent.
  virtual std::unique_ptr<CvBrowserItem> makeChild(const CvBrowserItem& parent,
                                                   const UiString& name, bool existing_only);
  // The deepest item on the way from base towards target.
  virtual std::unique_ptr<CvBrowserItem> locate(const CvBrowserItem& base,
                                                const CvBrowserItem& target);
  virtual void onItemRemoved(const CvBrowserItem& item);
  virtual std::unique_ptr<CvBrowserItem> getPreviewItem(const CvBrowserItem& item);
  virtual UiIcon* loadIcon(const UiString& name, uint32_t options, UiColor transparent);
  virtual void processUpdate(uint32_t flags);

  // ---- The browser's own state.

  void setTarget(UiObject* target, UiMessageId message) {
    target_ = target;
    message_ = message;
  }
  UiObject* getTarget() const { return target_; }
  UiMessageId getMessage() const { return message_; }
  void setCommandHandler(std::unique_ptr<UiObject> handler) {
    command_handler_ = std::move(handler);
  }
  UiObject* getCommandHandler() const { return command_handler_.get(); }
  const CvBrowserItem* getCurrent() const { return current_.get(); }
  const CvBrowserItem* getFolder() const { return folder_.get(); }
  const Change& getLastChange() const { return last_change_; }
  uint32_t getOptions() const { return options_; }
  int getMarkMode() const { return mark_mode_; }

  CvBrowserItem* setCurrentItem(const CvBrowserItem* item, bool notify);
  void setFolderItem(const CvBrowserItem* item, bool notify);
  void reselectItem(const CvBrowserItem* item, bool notify);
  const CvBrowserItem* setRoot(const CvBrowserItem& item);
  void itemRemoved(const CvBrowserItem& item, bool notify);
  // Mounts provider's items under mountItem (null: nowhere in particular) and answers the key of
  // the record. A provider that is this browser counts as none.
  uint32_t attachProvider(const CvBrowserItem* mount_item, const CvBrowserItem& provider_root,
                          CvBrowser* provider, uint32_t flags);
  const CvBrowserProviders& getProviders() const { return providers_; }
  std::unique_ptr<CvBrowserItem> findByKey(const CvBrowserItem* base, const UiString& key);
  std::unique_ptr<CvBrowserItem> findByName(const CvBrowserItem* base, const UiString& name);
  std::unique_ptr<CvBrowserItem> getPreviewCurrent();

  // With mode 1, activating an item toggles its check mark; with 0 it selects it.
  void setMarkMode(int mode) { mark_mode_ = mode; }
  void setOptions(uint32_t options);
  void enableItem(const CvBrowserItem& item, bool enable, bool notify);
  void setHasChildren(const CvBrowserItem& item, bool has_children);
  // Appends clones of the members; false for an empty set.
  bool getMarked(int set, std::vector<std::unique_ptr<CvBrowserItem>>& list) const;
  // A walk that has begun over a mark set: the checked items as a backup takes them, the included
  // ones below a checked item with exclusions (check_iterator.h); any other set member by member.
  std::unique_ptr<iterator> createMarkIterator(int set);
  const CvBrowserItem* getFirstMarked(int set) const { return marks_[set]->first(); }
  const CvBrowserItem* getSelectedOrCurrent() const;
  bool isSetEmpty(int set) const { return marks_[set]->empty(); }
  void clearSet(int set, bool notify) { marks_[set]->clear(notify); }
  CvBrowserMarkSet& markSet(int set) { return *marks_[set]; }

  // Every live browser.
  static void refreshAll(uint32_t flags);
  static std::vector<CvBrowser*> liveBrowsers();

 protected:
  // The browser that answers for an item of a mounted browser, or null for this one's own.
  CvBrowser* providerOf(const CvBrowserItem& item) const;
  const CvBrowserProvider* providerRecordOf(const CvBrowserItem& item) const;

 private:
  friend class CvBrowserMarkSet;

  // What a mark set tells of a change.
  void announce(const CvBrowserItem& item, int set, int code, UiMessageType notice);
  void tellTarget(const CvBrowserItem* item, int set, int code);
  void findWalk(const CvBrowserItem* base, const UiString& text, bool by_name,
                std::unique_ptr<CvBrowserItem>& result);
  void prune();

  UiResult onSelected(const UiMessage& message);
  UiResult onDeselected(const UiMessage& message);
  UiResult onAddSelected(const UiMessage& message);
  UiResult onRemoveSelected(const UiMessage& message);
  UiResult onLabelUpdate(const UiMessage& message);
  UiResult onTipUpdate(const UiMessage& message);
  UiResult onUpdateChore(const UiMessage& message);
  UiResult onProviderChanged(const UiMessage& message);
  UiResult onProviderInserted(const UiMessage& message);
  UiResult onProviderDeleted(const UiMessage& message);

  UiApp* const app_;
  std::unique_ptr<CvBrowserItem> root_;
  std::unique_ptr<CvBrowserItem> current_;
  std::unique_ptr<CvBrowserItem> folder_;
  UiObject* target_ = nullptr;
  UiMessageId message_ = 0;
  std::unique_ptr<UiObject> command_handler_;
  std::atomic<uint32_t> pending_update_ = 0;
  uint32_t options_ = BROWSE_ADD;
  std::unique_ptr<CvBrowserMarkSet> marks_[MARK_SETS];
  CvBrowserProviders providers_;
  int mark_mode_ = 0;
  Change last_change_;
};

// The walk that lists a subclass's own children of an item, then what the browsers mounted under
// that item give: each mounted root itself, or its children, record by record in key order.
// A subclass implements first, ownValid and fetchCurrent for its own children, moves its own
// position in next and then calls this class's next.
class CvBrowserIterator : public CvBrowser::iterator {
 public:
  // `providers` may be null: nothing is mounted.
  CvBrowserIterator(const CvBrowserItem& parent, const CvBrowserProviders* providers);
  ~CvBrowserIterator() override;

  void next() override;
  bool isValid() override;
  CvBrowserItem* current() override;

  const CvBrowserItem& parent() const { return *parent_; }

 protected:
  // Fills `cached` for the position; the base knows only the mounted roots.
  virtual void fetchCurrent();
  // True while the subclass's own children last.
  virtual bool ownValid() = 0;
  // Set by fetchCurrent; dropped at every move.
  std::unique_ptr<CvBrowserItem> cached;

  // Moves on to the mounted items once the own ones are exhausted, or at once when there are
  // none: a subclass's first calls it when its own listing is empty.
  void startMounts();

 private:
  void settleMount();

  std::unique_ptr<CvBrowserItem> parent_;
  std::vector<CvBrowserProvider> mounts_;
  // -1 until the own children are exhausted.
  ptrdiff_t mount_pos_ = -1;
  std::unique_ptr<CvBrowser::iterator> sub_;
};

template <class Predicate>
void CvBrowserMarkSet::removeIf(Predicate drop, bool notify) {
  std::vector<std::unique_ptr<CvBrowserItem>> gone;
  {
    const MutexGuard guard(lock_);
    for (auto it = items_.begin(); it != items_.end();) {
      if (drop(static_cast<const CvBrowserItem&>(**it))) {
        const CvBrowserItem* member = it->get();
        const auto range = by_key_.equal_range(member->hashKey());
        for (auto at = range.first; at != range.second; ++at) {
          if (at->second == member) {
            by_key_.erase(at);
            break;
          }
        }
        gone.push_back(std::move(*it));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& member : gone) announceRemoval(std::move(member), notify);
}

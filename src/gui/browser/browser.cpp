/*
 * Answers what views ask about items, either from its own state or by forwarding to the mounted
 * browser that the item belongs to. A change of the current item or folder stores a clone, tells
 * the target and calls requestUpdate. The flags gather in pending_update_ until processUpdate
 * takes them, drops outdated marks, prunes if asked and notifies the views. A browser that mounts
 * another attaches to it as a view, so the provider's updates join the same pending flags, while
 * its insertions and deletions are passed on at once.
 */
#include "gui/browser/browser.h"

#include <algorithm>
#include <utility>

#include "gui/application/application.h"
#include "gui/browser/simple_browser_item.h"
#include "gui/menus/menu_command.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/window.h"
#include "pictures/browser.h"
#include "texts/browser.h"

UI_DEFINE_CLASS(CvDocument, UiDocument, on<&CvDocument::onAttach>(SEL_CREATE, 0),
                on<&CvDocument::onDetach>(SEL_DESTROY, 0));

UI_DEFINE_CLASS(CvBrowserItem, UiObject);
UI_DEFINE_CLASS(CvSimpleBrowserItem, CvBrowserItem);

UI_DEFINE_CLASS(CvBrowser, CvDocument, on<&CvBrowser::onSelected>(SEL_SELECTED, 0),
                on<&CvBrowser::onDeselected>(SEL_DESELECTED, 0),
                on<&CvBrowser::onAddSelected>(SEL_COMMAND, CvBrowser::ID_ADD_SELECTED),
                on<&CvBrowser::onRemoveSelected>(SEL_DESELECTED, CvBrowser::ID_REMOVE_SELECTED),
                on<&CvBrowser::onLabelUpdate>(SEL_UPDATE, CvBrowser::ID_LABEL_OF_CURRENT),
                on<&CvBrowser::onTipUpdate>(SEL_UPDATE, CvBrowser::ID_TIP_OF_CURRENT),
                on<&CvBrowser::onUpdateChore>(SEL_CHORE, CvBrowser::ID_UPDATE_CHORE),
                on<&CvBrowser::onProviderChanged>(SEL_CHANGED, ID_PENDING_CHANGES),
                on<&CvBrowser::onProviderInserted>(SEL_INSERTED, ID_PENDING_CHANGES),
                on<&CvBrowser::onProviderDeleted>(SEL_DELETED, ID_PENDING_CHANGES));

namespace {

CvPreviewFactory default_preview_factory = nullptr;

// Every live browser; only the GUI thread makes and destroys browsers.
std::vector<CvBrowser*>& liveBrowserSet() {
  static std::vector<CvBrowser*> browsers;
  return browsers;
}

}  // namespace

void cvSetDefaultPreviewFactory(CvPreviewFactory factory) { default_preview_factory = factory; }
CvPreviewFactory cvDefaultPreviewFactory() { return default_preview_factory; }

// ---- The document.

void CvDocument::notifyViews(UiMessageType type, void* data) {
  // A view may detach, or another attach, while it hears the notice.
  const std::vector<UiObject*> views = views_;
  for (UiObject* view : views) {
    // The copied pointer is only compared until it is found in the current list; a view that
    // detached during an earlier notice is never followed.
    if (std::ranges::find(views_, view) != views_.end()) send(view, type, ID_PENDING_CHANGES, data);
  }
}

void CvDocument::onAttach(const UiMessage& message) {
  // A view that attaches twice is listed once, so it hears each notice once and a single detach
  // removes it.
  if (message.sender && std::ranges::find(views_, message.sender) == views_.end()) {
    views_.push_back(message.sender);
  }
}

void CvDocument::onDetach(const UiMessage& message) { std::erase(views_, message.sender); }

// ---- Provider records.

CvBrowserProvider::CvBrowserProvider(const CvBrowserProvider& other)
    : mountItem(cvClone(other.mountItem.get())),
      providerRoot(cvClone(other.providerRoot.get())),
      provider(other.provider),
      flags(other.flags) {}

CvBrowserProvider& CvBrowserProvider::operator=(const CvBrowserProvider& other) {
  // The temporary does the cloning and is then moved in, so the old items stay untouched until the
  // copies exist. Both records then refer to the same provider browser but own separate items.
  if (this != &other) *this = CvBrowserProvider(other);
  return *this;
}

CvBrowserProvider::~CvBrowserProvider() = default;

// ---- The browser.

CvBrowser::CvBrowser(UiApp* app) : app_(app) {
  for (int set = 0; set < MARK_SETS; ++set) {
    // The index given to each set is its place in marks_, so that a set can name itself in the
    // changes it reports.
    marks_[set] = std::make_unique<CvBrowserMarkSet>(*this, set);
  }
  liveBrowserSet().push_back(this);
}

CvBrowser::~CvBrowser() {
  // Queued calls are cancelled before anything is taken apart, so that no update chore reaches a
  // half-destroyed browser.
  if (UiCorvaneApp* corvane = UiCorvaneApp::instance()) corvane->cancelAsync(this, 0);
  std::erase(liveBrowserSet(), this);
  for (auto& [key, record] : providers_) {
    record.mountItem.reset();
    record.providerRoot.reset();
    // Detaches this browser from the provider's views, undoing the SEL_CREATE of attachProvider.
    // The record still holds its reference here; providers_.clear() lets go of it at the end.
    if (record.provider) send(record.provider.get(), SEL_DESTROY, 0);
  }
  folder_.reset();
  current_.reset();
  root_.reset();
  command_handler_.reset();
  for (auto& set : marks_) set.reset();
  providers_.clear();
}

const CvBrowserProvider* CvBrowser::providerRecordOf(const CvBrowserItem& item) const {
  // Record keys start at 1, so 0 means that the item carries none and the mounted roots have to be
  // compared one by one, in key order. A key without a record answers null and does not fall back
  // to that search.
  if (item.getKey() != 0) {
    const auto found = providers_.find(item.getKey());
    return found == providers_.end() ? nullptr : &found->second;
  }
  for (const auto& [key, record] : providers_) {
    if (record.providerRoot && record.providerRoot->relation(item) != REL_UNRELATED) {
      return &record;
    }
  }
  return nullptr;
}

CvBrowser* CvBrowser::providerOf(const CvBrowserItem& item) const {
  if (providers_.empty()) return nullptr;
  const CvBrowserProvider* record = providerRecordOf(item);
  // Null covers both an item of this browser and a record mounted without a provider; callers
  // treat the two alike and answer for themselves.
  return record ? record->provider.get() : nullptr;
}

std::unique_ptr<CvBrowser::iterator> CvBrowser::createIterator(const CvBrowserItem* parent,
                                                               uint32_t flags) {
  if (!parent) parent = root_.get();
  if (!parent || !mayHaveChildren(*parent)) return nullptr;
  // A provider's item is walked by the provider with its own records; this browser's records are
  // handed only to the walk over its own items.
  if (CvBrowser* provider = providerOf(*parent)) return provider->createIterator(parent, flags);
  std::unique_ptr<iterator> walk =
      createOwnIterator(*parent, providers_.empty() ? nullptr : &providers_, flags);
  if (!walk) {
    // Remembers the failed listing, so that mayHaveChildren answers false and the next call
    // returns early. The mark lasts until an update with UPDATE_CHILDREN or UPDATE_ENABLE clears
    // it.
    setHasChildren(*parent, false);
    return nullptr;
  }
  // The result of first is not passed on: a walk that is returned may still have no item, so
  // callers test isValid before they use current.
  if (flags & ITERATE_FIRST) walk->first();
  return walk;
}

bool CvBrowser::isShown(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->isShown(item) : true;
}

bool CvBrowser::isSelected(const CvBrowserItem& item) {
  // Looked up in this browser's own set even for an item of a provider, so each browser keeps a
  // selection of its own over shared items.
  return marks_[MARK_SELECTED]->contains(item);
}

bool CvBrowser::isEnabled(const CvBrowserItem& item) {
  // The set holds the exceptions: an item in no set is enabled, visible and taken to have
  // children.
  return !marks_[MARK_DISABLED]->contains(item);
}

bool CvBrowser::mayHaveChildren(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->mayHaveChildren(item) : !marks_[MARK_CHILDLESS]->contains(item);
}

bool CvBrowser::isVisible(const CvBrowserItem& item) {
  return !marks_[MARK_HIDDEN]->contains(item);
}

bool CvBrowser::acceptsItem(const CvBrowserItem&) { return true; }

bool CvBrowser::isMarked(int set, const CvBrowserItem& item) {
  // Checks go through getCheckState and not through plain membership; a partly checked item counts
  // as marked too.
  if (set == MARK_CHECKED) return getCheckState(item) != CHECK_OFF;
  return marks_[set]->contains(item);
}

void CvBrowser::requestUpdate(uint32_t flags) {
  // The flags must be in place before the chore is queued, or the chore could run without them.
  // Requests of UPDATE_CURRENT (0x20) and UPDATE_MARKS (0x40) before one delivery arrive together
  // as 0x60.
  pending_update_.fetch_or(flags);
  if (UiCorvaneApp* corvane = UiCorvaneApp::of(app_)) {
    corvane->executeAsync(this, ID_UPDATE_CHORE, nullptr, nullptr, true);
  } else {
    // Without the application's call queue there is no later turn to wait for.
    processUpdate(pending_update_.exchange(0));
  }
}

// Flags carried by the message itself are added to the pending ones, so a chore sent directly with
// flags works as well.
UiResult CvBrowser::onUpdateChore(const UiMessage& message) {
  // Taken before the delivery, so that what the delivery requests comes in the next one.
  const uint32_t flags = pending_update_.exchange(0) | static_cast<uint32_t>(message.integer());
  processUpdate(flags);
  return 1;
}

void CvBrowser::processUpdate(uint32_t flags) {
  // Comes before the pruning, which walks the tree through createIterator and would get no walk
  // for a folder still marked childless.
  if (flags & (UPDATE_CHILDREN | UPDATE_ENABLE)) marks_[MARK_CHILDLESS]->clear(false);
  // UPDATE_NO_PRUNE wins over UPDATE_PRUNE. UPDATE_ALL has both bits set, so it refreshes
  // everything but does not prune.
  if (!(flags & UPDATE_NO_PRUNE) && (flags & UPDATE_PRUNE)) prune();
  notifyViews(SEL_CHANGED, uiToData(static_cast<intptr_t>(flags)));
  if (app_) app_->refresh();
}

// An item is reachable when the walk from the root, through the children that contain it, comes
// to it. This finds what a walk of the whole tree would, without listing every folder of it.
void CvBrowser::prune() {
  const auto reachable = [this](const CvBrowserItem& item) {
    if (!root_) return false;
    std::unique_ptr<CvBrowserItem> node = root_->clone();
    // The limit ends the descent in a tree that keeps nesting; an item not met within 4096 levels
    // counts as unreachable.
    for (int depth = 0; depth < 4096; ++depth) {
      if (node->isSame(item)) return true;
      std::unique_ptr<iterator> walk = createIterator(node.get(), ITERATE_FIRST);
      std::unique_ptr<CvBrowserItem> next;
      for (; walk && walk->isValid(); walk->next()) {
        // The child is asked how it relates to the item: the same ends the search, containing it
        // makes the child the next level, and any other answer moves on to the next sibling. Only
        // the first child that contains the item is followed.
        const CvRelation relation = walk->current()->relation(item);
        if (relation == REL_SAME) return true;
        if (relation == REL_CONTAINS) {
          // current() belongs to the walk and is valid only until it moves, so the next level
          // needs a clone.
          next = walk->current()->clone();
          break;
        }
      }
      if (!next) return false;
      node = std::move(next);
    }
    return false;
  };
  if (current_ && !reachable(*current_)) setCurrentItem(nullptr, true);
  for (auto& set : marks_) {
    set->removeIf([&](const CvBrowserItem& member) { return !reachable(member); }, true);
  }
}

void CvBrowser::refreshViews() {
  // Sent at once, without passing through pending_update_, so flags already waiting there keep
  // their own delivery.
  notifyViews(SEL_CHANGED, uiToData(UPDATE_REFRESH));
  if (app_ && app_->getRootWindow()) app_->getRootWindow()->forceRefresh();
}

bool CvBrowser::activateItem(const CvBrowserItem& item, int reason, uint32_t modifiers,
                             bool notify) {
  // CHECK_TOGGLE has the same number as CHECK_PARTIAL, 2; as a request to checkItem it means a
  // flip, not a partial state.
  if (mark_mode_ == 1) return checkItem(item, modifiers, notify, CHECK_TOGGLE);
  return selectItem(item, reason, modifiers, notify);
}

UiIcon* CvBrowser::getIcon(const CvBrowserItem& item, int size) {
  // The same pattern serves the getters down to getTypeText: a provider answers for its items, and
  // for its own the base gives an empty answer that a subclass replaces.
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getIcon(item, size) : nullptr;
}

UiIcon* CvBrowser::getOpenIcon(const CvBrowserItem& item, int size) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getOpenIcon(item, size) : nullptr;
}

int CvBrowser::getItemImage(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getItemImage(item) : 0;
}

UiIcon* CvBrowser::getItemValue(const CvBrowserItem& item, int index, int size) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getItemValue(item, index, size) : nullptr;
}

UiString CvBrowser::getText(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getText(item) : UiString();
}

UiString CvBrowser::getLabel(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getLabel(item) : UiString();
}

UiString CvBrowser::getTypeText(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getTypeText(item) : UiString();
}

UiString CvBrowser::getTipText(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  // Unlike the getters above, an item of this browser falls back to its label, so a subclass that
  // supplies only getLabel has tips as well.
  return provider ? provider->getTipText(item) : getLabel(item);
}

int CvBrowser::fillContextMenu(UiComposite* menu, const CvBrowserItem* item) {
  // The handler decides by its answer to SEL_UPDATE whether the item has properties; on 0 no
  // command is added.
  if (!menu || !command_handler_ ||
      !send(command_handler_.get(), SEL_UPDATE, ID_PROPERTIES, const_cast<CvBrowserItem*>(item))) {
    return 0;
  }
  UiIcon* icon = app_ ? app_->getIconFromData(pictures::browser::kProperties) : nullptr;
  auto* command = new UiMenuCommand(menu, UiString(texts::kPropertiesCommand), icon,
                                    command_handler_.get(), ID_PROPERTIES, 0x4000000);
  command->enableChangeUpdates();
  // The command gets the caller's pointer and not a clone, so the item has to outlive every use
  // the command makes of it.
  command->setUserData(const_cast<CvBrowserItem*>(item));
  return 1;
}

int CvBrowser::queryItem(const CvBrowserItem*, UiWindow*, int, int) { return 0; }

int CvBrowser::refreshItem(CvBrowserItem& item) {
  item.refresh();
  return 1;
}

int CvBrowser::compareItems(const CvBrowserItem& a, const UiString& text_a, const CvBrowserItem& b,
                            const UiString& text_b) {
  // When the items come from two providers, the one of the first item decides. Only a pair without
  // any provider is ordered by text here.
  if (CvBrowser* provider = providerOf(a)) return provider->compareItems(a, text_a, b, text_b);
  if (CvBrowser* provider = providerOf(b)) return provider->compareItems(a, text_a, b, text_b);
  return UiString::compareCase(text_a, text_b);
}

CvPreviewFactory CvBrowser::getPreviewFactory(const CvBrowserItem& item) {
  CvBrowser* provider = providerOf(item);
  return provider ? provider->getPreviewFactory(item) : default_preview_factory;
}

void CvBrowser::tellTarget(const CvBrowserItem* item, int set, int code) {
  // Stored before the message goes out, so that the target can call getLastChange while it handles
  // it. A new current item and a new folder arrive as the same message with the same set, and only
  // the code tells them apart.
  last_change_ = {item, set, code};
  send(target_, SEL_CHANGED, message_, const_cast<CvBrowserItem*>(item));
}

CvBrowserItem* CvBrowser::setCurrent(const CvBrowserItem* item, bool notify, uint32_t flags) {
  // The clone is made before the old item is released, so the argument may be the current item
  // itself. Without notify, neither the target nor the views learn of the change from here.
  current_ = cvClone(item);
  if (notify) {
    tellTarget(current_.get(), MARK_CURRENT, CHANGE_CURRENT);
    requestUpdate(flags);
  }
  return current_.get();
}

void CvBrowser::setFolder(const CvBrowserItem* item, bool notify) {
  folder_ = cvClone(item);
  if (notify) {
    tellTarget(folder_.get(), MARK_CURRENT, CHANGE_FOLDER);
    // Folder changes share UPDATE_CURRENT with the current item; the views get no flag that tells
    // the two apart.
    requestUpdate(UPDATE_CURRENT);
  }
}

void CvBrowser::mark(int set, const CvBrowserItem& item, bool on, bool notify) {
  markInSet(*marks_[set], item, on, notify);
}

void CvBrowser::markInSet(CvBrowserMarkSet& set, const CvBrowserItem& item, bool on, bool notify) {
  if (on) {
    set.add(item, notify);
  } else {
    set.remove(item, notify);
  }
  // Requested whatever notify says and even when the set did not change; notify governs only the
  // notices that the set sends.
  requestUpdate(UPDATE_MARKS);
}

std::unique_ptr<CvBrowser::iterator> CvBrowser::createOwnIterator(const CvBrowserItem&,
                                                                  const CvBrowserProviders*,
                                                                  uint32_t) {
  // Null tells createIterator that the item cannot be listed, so in a browser that does not
  // override this each own item that is walked ends up marked childless.
  return nullptr;
}

std::unique_ptr<CvBrowserItem> CvBrowser::findItem(const CvBrowserItem*, const UiString&) {
  return nullptr;
}

std::unique_ptr<CvBrowserItem> CvBrowser::findItemByName(const CvBrowserItem*, const UiString&) {
  return nullptr;
}

std::unique_ptr<CvBrowserItem> CvBrowser::makeChild(const CvBrowserItem&, const UiString&, bool) {
  return nullptr;
}

std::unique_ptr<CvBrowserItem> CvBrowser::locate(const CvBrowserItem& base,
                                                 const CvBrowserItem& target) {
  std::unique_ptr<CvBrowserItem> node = base.clone();
  // A walk down, not a recursion: a hostile tree cannot run the stack out.
  for (int depth = 0; depth < 4096; ++depth) {
    std::unique_ptr<CvBrowserItem> inner;
    for (auto walk = createIterator(node.get(), ITERATE_FIRST); walk && walk->isValid();
         walk->next()) {
      // Only a child that strictly contains the target is entered, so the answer stops one level
      // above it: from A towards A/B/C it is A/B. When no child contains the target, the answer is
      // a clone of base.
      if (walk->current()->relation(target) == REL_CONTAINS) {
        inner = walk->current()->clone();
        break;
      }
    }
    if (!inner) break;
    node = std::move(inner);
  }
  return node;
}

void CvBrowser::onItemRemoved(const CvBrowserItem&) {}

std::unique_ptr<CvBrowserItem> CvBrowser::getPreviewItem(const CvBrowserItem& item) {
  return item.clone();
}

UiIcon* CvBrowser::loadIcon(const UiString& name, uint32_t options, UiColor transparent) {
  return app_ ? app_->getIconByName(name, options, transparent) : nullptr;
}

CvBrowserItem* CvBrowser::setCurrentItem(const CvBrowserItem* item, bool notify) {
  if (!current_ && !item) return nullptr;
  // Choosing the same item again is silent; reselectItem is the way to have it announced once
  // more.
  if (cvSameItem(current_.get(), item)) return current_.get();
  return setCurrent(item, notify, UPDATE_CURRENT);
}

void CvBrowser::setFolderItem(const CvBrowserItem* item, bool notify) {
  if (!folder_ && !item) return;
  if (cvSameItem(folder_.get(), item)) return;
  setFolder(item, notify);
}

void CvBrowser::reselectItem(const CvBrowserItem* item, bool notify) {
  if (cvSameItem(current_.get(), item)) {
    tellTarget(current_.get(), MARK_CURRENT, CHANGE_CURRENT);
    // Its own flag lets views tell a repeated choice from a change of the current item.
    requestUpdate(UPDATE_RESELECT);
  } else {
    setCurrent(item, notify, UPDATE_CURRENT);
  }
}

const CvBrowserItem* CvBrowser::setRoot(const CvBrowserItem& item) {
  // The old root is kept until the end because the folder and the current item are compared with
  // it below. It also keeps the argument alive when a caller passes the present root.
  std::unique_ptr<CvBrowserItem> old_root = std::exchange(root_, item.clone());
  if (folder_) {
    // A folder that was the old root follows to the new one, a folder unrelated to the new root is
    // cleared, and one that is still related stays. The current item is treated the same way
    // below.
    if (old_root && folder_->isSame(*old_root)) {
      setFolderItem(root_.get(), true);
    } else if (root_->relation(*folder_) == REL_UNRELATED) {
      setFolderItem(nullptr, true);
    }
  }
  if (current_) {
    if (old_root && current_->isSame(*old_root)) {
      setCurrentItem(root_.get(), true);
    } else if (root_->relation(*current_) == REL_UNRELATED) {
      setCurrentItem(nullptr, true);
    }
  }
  old_root.reset();
  // UPDATE_ROOT is 0x11, that is UPDATE_CHILDREN and UPDATE_ENABLE together, so its delivery also
  // clears the childless marks.
  requestUpdate(UPDATE_ROOT);
  return root_.get();
}

void CvBrowser::itemRemoved(const CvBrowserItem& item, bool notify) {
  // The argument may be the current item, the folder or a member of a mark set, all of which are
  // released below; the clone outlives them.
  const std::unique_ptr<CvBrowserItem> gone = item.clone();
  // The views hear of the removal first, while the current item, the folder and the marks still
  // hold the item.
  if (notify) notifyViews(SEL_DELETED, gone.get());
  if (cvSameItem(current_.get(), gone.get())) setCurrentItem(nullptr, notify);
  if (cvSameItem(folder_.get(), gone.get())) setFolderItem(nullptr, notify);
  for (int set = 0; set < MARK_SETS; ++set) mark(set, *gone, false, notify);
  onItemRemoved(*gone);
}

uint32_t CvBrowser::attachProvider(const CvBrowserItem* mount_item,
                                   const CvBrowserItem& provider_root, CvBrowser* provider,
                                   uint32_t flags) {
  // A record that named this browser as its provider would make providerOf answer this, and calls
  // such as isShown would then forward to themselves without end.
  if (provider == this) provider = nullptr;
  if (provider) send(provider, SEL_CREATE, 0);
  // The first record gets key 1, which leaves 0 free for items without a key. Counting the records
  // gives a new key only as long as none is taken out of the map.
  const auto key = static_cast<uint32_t>(providers_.size() + 1);
  CvBrowserProvider record;
  record.mountItem = cvClone(mount_item);
  record.providerRoot = provider_root.clone();
  record.providerRoot->setKey(key);
  record.provider = Processor::AutoRef<CvBrowser>(provider);
  record.flags = flags;
  providers_[key] = std::move(record);
  return key;
}

void CvBrowser::findWalk(const CvBrowserItem* base, const UiString& text, bool by_name,
                         std::unique_ptr<CvBrowserItem>& result) {
  for (const auto& [key, record] : providers_) {
    if (!record.provider) continue;
    const CvBrowserItem* start = record.providerRoot.get();
    // A base related to the mounted root narrows the search to that place; otherwise the provider
    // searches from its root.
    if (base && record.providerRoot->relation(*base) != REL_UNRELATED) start = base;
    result = by_name ? record.provider->findItemByName(start, text)
                     : record.provider->findItem(start, text);
    if (result) {
      // The key leads providerRecordOf straight to this record, so later questions about the found
      // item go to the right provider.
      result->setKey(key);
      return;
    }
  }
  const CvBrowserItem* start = base;
  // The browser's own tree is searched last, from base if it is related to the root and otherwise
  // from the root. With neither a base nor a root the result stays null.
  if (root_ && !(base && root_->relation(*base) != REL_UNRELATED)) start = root_.get();
  if (!start) return;
  result = by_name ? findItemByName(start, text) : findItem(start, text);
}

std::unique_ptr<CvBrowserItem> CvBrowser::findByKey(const CvBrowserItem* base,
                                                    const UiString& key) {
  std::unique_ptr<CvBrowserItem> result;
  findWalk(base, key, false, result);
  return result;
}

std::unique_ptr<CvBrowserItem> CvBrowser::findByName(const CvBrowserItem* base,
                                                     const UiString& name) {
  std::unique_ptr<CvBrowserItem> result;
  findWalk(base, name, true, result);
  return result;
}

std::unique_ptr<CvBrowserItem> CvBrowser::getPreviewCurrent() {
  if (!current_) return nullptr;
  CvBrowser* provider = providerOf(*current_);
  return provider ? provider->getPreviewItem(*current_) : getPreviewItem(*current_);
}

std::vector<CvBrowser*> CvBrowser::liveBrowsers() { return liveBrowserSet(); }

void CvBrowser::refreshAll(uint32_t flags) {
  // Works on a copy because requestUpdate delivers at once when there is no call queue, and a
  // browser made during that would change the list under the loop.
  const std::vector<CvBrowser*> browsers = liveBrowserSet();
  for (CvBrowser* browser : browsers) browser->requestUpdate(flags);
}

// ---- Messages.

UiResult CvBrowser::onSelected(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  // Set without a notice, so the target is not told of a new current item; the views still learn
  // of it through the update requested below.
  setCurrentItem(item, false);
  if (current_) {
    // With BROWSE_ADD, which is on by default, or BROWSE_EXTENDED, the item joins the selection as
    // well, and this time with a notice.
    if (options_ & (BROWSE_ADD | BROWSE_EXTENDED)) marks_[MARK_SELECTED]->add(*item, true);
    requestUpdate(UPDATE_CURRENT);
  }
  return 0;
}

UiResult CvBrowser::onDeselected(const UiMessage& message) {
  // The current item stays when it is the one deselected; another is dropped without a notice.
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (current_ && !cvSameItem(current_.get(), item)) {
    current_.reset();
    requestUpdate(UPDATE_CURRENT);
  }
  return 0;
}

UiResult CvBrowser::onAddSelected(const UiMessage& message) {
  auto* item = static_cast<CvBrowserItem*>(message.data);
  if (item && isEnabled(*item)) {
    marks_[MARK_SELECTED]->add(*item, false);
    // The set is changed silently and the views are told here, so they hear SEL_SELECTED even for
    // an item that was already in it.
    notifyViews(SEL_SELECTED, item);
  }
  return 1;
}

UiResult CvBrowser::onRemoveSelected(const UiMessage& message) {
  auto* item = static_cast<CvBrowserItem*>(message.data);
  // There is no isEnabled test as there is for adding: an item disabled after it was selected can
  // still be taken out.
  if (item) {
    marks_[MARK_SELECTED]->remove(*item, false);
    notifyViews(SEL_DESELECTED, item);
  }
  return 1;
}

UiResult CvBrowser::onLabelUpdate(const UiMessage& message) {
  // Without a current item the sender gets no command and keeps the text it shows.
  if (!current_) return 0;
  UiString label = getLabel(*current_);
  command(message.sender, ID_SETSTRINGVALUE, &label);
  return 1;
}

UiResult CvBrowser::onTipUpdate(const UiMessage& message) {
  if (!current_) return 0;
  UiString tip = getTipText(*current_);
  command(message.sender, ID_SETSTRINGVALUE, &tip);
  return 1;
}

UiResult CvBrowser::onProviderChanged(const UiMessage& message) {
  // The provider's flags are treated as a request of this browser's own: UPDATE_PRUNE from a
  // provider also prunes the marks and the current item here.
  requestUpdate(static_cast<uint32_t>(message.integer()));
  return 1;
}

UiResult CvBrowser::onProviderInserted(const UiMessage& message) {
  // Passed on within the provider's own notice, not queued, so the item pointer is used only while
  // that notice is being sent.
  notifyViews(SEL_INSERTED, message.data);
  return 1;
}

UiResult CvBrowser::onProviderDeleted(const UiMessage& message) {
  notifyViews(SEL_DELETED, message.data);
  return 1;
}

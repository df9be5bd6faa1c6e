#include "gui/browser/file_name_field.h"

#include <algorithm>
#include <string>

#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_lookup.h"
#include "gui/lists/list.h"
#include "gui/lists/text_field.h"
#include "gui/menus/menu_button.h"
#include "gui/toolkit/app.h"
#include "runtime/base/shown_name.h"
#include "texts/file_selection.h"

UI_DEFINE_CLASS(
    CvFileNameField, UiComboBox, on<&CvFileNameField::onTextChanged>(SEL_CHANGED, 0),
    on<&CvFileNameField::onBrowserChanges>(SEL_CHANGED, ID_PENDING_CHANGES),
    on<&CvFileNameField::onTextCommitted>(SEL_COMMAND, 0),
    on<&CvFileNameField::onFocusLost>(SEL_FOCUSOUT, 0),
    on<&CvFileNameField::onStartCompletion>(SEL_TIMEOUT, CvFileNameField::ID_START_COMPLETION),
    on<&CvFileNameField::onStartCompletion>(SEL_CHORE, CvFileNameField::ID_START_COMPLETION),
    on<&CvFileNameField::onCompletionStep>(SEL_CHORE, CvFileNameField::ID_COMPLETION_STEP),
    on<&CvFileNameField::onStartResolution>(SEL_TIMEOUT, CvFileNameField::ID_RESOLVE,
                                            CvFileNameField::ID_RESOLVE_COMPLETE),
    on<&CvFileNameField::onStartResolution>(SEL_CHORE, CvFileNameField::ID_RESOLVE,
                                            CvFileNameField::ID_RESOLVE_COMPLETE),
    on<&CvFileNameField::onApply>(SEL_TIMEOUT, CvFileNameField::ID_APPLY),
    on<&CvFileNameField::onPopupClosed>(SEL_COMMAND, ID_UNPOST),
    on<&CvFileNameField::onClosePopup>(SEL_CHORE, CvFileNameField::ID_CLOSE_POPUP),
    on<&CvFileNameField::onResolved>(SEL_CHORE, CvFileNameField::ID_RESOLVED));

namespace {

using namespace file_name_lookup;

// Sets the flag while it lives.
struct FlagGuard {
  explicit FlagGuard(bool& flag) : flag(flag) { flag = true; }
  ~FlagGuard() { flag = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
  bool& flag;
};

// Shows the wait cursor while the GUI thread resolves.
struct WaitCursor {
  explicit WaitCursor(UiApp* app) : app(app) { app->beginWaitCursor(); }
  ~WaitCursor() { app->endWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  UiApp* app;
};

// The data of a text change that asks for the resolution at once.
void* const kResolveNow = reinterpret_cast<void*>(intptr_t{1});

template <class Record>
Record* recordOf(const UiMessage& message) {
  return static_cast<Record*>(static_cast<UiCorvaneApp::choreParam*>(message.data));
}

// `name` with the extension, unless the name has a dot of its own past its first character.
UiString withExtension(const UiString& name, const UiString& extension) {
  if (name.empty() || extension.empty()) return name;
  const std::u16string_view view = name.view();
  const size_t dot = view.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) return name;
  return name + extension;
}

// On the task's worker: what the text names, starting at the record's folder.
// What the text names, from the record's folder: with the whole text a folder, or else the
// deepest folder that a leading part names and the name that follows it.
void resolveText(CvFileBrowser& browser, CvFileNameField::choreFindData& record) {
  std::u16string_view text = record.text.view();
  if (record.wholeText) {
    while (!text.empty() && record.startFolder->isSeparator(text.back())) text.remove_suffix(1);
  }
  Located found = locate(*record.startFolder, text);
  if (!found.folder) return;
  browser.refreshItem(*found.folder);
  // The separators after the folder's part belong to the path: a name never begins with one.
  size_t consumed = found.consumed;
  while (consumed < text.size() && record.startFolder->isSeparator(text[consumed])) ++consumed;
  record.name = UiString(text.substr(consumed));
  record.wholeText = record.name.empty();
  record.resolved = std::move(found.folder);
}

// On the task's worker: what the text names, starting at the record's folder.
bool resolveOnWorker(CvFileBrowser& browser, CvThreadManager& task,
                     CvFileNameField::choreFindData& record) {
  resolveText(browser, record);
  if (!task.isEnabled() || !record.resolved) return record.wholeText;
  if (!record.wholeText) {
    const UiString full = withExtension(record.name, record.extension);
    auto* folder = dynamic_cast<CvFileBrowserItem*>(record.resolved.get());
    if (!folder) {
      if (browser.mayHaveChildren(*record.resolved)) {
        std::unique_ptr<CvBrowserItem> child;
        if (full != record.name) child = browser.makeChild(*record.resolved, record.name, true);
        if (!child) child = browser.makeChild(*record.resolved, full, false);
        record.resolved = std::move(child);
      }
    } else if (browser.mayHaveChildren(*folder) && folder->getItemDirectory()) {
      std::unique_ptr<i_dir::iterator> entry =
          folder->getItemDirectory()->Find((full == record.name ? record.name : full).view());
      if (entry && entry->ok()) record.entry = std::move(entry);
    } else {
      record.complete = false;
    }
  } else {
    // Lists the folder once here, so that the GUI thread finds it read.
    static_cast<void>(browser.createIterator(record.resolved.get()));
  }
  return true;
}

}  // namespace

CvFileNameField::choreFindData::choreFindData() = default;
CvFileNameField::choreFindData::~choreFindData() = default;
CvFileNameField::choreAutoData::choreAutoData() = default;
// The walk goes before the folder that it lists.
CvFileNameField::choreAutoData::~choreAutoData() { iterator.reset(); }

CvFileNameField::CvFileNameField(UiComposite* parent, CvFileBrowser* browser, uint32_t options,
                                 const UiRectangle& bounds, const UiPadding& padding)
    : UiComboBox(parent, 0, 0, nullptr, 0, options, bounds, padding), browser_(browser) {
  enableChangeUpdates();
}

CvFileNameField::~CvFileNameField() {
  completion_task_.stop(ID_COMPLETION_STEP);
  resolve_task_.stop(ID_RESOLVED);
  if (UiCorvaneApp* app = UiCorvaneApp::of(getApp())) app->cancelAsync(this, 0);
  if (UiApp* app = getApp()) {
    apply_timer_ = app->removeTimeout(apply_timer_);
    provisional_timer_ = app->removeTimeout(provisional_timer_);
    apply_chore_ = app->removeChore(apply_chore_);
  }
}

void CvFileNameField::create() {
  UiComboBox::create();
  if (!attached_ && browser_) {
    send(browser_, SEL_CREATE, 0);
    attached_ = true;
  }
  showHistory();
}

void CvFileNameField::destroy() {
  UiComboBox::destroy();
  if (attached_ && browser_) {
    send(browser_, SEL_DESTROY, 0);
    attached_ = false;
  }
}

void CvFileNameField::moveCaretToEnd() { getField()->moveCaret(getText().length()); }

// The list goes as the user types on, open or not: the text stays as typed, with its caret and
// selection, where a list closed by the user leaves the whole text selected.
void CvFileNameField::closePopup() {
  UiTextField* field = getField();
  const int anchor = field->getAnchor();
  const int cursor = field->getCursor();
  command(getButton(), ID_UNPOST, kResolveNow);
  field->selectRange(anchor, cursor - anchor);
}

// ---- Typing.

UiResult CvFileNameField::onTextChanged(const UiMessage& message) {
  UiApp* app = getApp();
  apply_timer_ = app->removeTimeout(apply_timer_);
  if (getText().empty()) {
    provisional_ = false;
    if (CvFileBrowserItem* current = browser_ ? browser_->getCurrentFileItem() : nullptr) {
      const CvDirectory folder = current->getItemDirectory();
      if (folder) {
        browser_->setFolderDirectory(folder, false);
        CvFileBrowserItem pending(folder);
        pending.setKey(current->getKey());
        browser_->setPendingItem(&pending);
        synchronise(pending);
      }
    }
  } else {
    pending_ = true;
    if (!provisional_timer_)
      provisional_timer_ = app->addTimeout(kProvisionalDelay, this, ID_APPLY);
    if (message.data == kResolveNow) {
      if (!apply_chore_) apply_chore_ = app->addChore(this, ID_RESOLVE_COMPLETE);
    } else {
      apply_timer_ =
          app->addTimeout(kApplyDelay, this, message.data ? ID_RESOLVE_COMPLETE : ID_RESOLVE);
    }
  }
  notify(SEL_CHANGED, message.data);
  return 1;
}

UiResult CvFileNameField::onTextCommitted(const UiMessage& message) {
  // A text still being looked up is looked up now, so that the default button that takes the same
  // Return acts on what the whole text names.
  const bool resolve_now = isPending();
  if (resolve_now) {
    UiApp* app = getApp();
    apply_timer_ = app->removeTimeout(apply_timer_);
    provisional_timer_ = app->removeTimeout(provisional_timer_);
    apply_chore_ = app->removeChore(apply_chore_);
    resolve_task_.stop(ID_RESOLVED);
    resolveNow();
  }
  notify(SEL_CHANGED, message.data);
  notify(SEL_COMMAND, message.data);
  cancelCompletion();
  showHistory();
  moveCaretToEnd();
  if (!resolve_now) {
    // A text whose look-up already found its item gets no stand-in while it is looked up again:
    // the stand-in would turn the default button off under the same Return.
    const bool found = synced_item_ && looked_up_text_ == getText();
    handle(this, uiSelector(SEL_CHANGED, 0), nullptr);
    if (found) provisional_timer_ = getApp()->removeTimeout(provisional_timer_);
  }
  return 0;
}

UiResult CvFileNameField::onFocusLost(const UiMessage& message) {
  cancelCompletion();
  UiWindow::onFocusOut(message);
  return 1;
}

// ---- The resolution.

std::unique_ptr<CvFileNameField::choreFindData> CvFileNameField::makeFindRecord(bool from_timer) {
  const UiString text = getText();
  const CvBrowserItem* folder = browser_ ? browser_->getFolder() : nullptr;
  if (text.empty() || !folder) return nullptr;
  auto record = std::make_unique<choreFindData>();
  record->text = text;
  record->fromTimer = from_timer;
  record->wholeText = folder->isSeparator(text.view().back());
  if (!record->wholeText) {
    if (const CvFileFilter* filter = browser_->getCurrentFilter();
        filter && !filter->defaultExtension.empty()) {
      record->extension = u"." + filter->defaultExtension;
    }
  }
  record->startFolder = ownCopy(*folder);
  if (!record->startFolder) {
    // A folder without a directory of its own (a backup place that another browser lists beside
    // the drives): the text is looked up from the drives.
    std::unique_ptr<i_dir> start = browser_->getStartDirectory();
    if (!start) return nullptr;
    record->startFolder = std::make_unique<CvFileBrowserItem>(CvDirectory(std::move(start)));
  }
  return record;
}

UiResult CvFileNameField::onStartResolution(const UiMessage& message) {
  if (message.type() == SEL_TIMEOUT) {
    apply_timer_ = {};
  } else {
    apply_chore_ = {};
  }
  std::unique_ptr<choreFindData> record = makeFindRecord(message.type() == SEL_TIMEOUT);
  if (!record) {
    command(getButton(), ID_UNPOST, nullptr);
    return 0;
  }
  record->complete = message.id() == ID_RESOLVE_COMPLETE;
  startResolution(std::move(record));
  return 0;
}

void CvFileNameField::startResolution(std::unique_ptr<choreFindData> record) {
  resolve_task_.stop(ID_RESOLVED);
  resolve_task_.renew(this);
  const bool completes = hasOption(FILENAMEFIELD_COMPLETE);
  // The worker keeps the browser alive by its own reference: the field does not own it.
  resolve_task_.start([task = resolve_task_.task(),
                       browser = Processor::AutoRef<CvFileBrowser>(browser_),
                       record = record.release(), completes]() mutable -> intptr_t {
    std::unique_ptr<choreFindData> owned(record);
    if (!resolveOnWorker(*browser, *task, *owned)) return 0;
    if (owned->complete && completes) task->post(ID_START_COMPLETION);
    task->post(ID_RESOLVED, owned.release());
    return 1;
  });
}

UiResult CvFileNameField::onResolved(const UiMessage& message) {
  if (choreFindData* record = recordOf<choreFindData>(message)) applyResult(*record);
  return 1;
}

void CvFileNameField::applyResult(choreFindData& record, bool provisional) {
  // A result for a text that has changed since leaves the look-up to come, as does an item that
  // only stands in for the text.
  pending_ = record.text != getText();
  provisional_ = provisional;
  looked_up_text_ = pending_ || provisional_ ? UiString() : record.text;
  // The text has its item: a stand-in would only replace it. The next change starts a new burst.
  if (!pending_ && !provisional_) provisional_timer_ = getApp()->removeTimeout(provisional_timer_);
  if (!browser_) return;
  auto* folder = dynamic_cast<CvFileBrowserItem*>(record.resolved.get());
  if (record.entry && folder) {
    std::unique_ptr<CvFileBrowserItem> item = folder->createChild(*record.entry);
    if (record.fromTimer) browser_->setPendingItem(item.get());
    synchronise(*item);
  } else if (record.resolved && !record.wholeText) {
    if (folder && !folder->isContainerItem() && folder->exists()) {
      // The text named an existing file outright.
      if (record.fromTimer) browser_->setPendingItem(folder);
      synchronise(*folder);
    } else if (folder) {
      const UiString name = withExtension(record.name, record.extension);
      CvFileBrowserItem item(folder->getItemDirectory(), std::u16string(name.view()), true);
      if (record.startFolder) item.setKey(record.startFolder->getKey());
      if (record.fromTimer) browser_->setPendingItem(&item);
      synchronise(item);
    } else {
      std::unique_ptr<CvBrowserItem> child;
      const UiString full = withExtension(record.name, record.extension);
      if (full != record.name) child = browser_->makeChild(*record.resolved, full, true);
      synchronise(child ? *child : *record.resolved);
    }
  } else if (record.resolved) {
    browser_->setHasChildren(*record.resolved, true);
    if (folder) folder->setFlags(folder->getFlags() | CvFileBrowserItem::FLAG_EXPAND);
    browser_->setFolderItem(record.resolved.get(), false);
    if (record.fromTimer) browser_->setPendingItem(record.resolved.get());
    synchronise(*record.resolved);
  }
}

void CvFileNameField::synchronise(const CvBrowserItem& item) {
  // The browser tells its views and its target of the selection while it makes it. A pending
  // text that those notices ask to look up at once is looked up once the selection is made: a
  // selection made inside this one would leave this older one's marks standing.
  const auto select = [this](auto&& call) {
    selecting_ = true;
    call();
    selecting_ = false;
    if (std::exchange(resolve_after_selection_, false)) resolveNow();
  };
  if (cvSameItem(synced_item_.get(), &item)) {
    auto* synced = dynamic_cast<CvFileBrowserItem*>(synced_item_.get());
    auto* file = dynamic_cast<const CvFileBrowserItem*>(&item);
    if (synced && file &&
        ((synced->getFlags() ^ file->getFlags()) & CvFileBrowserItem::FLAG_EXPAND)) {
      synced_item_ = item.clone();
      select([&] { browser_->reselectItem(&item, true); });
    }
    return;
  }
  synced_item_ = item.clone();
  // The selector may bring the field's synced item up to the browser's current one during the
  // notices: select a copy that outlives the call.
  const std::unique_ptr<CvBrowserItem> chosen = item.clone();
  select([&] { browser_->selectItem(*chosen, 0, 0, true); });
}

UiResult CvFileNameField::onApply(const UiMessage& message) {
  const bool from_timer = message.data != nullptr;
  if (from_timer) provisional_timer_ = {};
  if (!pending_) return 1;
  if (!from_timer) pending_ = false;
  std::unique_ptr<choreFindData> record = makeFindRecord(true);
  if (!record || !browser_) return 1;
  std::unique_ptr<i_dir> start = browser_->getStartDirectory();
  if (!start) return 1;
  if (!from_timer) {
    const WaitCursor wait(getApp());
    resolveText(*browser_, *record);
    if (record->resolved && !record->wholeText) {
      record->resolved = browser_->makeChild(*record->resolved, record->name, false);
    }
  } else {
    // A name typed for a second without a pause: the whole text, under the drives.
    record->resolved = std::make_unique<CvFileBrowserItem>(CvDirectory(std::move(start)));
    record->name = record->text;
  }
  applyResult(*record, from_timer);
  return 1;
}

void CvFileNameField::resolveNow() {
  if (!isPending() || resolving_) return;
  const FlagGuard resolving(resolving_);
  pending_ = true;
  UiApp* app = getApp();
  UiCorvaneApp* corvane = UiCorvaneApp::of(app);
  const WaitCursor wait(app);
  if (corvane) {
    corvane->beginBusy();
    // The text is painted, but no input is taken: the look-up may come in the middle of a key
    // press, whose own release, already queued, would reach the default button before the press.
    StatusRecord status;
    status.flags = StatusRecord::kText | StatusRecord::kNoEvents;
    status.text = Processor::String(UiString(texts::kPleaseWait).view());
    corvane->notify(status);
    app->pumpEvents();
  }
  handle(this, uiSelector(SEL_TIMEOUT, ID_APPLY), nullptr);
  if (corvane) corvane->endBusy();
}

// ---- The browser's changes.

UiResult CvFileNameField::onBrowserChanges(const UiMessage& message) {
  if (message.integer() & CvBrowser::UPDATE_REFRESH) commit_asked_ = true;
  return UiComboBox::onPendingChanges(message);
}

void CvFileNameField::processPendingChanges(uint32_t mask) {
  if ((mask & CvBrowser::UPDATE_CURRENT) && browser_) {
    const CvBrowserItem* current = browser_->getCurrent();
    if (!current) {
      if (isEnabled()) setText(UiString());
    } else if (!cvSameItem(synced_item_.get(), current)) {
      // As the browser shows it, which reads back as that very entry.
      const auto* file = dynamic_cast<const CvFileBrowserItem*>(current);
      const UiString path = file ? file->getShownPath() : current->getPath();
      if (path != getText()) {
        setText(path);
        moveCaretToEnd();
      }
      synced_item_ = current->clone();
      if (!isPending()) looked_up_text_ = path;
    }
  }
  if ((mask & CvBrowser::UPDATE_REFRESH) && std::exchange(commit_asked_, false) && pending_) {
    if (selecting_) {
      resolve_after_selection_ = true;
    } else {
      resolveNow();
    }
  }
}

// ---- The list.

void CvFileNameField::cancelCompletion() { completion_task_.stop(ID_COMPLETION_STEP); }

UiResult CvFileNameField::onPopupClosed(const UiMessage& message) {
  UiComboBox::onPaneClosed();
  cancelCompletion();
  showHistory();
  if (message.data != kResolveNow) moveCaretToEnd();
  return 0;
}

UiResult CvFileNameField::onClosePopup() {
  closePopup();
  return 1;
}

void CvFileNameField::fillFromHistory(std::set<UiString>& set, const UiString& upper_prefix) const {
  if (!browser_) return;
  size_t counted = set.size();
  for (const UiString& entry : browser_->getHistory()) {
    if (counted > kMostCandidates - 1) break;
    if (entry.empty()) continue;
    UiString upper = entry;
    upper.upper();
    if (!upper_prefix.empty() && !upper.startsWith(upper_prefix)) continue;
    set.insert(entry);
    ++counted;
  }
}

// The list's items change, and the text that the user typed stays.
void CvFileNameField::showNames(const std::set<UiString>& names) {
  UiList* list = getList();
  list->setCurrentItem(UiList::kNoItem);
  list->clearItems();
  for (const UiString& name : names) list->appendItem(name, nullptr, nullptr);
  setNumVisible(std::min(int(names.size()), kMostRows));
  recalc();
}

void CvFileNameField::showHistory() {
  if (list_mode_ == LIST_HISTORY) return;
  list_mode_ = LIST_HISTORY;
  std::set<UiString> names;
  fillFromHistory(names, UiString());
  showNames(names);
}

UiResult CvFileNameField::onStartCompletion() {
  cancelCompletion();
  completion_task_.renew(this);
  list_mode_ = LIST_COMPLETIONS;
  const UiString text = getText();
  std::unique_ptr<CvFileBrowserItem> start =
      browser_ && browser_->getFolder() ? ownCopy(*browser_->getFolder()) : nullptr;
  completion_task_.start([task = completion_task_.task(),
                          browser = Processor::AutoRef<CvFileBrowser>(browser_), text,
                          start = start.release()]() -> intptr_t {
    std::unique_ptr<CvFileBrowserItem> folder(start);
    auto record = std::make_unique<choreAutoData>();
    bool found = false;
    if (browser && folder && !text.empty() && browser->mayHaveChildren(*folder) &&
        task->isEnabled()) {
      Located located = locate(*folder, text.view());
      if (located.folder && browser->mayHaveChildren(*located.folder)) {
        record->scanFolder = std::move(located.folder);
        record->iterator = browser->createIterator(record->scanFolder.get());
        if (record->iterator && record->iterator->isValid()) {
          record->prefix = UiString(text.view().substr(0, located.consumed));
          record->partial = UiString(text.view().substr(located.consumed));
          record->partial.upper();
          record->text = text;
          record->text.upper();
          found = true;
        }
      }
    }
    if (found) {
      task->post(ID_COMPLETION_STEP, record.release());
    } else {
      task->post(ID_CLOSE_POPUP);
    }
    return 0;
  });
  return 1;
}

UiResult CvFileNameField::onCompletionStep(const UiMessage& message) {
  choreAutoData* record = recordOf<choreAutoData>(message);
  if (!record || !record->iterator || !record->iterator->isValid() || !browser_) return 1;
  CvBrowserItem* entry = record->iterator->current();
  if (entry) {
    // A name that only quotes can show is offered as the browser shows it, which reads back as
    // that very name; it is found by what is typed of either form.
    const UiString shown(ShownName(entry->getName().view()));
    UiString upper = entry->getName();
    upper.upper();
    UiString shown_upper = shown;
    shown_upper.upper();
    if ((record->partial.empty() || upper.startsWith(record->partial) ||
         shown_upper.startsWith(record->partial)) &&
        browser_->acceptsEntry(*record->iterator)) {
      UiString candidate = record->prefix + shown;
      if (entry->isContainer()) {
        auto* folder = dynamic_cast<CvFileBrowserItem*>(record->scanFolder.get());
        const char16_t separator = folder && folder->getItemDirectory()
                                       ? folder->getItemDirectory()->GetSeparator()
                                       : u'/';
        candidate = candidate + UiString(std::u16string(1, separator));
      }
      record->candidates.insert(candidate);
      if (record->candidates.size() >= kMostCandidates) {
        closePopup();
        return 1;
      }
    }
  }
  record->iterator->next();
  if (record->iterator->isValid() && record->candidates.size() <= kMostShown) return 0;

  getList()->setCurrentItem(UiList::kNoItem);
  getList()->clearItems();
  if (record->candidates.empty()) fillFromHistory(record->candidates, record->text);
  if (record->candidates.empty() || record->candidates.size() > kMostShown) {
    closePopup();
    return 1;
  }
  if (record->candidates.size() == 1) {
    UiString only = *record->candidates.begin();
    only.upper();
    if (only == record->text) {
      closePopup();
      return 1;
    }
  }
  list_mode_ = LIST_COMPLETIONS;
  showNames(record->candidates);
  command(getButton(), ID_POST, nullptr);
  return 1;
}

bool cvAwaitsLookUp(const UiWindow& window) {
  for (const UiWindow* child = window.getFirst(); child; child = child->getNext()) {
    if (!child->shown()) continue;
    if (auto* field = dynamic_cast<const CvFileNameField*>(child); field && field->isPending()) {
      return true;
    }
    if (cvAwaitsLookUp(*child)) return true;
  }
  return false;
}

/*
 * Joins a folder tree, a name field, a type box, a preview and the OK and Cancel buttons around
 * one file browser, which holds the current item they all work on. While the selector is created
 * it stands in as the browser's target: changes arrive in onBrowserChanged, refresh the state of
 * OK and go on to the target that was there before. An accept first settles the typed text, then
 * runs the silent test and the one that may ask the user, and only then notifies the selector's
 * own target. Create and destroy also restore and save the working folder.
 */
#include "gui/browser/file_selector.h"

#include <utility>

#include "disks/mount/volume_mount_manager.h"
#include "gui/application/application.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/base/settings.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_name_filter.h"
#include "gui/browser/file_name_lookup.h"
#include "gui/browser/file_preview.h"
#include "gui/browser/tree_lists.h"
#include "gui/containers/splitter.h"
#include "gui/controls/arrow_frame.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/window_settings.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "pictures/browser.h"
#include "runtime/base/scope_exit.h"
#include "texts/file_selection.h"

UI_DEFINE_CLASS(CvFileSelector, UiComposite,
                on<&CvFileSelector::onBrowserChanged>(SEL_CHANGED, CvFileSelector::ID_BROWSER),
                on<&CvFileSelector::onCmdAccept>(SEL_COMMAND, CvFileSelector::ID_ACCEPT),
                on<&CvFileSelector::onCmdCancel>(SEL_COMMAND, CvFileSelector::ID_CANCEL),
                on<&CvFileSelector::onCmdNewFolder>(SEL_COMMAND, CvFileSelector::ID_NEW_FOLDER),
                on<&CvFileSelector::onUpdNewFolder>(SEL_UPDATE, CvFileSelector::ID_NEW_FOLDER),
                on<&CvFileSelector::onCmdDelete>(SEL_COMMAND, CvFileSelector::ID_DELETE),
                on<&CvFileSelector::onUpdDelete>(SEL_UPDATE, CvFileSelector::ID_DELETE),
                on<&CvFileSelector::onCmdNewName>(SEL_COMMAND, CvFileSelector::ID_NEW_NAME),
                on<&CvFileSelector::onUpdNewName>(SEL_UPDATE, CvFileSelector::ID_NEW_NAME));

namespace {

const UiString kHistorySection = u"FileHistory";
const UiString kAllFiles = u"All files (*)";
const UiString kWorkDirectory = u"WorkDirectory";
const UiString kSettingsSection = u"SETTINGS";

// Options of the frames and widgets the selector is built of.
constexpr uint32_t kFolderTreeOptions = 0x32300C00;
constexpr uint32_t kHiddenFoldersTree = 0x80000000;
constexpr uint32_t kNameFieldOptions = 0x80001421;
constexpr uint32_t kAddressFieldOptions = 0x80000420;
constexpr uint32_t kFilterOptions = 0x101401;
constexpr uint32_t kIconOptions = 0x210;
constexpr UiColor kIconTransparent = 0xff000000;

}  // namespace

CvFileSelector::CvFileSelector(UiComposite* parent, Processor::AutoRef<CvFileBrowser> browser,
                               UiObject* target, UiMessageId message, uint32_t selector_options,
                               uint32_t options)
    : UiComposite(parent, options),
      browser_(std::move(browser)),
      selector_options_(selector_options),
      default_name_(u"untitled") {
  target_ = target;
  message_ = message;
  // Without a browser from the caller the selector makes one over the drive letters. The two flags
  // set here matter later: own_browser_ has destroy() save the history, and own_filter_ lets the
  // first setPatterns() replace the "All files" entry.
  if (!browser_) {
    std::unique_ptr<i_dir> root;
    if (rio_dir* letters = disks::mount_manager_root()) {
      root = letters->CreateObject(EntryKind::kNameSpaceRoot);
    }
    browser_ = CvFileBrowser::create(std::move(root), getApp());
    own_browser_ = true;
    browser_->setHistorySection(kHistorySection);
    browser_->loadHistory();
    browser_->addFilterText(kAllFiles);
    own_filter_ = true;
  }
  // The children are handed the browser as they are built, so it has to be in place by now.
  build();
  setFlag(FLAG_SHOWN);
}

CvFileSelector::~CvFileSelector() = default;

UiIcon* CvFileSelector::builtInIcon(const std::span<const uint8_t>& picture) {
  UiIcon* icon = getApp()->getIconFromData(picture, kIconOptions, kIconTransparent);
  return icon;
}

void CvFileSelector::build() {
  CvFileBrowser* files = browser_.get();
  main_frame_ = new UiVerticalFrame(this, LAYOUT_FILL, {}, {}, 4, 4);
  // The address bar's field is made only when the name row is left out, and the name row below
  // only when it is not, so name_field_ is set at most once. With SELECTOR_NO_NAME_ROW and no
  // address bar it stays null, which its users check for.
  if ((selector_options_ & SELECTOR_ADDRESS_BAR) && (selector_options_ & SELECTOR_NO_NAME_ROW)) {
    auto* bar = new CvArrowFrame(main_frame_);
    new UiLabel(bar->getContent(), UiString(texts::kAddress), nullptr, JUSTIFY_LEFT, {},
                UiPadding::all(2));
    name_field_ =
        new CvFileNameField(bar->getContent(), files, kAddressFieldOptions, {}, UiPadding::all(2));
  }
  auto* splitter = new UiSplitter(main_frame_, nullptr, 0, LAYOUT_FILL);
  splitter->setName(u"Splitter");
  tree_frame_ = new UiVerticalFrame(splitter, LAYOUT_FILL);
  tree_frame_->setName(u"TreeListFrame");
  if (selector_options_ & SELECTOR_TOOLBAR) {
    const bool flat = selector_options_ & SELECTOR_FLAT_TOOLBAR;
    toolbar_frame_ = new UiHorizontalFrame(tree_frame_, LAYOUT_FILL_X);
    auto* panel = new CvExplorerToolbarPanel(toolbar_frame_, EXPLORERPANEL_NO_MENU | 0x4);
    panel->setOffset(flat ? 17 : 1);
    toolbar_ = new CvExplorerToolbar(panel, nullptr, EXPLORERBAR_OWN_WIDTHS);
    const uint32_t button_options = flat ? 0x2108020 : EXPLORERBAR_OWN_WIDTHS;
    const UiPadding padding = UiPadding::all(flat ? 5 : 6);
    UiIcon* delete_icon = builtInIcon(pictures::browser::kDeleteFile);
    delete_button_ = new CvExplorerButton(toolbar_, UiString(texts::kDeleteFileCommand),
                                          delete_icon, delete_icon, delete_icon, this, ID_DELETE,
                                          button_options, {}, padding);
    UiIcon* folder_icon = builtInIcon(pictures::browser::kNewFolder);
    new_folder_button_ =
        new CvExplorerButton(toolbar_, UiString(texts::kNewFolderCommand), folder_icon, folder_icon,
                             folder_icon, this, ID_NEW_FOLDER, button_options, {}, padding);
    if (flat) {
      for (UiButton* button : {delete_button_, new_folder_button_}) {
        button->setLabelStyle((button->getLabelStyle() & ~0x2u) | EXPLORERBUTTON_KEEP_PADDING);
      }
    }
  }
  auto* tree_row = new UiHorizontalFrame(tree_frame_, LAYOUT_FILL | FRAME_SUNKEN | FRAME_THICK);
  tree_ = new CvDirTreeList(
      tree_row, browser_,
      kFolderTreeOptions | ((selector_options_ & SELECTOR_TREE_OPTION) ? kHiddenFoldersTree : 0));
  if (selector_options_ & SELECTOR_PREVIEW) {
    preview_frame_ = new UiHorizontalFrame(splitter, LAYOUT_FILL | FRAME_SUNKEN | FRAME_THICK);
    preview_frame_->setName(u"PreviewFrame");
    preview_panel_ =
        new CvFilePreviewPanel(preview_frame_, files, LAYOUT_FILL,
                               {0, 0, CvFilePreviewPanel::kWidth, CvFilePreviewPanel::kHeight});
  }
  auto* bottom = new UiHorizontalFrame(main_frame_, LAYOUT_FILL_X, {}, {}, 4, 4);
  if (!(selector_options_ & SELECTOR_NO_NAME_ROW)) {
    auto* rows =
        new UiMatrix(bottom, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X | LAYOUT_FILL_ROW, {}, {}, 0, 4);
    new UiLabel(rows,
                UiString((selector_options_ & SELECTOR_FOLDERS) ? texts::kFolderLabel
                                                                : texts::kFileNameLabel),
                nullptr, JUSTIFY_LEFT, {}, UiPadding::all(2));
    UiComposite* name_parent = rows;
    // The matrix gives each child a cell of its own. The button and the field therefore share a
    // frame, which counts as one child beside the label; added singly they would push the type row
    // out of its columns.
    if (selector_options_ & SELECTOR_NEW_NAME_BUTTON) {
      auto* row = new UiHorizontalFrame(rows, LAYOUT_FILL_X | LAYOUT_FILL_COLUMN, {}, {}, 4, 4);
      new_name_button_ = new UiButton(row, UiString(), builtInIcon(pictures::browser::kNewDocument),
                                      this, ID_NEW_NAME, 0x2202004, {}, UiPadding::all(2));
      new_name_button_->setTipText(UiString(texts::kNewNameCommand).section(2, u'\t'));
      name_parent = row;
    }
    name_field_ = new CvFileNameField(name_parent, files, kNameFieldOptions, {}, UiPadding::all(2));
    name_field_->setFlag(FLAG_INITIAL);
    if (selector_options_ & SELECTOR_TYPE_FILTER) {
      new UiLabel(rows, UiString(texts::kFileTypeLabel), nullptr, JUSTIFY_LEFT, {},
                  UiPadding::all(2));
      type_filter_ = new CvFileNameFilter(rows, files, kFilterOptions, {}, UiPadding::all(2));
    }
  }
  // Without this option ok_button_ stays null. Then processPendingChanges() has no button to
  // update, and onCmdAccept() leaves out the isChoosable() test.
  if (hasOption(SELECTOR_BUTTONS)) {
    auto* buttons =
        new UiVerticalFrame(bottom, LAYOUT_FILL_Y | LAYOUT_RIGHT | 0x8000, {}, {10, 0, 0, 0}, 4, 4);
    auto* ok = new UiButton(buttons, UiString(texts::kButtonOk), nullptr, this, ID_ACCEPT,
                            0x4106400, {}, {10, 10, 2, 2});
    ok_button_ = ok;
    cancel_button_ = new UiButton(buttons, UiString(texts::kButtonCancel), nullptr, this, ID_CANCEL,
                                  0x106400, {}, {10, 10, 2, 2});
  }
}

// ---- Life.

void CvFileSelector::create() {
  UiComposite::create();
  if (!attached_) {
    // This block runs once until destroy() clears attached_. A second pass would save the selector
    // itself as the browser's former target and lose the caller's.
    send(browser_.get(), SEL_CREATE, 0);
    attached_ = true;
    saved_target_ = browser_->getTarget();
    saved_message_ = browser_->getMessage();
    // The selector takes the target's place before the working folder is opened, so that changes
    // which this causes already come to onBrowserChanged().
    browser_->setTarget(this, ID_BROWSER);
    readWorkDirectory();
    // An item that is current by now wins and is only read again. Otherwise a selector that starts
    // with a new name runs that command, and offers the default name if a name was given but
    // nothing became current. Failing both, the open folder itself becomes the current item.
    if (CvBrowserItem* current = const_cast<CvBrowserItem*>(browser_->getCurrent())) {
      current->reload();
    } else if (selector_options_ & SELECTOR_START_WITH_NEW_NAME) {
      handle(this, uiSelector(SEL_COMMAND, ID_NEW_NAME), nullptr);
      if (name_given_ && !browser_->getCurrent()) offerDefaultName();
    } else if (browser_->getFolder()) {
      browser_->setCurrentFileItem(browser_->getFolder(), true);
    }
  }
  // All bits are set, so the children take in the browser's state and OK gets its first enabled or
  // disabled state.
  processPendingChanges(~0u);
}

void CvFileSelector::offerDefaultName() {
  // Where no file can be made (the computer) the name stands as one typed there would, and the
  // write check refuses it with its message.
  if (default_name_.empty()) return;
  // With no start directory there is no place for the name to stand in, and the browser's
  // selection is left as it was.
  std::unique_ptr<i_dir> start = browser_->getStartDirectory();
  if (!start) return;
  const CvFileBrowserItem item(CvDirectory(std::move(start)), std::u16string(default_name_.view()),
                               true);
  browser_->selectItem(item, 0, 0, true);
}

void CvFileSelector::destroy() {
  UiComposite::destroy();
  if (!attached_) return;
  attached_ = false;
  // The former target is put back before the browser hears SEL_DESTROY, so that messages sent from
  // here on no longer come to this selector.
  if (saved_target_ != this) browser_->setTarget(saved_target_, saved_message_);
  send(browser_.get(), SEL_DESTROY, 0);
  // The folder is still read from the browser here, which browser_ holds beyond its SEL_DESTROY.
  writeWorkDirectory();
  // A browser of its own keeps its history beside the working folder.
  if (own_browser_) browser_->saveHistory();
}

void CvFileSelector::readWorkDirectory() {
  UiString folder;
  const UiWindowSettings settings(*this);
  // The window's own settings key goes first, and the registry's general section is read only when
  // there is no key. writeWorkDirectory() chooses in the same way, so a folder is read back from
  // where it was written.
  if (!settings.key().empty()) {
    folder = settings.readString(kWorkDirectory);
  } else if (UiRegistry* registry = getApp()->getRegistry()) {
    folder = registry->readStringEntry(kSettingsSection, kWorkDirectory);
  }
  if (folder.empty()) return;
  // The drive letters open any path without a look: a folder that has gone is left alone.
  if (const CvBrowserItem* open = browser_->getFolder()) {
    std::u16string_view path = folder.view();
    while (!path.empty() && open->isSeparator(path.back())) path.remove_suffix(1);
    // The look-up works on a directory object of its own. If the open folder has none, start is
    // null, the result is empty, and the saved folder is not opened.
    const std::unique_ptr<CvFileBrowserItem> start = file_name_lookup::ownCopy(*open);
    const file_name_lookup::Located found =
        start ? file_name_lookup::locate(*start, path) : file_name_lookup::Located{};
    // The path must be used up to its end. For "D:\work\gone" with "gone" missing, the look-up
    // ends at "D:\work\" with 8 of 12 units consumed, and the browser stays where it is instead of
    // opening the parent. The separators cut off above keep a trailing one out of this count.
    if (!found.folder || found.consumed != path.size()) return;
  }
  browser_->openFolderByPath(folder, true);
  if (auto* open = dynamic_cast<const CvFileBrowserItem*>(browser_->getFolder())) {
    auto* mutable_open = const_cast<CvFileBrowserItem*>(open);
    // Adds the expand flag to the browser's own folder item, not to a copy, and keeps the flags it
    // already has.
    mutable_open->setFlags(open->getFlags() | CvFileBrowserItem::FLAG_EXPAND);
  }
}

void CvFileSelector::writeWorkDirectory() {
  auto* open = dynamic_cast<const CvFileBrowserItem*>(browser_->getFolder());
  // Nothing is written when no folder is open or it is not a file item; the folder saved earlier
  // then stays.
  if (!open) return;
  UiWindowSettings settings(*this);
  if (!settings.key().empty()) {
    settings.writeString(kWorkDirectory, open->getPath());
  } else if (UiRegistry* registry = getApp()->getRegistry()) {
    registry->writeStringEntry(kSettingsSection, kWorkDirectory, open->getPath());
  }
}

void CvFileSelector::layout() {
  // One frame holds all the children and takes the whole area, so the selector places nothing else
  // itself.
  if (main_frame_) main_frame_->position(0, 0, getWidth(), getHeight());
  setFlag(FLAG_DIRTY, false);
}

int CvFileSelector::getDefaultWidth() { return main_frame_ ? main_frame_->getDefaultWidth() : 0; }

int CvFileSelector::getDefaultHeight(int width) {
  return main_frame_ ? main_frame_->getDefaultHeight(width) : 0;
}

void CvFileSelector::processPendingChanges(uint32_t mask) {
  // What reached the selector as a composite is its children's too; but for a browser's change,
  // which its views hear of themselves: all bits would have the tree list every open folder again
  // and the file list refill itself for every key.
  if (!taking_browser_change_) UiComposite::processPendingChanges(mask);
  if (!ok_button_) return;
  bool choosable = false;
  // When the browser chooses by check marks, OK depends on whether anything is marked, and the
  // current item does not count. Otherwise there must be a current item that passes isChoosable().
  if (browser_->getOptions() & CvBrowser::BROWSE_CHOOSE_CHECKED) {
    choosable = !browser_->isSetEmpty(CvBrowser::MARK_CHECKED);
  } else if (const CvBrowserItem* current = browser_->getCurrent()) {
    choosable = isChoosable(*current);
  }
  if (choosable) {
    ok_button_->enable();
  } else {
    ok_button_->disable();
  }
}

// ---- What the caller asks.

void CvFileSelector::setFileNameText(const UiString& text, bool select_all) {
  if (!name_field_) return;
  // The field first catches up with the browser's current item, so that the text set next comes
  // last and is not replaced by that item's name.
  name_field_->processPendingChanges(CvBrowser::UPDATE_CURRENT);
  name_field_->setText(text);
  if (select_all) {
    name_field_->getField()->selectWhole();
    // The caret goes behind the last unit and the anchor to the start: for "a.txt" they are 5 and
    // 0. The whole text is selected with the caret at its end, and the next key typed replaces it.
    name_field_->getField()->moveCaret(text.length());
    name_field_->getField()->setAnchor(0);
  }
}

void CvFileSelector::getFileNameText(UiString& out) const {
  // Without a name field the caller's string is left unchanged, not emptied.
  if (name_field_) out = name_field_->getText();
}

void CvFileSelector::setFileName(const UiString& path) { browser_->selectPendingName(path, true); }

void CvFileSelector::setPatterns(const UiString& text) {
  // The caller's patterns take the place of the one the selector put in its own browser, so that
  // the type box starts on the caller's first and lists "All files" only where the caller does.
  if (std::exchange(own_filter_, false)) {
    browser_->replaceFilterText(text);
  } else {
    browser_->addFilterText(text);
  }
}

UiString CvFileSelector::getFileName() const {
  // As the browser shows it, which opens that very entry where its name only quotes can show.
  const CvFileBrowserItem* current = browser_->getCurrentFileItem();
  return current ? current->getShownPath() : UiString();
}

// The silent test, fit to run on every change since it shows no message itself. Containers pass
// only in a selector for folders, and a name that does not exist yet fails under
// SELECTOR_MUST_EXIST. Items that are not file items skip the existence test, but the browser has
// the last word on them too.
bool CvFileSelector::isChoosable(const CvBrowserItem& item) {
  if (!(selector_options_ & SELECTOR_FOLDERS) && item.isContainer()) return false;
  if (auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(&item))) {
    if ((selector_options_ & SELECTOR_MUST_EXIST) && !file->exists()) return false;
  }
  return browser_->acceptsItem(item);
}

bool CvFileSelector::acceptItem(const CvBrowserItem& item) {
  auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(&item));
  // Without SELECTOR_CHECK_FILE, and for items that are not file items, the accept goes through
  // with no message and no write check.
  if (!(selector_options_ & SELECTOR_CHECK_FILE) || !file) return true;
  // Only an existing item can be refused for its kind. A new name goes straight to the browser's
  // write check, whose answer decides.
  if (file->exists() && file->getKind() != 0 && file->getKind() != 5 &&
      file->getKind() != CvFileBrowserItem::KIND_SHORTCUT) {
    MessageBoxRequest::show(this, MessageBoxRequest::kError, UiString(texts::kNotAFile));
    return false;
  }
  return browser_->checkWriteTarget(this, (selector_options_ & SELECTOR_CONFIRM_OVERWRITE)
                                              ? uint32_t{CvFileBrowser::WRITE_ASK_OVERWRITE}
                                              : 0u);
}

// ---- Messages.

UiResult CvFileSelector::onBrowserChanged(const UiMessage& message) {
  {
    // The old value is kept and put back, not simply cleared: a change that arrives while another
    // is being handled must not lift the guard for the outer one. The block ends before the
    // message is passed on, so the target's handler runs without the guard.
    const bool held = std::exchange(taking_browser_change_, true);
    const ScopeExit release([&] { taking_browser_change_ = held; });
    processPendingChanges(~0u);
  }
  // The comparison with this keeps the message from being sent back into the selector's own
  // handler. The former target gets it under its own message number, with the sender and data
  // unchanged.
  if (saved_target_ && saved_target_ != this) {
    return saved_target_->handle(message.sender, uiSelector(message.type(), saved_message_),
                                 message.data);
  }
  return 1;
}

UiResult CvFileSelector::onCmdAccept() {
  // Typed text reaches the browser only after a delay, so OK pressed right after the last key
  // would otherwise act on the item from before. The look-up is finished here, ahead of any
  // reading of the current item.
  if (name_field_) name_field_->resolveNow();
  browser_->refreshViews();
  if (browser_->getOptions() & CvBrowser::BROWSE_CHOOSE_CHECKED) {
    // In this mode the marks are the choice: an empty set stops the accept, and neither the
    // current item nor acceptItem() is asked.
    if (browser_->isSetEmpty(CvBrowser::MARK_CHECKED)) return 0;
    return target_ ? notify(SEL_COMMAND, reinterpret_cast<void*>(intptr_t{1})) : 1;
  }
  const CvBrowserItem* current = browser_->getCurrent();
  if (!current) return 0;
  // A copy is tested because acceptItem() may show message boxes, and the browser can change its
  // current item while one is open.
  std::unique_ptr<CvBrowserItem> chosen = current->clone();
  // While OK is disabled an accept that arrives anyway does nothing.
  if (ok_button_ && !isChoosable(*chosen)) return 0;
  if (!acceptItem(*chosen)) return 0;
  // Only a choice that passed every test enters the history, and it does so before the target is
  // told, which may close the selector in reply.
  browser_->addCurrentToHistory();
  return target_ ? notify(SEL_COMMAND, reinterpret_cast<void*>(intptr_t{1})) : 1;
}

// Cancel and accept reach the target as the same SEL_COMMAND; the data tells them apart, null here
// and 1 for an accept. With no target the command just counts as handled.
UiResult CvFileSelector::onCmdCancel() { return target_ ? notify(SEL_COMMAND, nullptr) : 1; }

// The answer to a widget's SEL_UPDATE: the sender is told to enable or disable itself by a command
// sent back to it. A null sender is passed over.
void CvFileSelector::setEnabled(UiObject* sender, bool enable) {
  if (sender)
    sender->handle(this, uiSelector(SEL_COMMAND, enable ? ID_ENABLE : ID_DISABLE), nullptr);
}

UiResult CvFileSelector::onUpdNewFolder(const UiMessage& message) {
  auto* current =
      dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(browser_->getCurrent()));
  // With no current item, or one that is not a file item, the cast gives null and the button is
  // disabled.
  setEnabled(message.sender, current && current->isContainerItem());
  return 1;
}

UiResult CvFileSelector::onUpdDelete(const UiMessage& message) {
  CvFileBrowserItem* current = browser_->getCurrentFileItem();
  // A typed name that does not exist yet is a current item as well, so existence is asked before
  // the kind.
  const bool enable =
      current && current->exists() && (current->isPlainFile() || current->isFolder());
  setEnabled(message.sender, enable);
  return enable ? 1 : 0;
}

UiResult CvFileSelector::onUpdNewName(const UiMessage& message) {
  // This asks about the open folder, not the current item as the new-folder command does, so a
  // selected plain file does not disable the button.
  auto* folder =
      dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(browser_->getFolder()));
  setEnabled(message.sender, folder && folder->isContainerItem());
  return 1;
}

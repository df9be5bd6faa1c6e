/*
 * Presents directories and files as browser items: it decides which entries show, how they are
 * named, drawn and sorted, and turns paths into items. Directory objects are wrapped in items and
 * handed to the base browser, which keeps the current item and the open folder. Display texts are
 * built by buildInfo on first demand and stay on the item until refreshItem rebuilds them. The
 * icons sit in one table shared by the live browsers and released with the last. Changes in
 * watched directories arrive on the file layer's thread and are carried to the GUI thread before
 * views are told.
 */
#include "gui/browser/file_browser.h"

#include "gui/browser/file_preview.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <optional>
#include <utility>

#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/browser_walk.h"
#include "gui/menus/menu_command.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/file_match.h"
#include "pictures/browser.h"
#include "runtime/base/shown_name.h"
#include "texts/browser.h"

namespace {

// An empty folder is read to its end as soon as it is opened or listed.
bool readable(const file_object& object) {
  return object.ok() || object.failed_with(FileError::kEndOfFile);
}

// The file layer makes a folder's object from a name without looking, so the name of a file, or
// of nothing, would seem to open one: a folder is what the directory holds as one, or what lists.
std::unique_ptr<i_dir> openFolder(i_dir& directory, std::u16string_view name) {
  // The dot names the directory itself, which has no entry of its own to look up.
  if (name == u".") return directory.OpenDir(name);
  const std::unique_ptr<i_dir::iterator> entry = directory.Find(name);
  if (!entry || !entry->ok() || !IsDirectory(entry->GetKind())) return nullptr;
  std::unique_ptr<i_dir> opened = directory.OpenDir(name);
  return opened && readable(*opened) ? std::move(opened) : nullptr;
}

bool isFolder(i_dir& directory) {
  // Where a walk can be made its state decides, so a directory object made for a missing name is
  // found out here; without a walk the object's own state has to do.
  const std::unique_ptr<i_dir::iterator> walk = directory.CreateIterator();
  return walk ? readable(*walk) : readable(directory);
}

// How the display name of a kind is made.
enum class Naming { kName, kDrive, kLocalDisk, kComputer, kTitle, kTitleWithLabel };

// One row tells how a kind is drawn, masked and named. A row named by kDrive must have a prefix,
// because buildInfo reads it without a check.
struct KindRow {
  int32_t kind;
  int icon;
  bool open_next;  // the icon of an expanded item is the next one
  int mask_bit;    // -1: the kind mask does not govern it
  Naming naming;
  std::optional<TextId> prefix;  // of a drive's display name
  std::optional<TextId> type;
};

// For example, 0x83 has icon 16, icon 17 when expanded, and bit 0 of the kind mask. Some kinds
// share a bit: 0x88 and 0x89 share bit 5, and 0x84 and 0x8b share bit 1, so they show and hide
// together.
constexpr std::array kKinds = {
    KindRow{0, 4, false, 6, Naming::kName, {}, {}},
    KindRow{1, 9, false, -1, Naming::kName, {}, texts::kTypeCharacterDevice},
    KindRow{2, 10, false, -1, Naming::kName, {}, texts::kTypeBlockDevice},
    KindRow{3, 11, false, -1, Naming::kName, {}, texts::kTypeFifo},
    KindRow{4, 12, false, -1, Naming::kName, {}, texts::kTypeSocket},
    KindRow{5, 13, false, -1, Naming::kName, {}, texts::kTypeSymlink},
    KindRow{6, 0, false, -1, Naming::kName, {}, texts::kTypeShortcut},
    KindRow{0x80, 6, true, 7, Naming::kName, {}, texts::kTypeFolder},
    KindRow{0x81, 14, true, 8, Naming::kDrive, texts::kNameFloppy, texts::kTypeFloppy},
    KindRow{0x82, 14, true, 2, Naming::kDrive, texts::kNameRemovable, texts::kTypeRemovable},
    KindRow{0x83, 16, true, 0, Naming::kLocalDisk, {}, texts::kTypeHardDisk},
    KindRow{0x84, 18, true, 1, Naming::kName, {}, texts::kTypeNetworkDrive},
    KindRow{0x85, 20, true, 4, Naming::kDrive, texts::kNameOptical, texts::kTypeOptical},
    KindRow{0x86, 20, true, 3, Naming::kDrive, texts::kNameOptical, texts::kTypeOpticalWriter},
    KindRow{0x88, 22, true, 5, Naming::kName, {}, texts::kTypeRamDisk},
    KindRow{0x89, 22, true, 5, Naming::kName, {}, texts::kTypeUnknownDrive},
    KindRow{0x8a, 0, false, -1, Naming::kComputer, {}, {}},
    KindRow{0x8b, 1, false, 1, Naming::kName, {}, {}},
    KindRow{0x8c, 2, false, -1, Naming::kTitle, {}, texts::kTypeDomain},
    KindRow{0x8d, 3, false, -1, Naming::kTitleWithLabel, {}, texts::kTypeNetworkComputer},
    KindRow{0x8e, 8, false, -1, Naming::kName, {}, texts::kTypeShare},
    KindRow{0x92, 26, false, -1, Naming::kName, {}, texts::kTypeUnknownDrive},
};
// Stands in for a kind that the table lacks. Its mask bit is -1, so entries of unknown kinds are
// not hidden by the mask.
constexpr KindRow kOtherKind{-1, 0, false, -1, Naming::kName, {}, texts::kTypeUnknownDrive};

const KindRow& rowOf(int32_t kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row;
  }
  return kOtherKind;
}

// The picture of each entry of the icon table.
const std::array<const std::span<const uint8_t>*, CvFileBrowser::kIconCount> kIconPictures = {
    &pictures::browser::kComputer,     &pictures::browser::kNetwork,
    &pictures::browser::kDomain,       &pictures::browser::kNetworkComputer,
    &pictures::browser::kFile,         &pictures::browser::kProgram,
    &pictures::browser::kFolder,       &pictures::browser::kOpenFolder,
    &pictures::browser::kShare,        &pictures::browser::kFile,
    &pictures::browser::kFile,         &pictures::browser::kFile,
    &pictures::browser::kFile,         &pictures::browser::kFile,
    &pictures::browser::kFloppy,       &pictures::browser::kFloppy,
    &pictures::browser::kHardDisk,     &pictures::browser::kHardDisk,
    &pictures::browser::kNetworkDrive, &pictures::browser::kNetworkDrive,
    &pictures::browser::kOptical,      &pictures::browser::kOptical,
    &pictures::browser::kHardDisk,     &pictures::browser::kHardDisk,
    &pictures::browser::kHardDisk,     &pictures::browser::kHardDisk,
    &pictures::browser::kUnknownDrive,
};
constexpr uint32_t kIconOptions = 0x210;
constexpr UiColor kIconTransparent = 0xff000000;

// The table is shared, with live counting the browsers that exist. The application is remembered
// because the icons are released through the one that made them.
struct IconTable {
  UiApp* app = nullptr;
  std::array<UiIcon*, CvFileBrowser::kIconCount> icons{};
  int live = 0;
};
IconTable& iconTable() {
  static IconTable table;
  return table;
}

struct MenuEntry {
  UiMessageId id;
  TextId text;
  const std::span<const uint8_t>* picture;
};
// The order of the entries is their order in the context menu.
const std::array kMenu = {
    MenuEntry{CvFileBrowser::ID_NEW_FOLDER, texts::kNewFolderCommand,
              &pictures::browser::kNewFolder},
    MenuEntry{CvFileBrowser::ID_DELETE_FILE, texts::kDeleteFileCommand,
              &pictures::browser::kDeleteFile},
    MenuEntry{CvFileBrowser::ID_DELETE, texts::kDeleteCommand, &pictures::browser::kDelete},
    MenuEntry{CvFileBrowser::ID_EDIT, texts::kEditCommand, &pictures::browser::kEdit},
    MenuEntry{CvFileBrowser::ID_RENAME, texts::kRenameCommand, &pictures::browser::kRename},
    MenuEntry{CvFileBrowser::ID_NEW_DOCUMENT, texts::kNewDocumentCommand,
              &pictures::browser::kNewDocument},
    MenuEntry{CvFileBrowser::ID_COPY, texts::kCopyCommand, &pictures::browser::kCopy},
    MenuEntry{CvFileBrowser::ID_PASTE, texts::kPasteCommand, &pictures::browser::kCopy},
};

std::u16string titleCase(const std::u16string& text) {
  icu::UnicodeString title(text.data(), static_cast<int32_t>(text.size()));
  // With no break iterator given, ICU finds the word starts by the rules of the locale.
  title.toTitle(nullptr, icu::Locale::getDefault());
  return {title.getBuffer(), static_cast<size_t>(title.length())};
}

UiString upperCase(const UiString& text) {
  icu::UnicodeString upper(text.view().data(), text.length());
  upper.toUpper();
  return UiString(std::u16string_view(upper.getBuffer(), upper.length()));
}

// Drives first, then folders and other containers, then the rest.
int groupOf(int32_t kind) {
  // Kind 0x83 gives 0, kinds 0x80 and 0x8c give 1, and a file (0) or a symlink (5) gives 2. The
  // drive test must come first, since drives also satisfy the second.
  if (kind >= 0x81 && kind <= 0x89) return 0;
  if (kind >= 0x80) return 1;
  return 2;
}

}  // namespace

UI_DEFINE_CLASS(CvFileBrowser, CvBrowser);

// ---- Filters.

CvFileFilter::CvFileFilter(const UiString& line) : text(line) {
  // The line "Texts (*.txt;*.log)" gives the patterns *.TXT and *.LOG and the default extension
  // txt. A line without an opening parenthesis keeps its text and has no patterns.
  const std::u16string_view view = line.view();
  const size_t open = view.find(u'(');
  if (open == std::u16string_view::npos) return;
  size_t close = view.find(u')', open + 1);
  // A missing closing parenthesis is forgiven: the patterns then run to the end of the line.
  if (close == std::u16string_view::npos) close = view.size();
  std::u16string_view inside = view.substr(open + 1, close - open - 1);
  while (!inside.empty()) {
    const size_t semicolon = inside.find(u';');
    const std::u16string_view piece = inside.substr(0, semicolon);
    // The last piece needs its own case: npos + 1 wraps to 0, so substr would return the same text
    // again and the loop would not end.
    inside = semicolon == std::u16string_view::npos ? std::u16string_view()
                                                    : inside.substr(semicolon + 1);
    if (piece.empty()) continue;
    // The first piece that yields an extension decides. Its case is kept, because it is cut from
    // the piece before upper-casing; "*" has no dot and yields none.
    if (defaultExtension.empty()) {
      if (const size_t dot = piece.rfind(u'.'); dot != std::u16string_view::npos) {
        defaultExtension = UiString(piece.substr(dot + 1));
      }
    }
    patterns.push_back(upperCase(UiString(piece)));
  }
}

// ---- Life.

CvFileBrowser::CvFileBrowser(std::unique_ptr<i_dir> root, UiApp* app, UiObject* target,
                             UiMessageId message)
    : CvBrowser(app) {
  setTarget(target, message);
  if (root) {
    CvDirectory root_directory(std::move(root));
    // The name space root is tried as the first folder, and the given directory replaces it when
    // the two are unrelated. If no start directory can be made, no folder is opened here.
    if (std::unique_ptr<i_dir> start = root_directory->CreateObject(EntryKind::kNameSpaceRoot)) {
      // The root item is not set yet, so setFolderDirectory wraps the directory in an item of its
      // own instead of asking the root for one.
      setFolderDirectory(CvDirectory(std::move(start)), false);
      if (current_directory_ &&
          root_directory->Compare(current_directory_.get()) == DirRelation::kUnrelated) {
        setFolderDirectory(root_directory, false);
      }
    }
    setRoot(CvFileBrowserItem(root_directory));
  }
  IconTable& table = iconTable();
  // The first browser loads the icons and later ones just raise the count. This must precede the
  // file types below, which take their icons from the table.
  if (table.live++ == 0 && app) {
    table.app = app;
    for (int index = 0; index < kIconCount; ++index) {
      table.icons[index] =
          app->getIconFromData(*kIconPictures[index], kIconOptions, kIconTransparent);
    }
  }
  CvFileType any;
  any.pattern = u"*";
  any.smallIcon = any.openIcon = getIconByIndex(4);
  addFileType(any);
  CvFileType program;
  program.pattern = u"*.exe";
  program.smallIcon = program.openIcon = getIconByIndex(5);
  addFileType(program);
  // The first two types bring icons, and this one brings the preview of folders and containers. It
  // sets no icon, so that the kind's icon can serve for them.
  CvFileType container;
  container.pattern = u"*";
  container.appliesTo = CvFileType::APPLIES_FOLDERS | CvFileType::APPLIES_CONTAINERS;
  container.previewFactory = cvMakeFileDirPreview;
  addFileType(container);
}

CvFileBrowser::~CvFileBrowser() {
  // Directories may still share ownership of the proxy, so dropping this reference is not enough;
  // it is detached first to keep a late notice from reaching a destroyed browser.
  if (watcher_) watcher_->Detach();
  watcher_.reset();
  IconTable& table = iconTable();
  // The last browser gives the icons back and clears the table, so that a browser made later loads
  // them again.
  if (--table.live == 0) {
    for (UiIcon*& icon : table.icons) {
      if (icon && table.app) table.app->releaseResource(icon);
      icon = nullptr;
    }
    table.app = nullptr;
  }
  current_directory_.reset();
  pending_item_.reset();
}

Processor::AutoRef<CvFileBrowser> CvFileBrowser::create(std::unique_ptr<i_dir> root, UiApp* app,
                                                        UiObject* target, UiMessageId message) {
  return Processor::MakeRef<CvFileBrowser>(std::move(root), app, target, message);
}

UiIcon* CvFileBrowser::getIconByIndex(int index) {
  // An index out of range gives null, as does any index while the icons are not loaded, so callers
  // must expect null.
  if (index < 0 || index >= kIconCount) return nullptr;
  return iconTable().icons[index];
}

int CvFileBrowser::liveCount() { return iconTable().live; }

CvFileBrowserItem* CvFileBrowser::asFile(const CvBrowserItem& item) {
  return dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(&item));
}

// ---- Kinds.

bool CvFileBrowser::isKindShown(int32_t kind) const {
  const int bit = rowOf(kind).mask_bit;
  // The shift is done before the mask: with kind_mask_ 0xfe, bit 0 is clear and kind 0x83 is
  // hidden, while bit 1 is set and kind 0x84 shows. A negative bit must be caught first, as
  // shifting by it is undefined.
  return bit < 0 || (kind_mask_ >> bit & 1);
}

void CvFileBrowser::setKindMask(uint32_t mask) {
  // Setting the same mask again sends no notice, which spares the views a needless update.
  if (mask == kind_mask_) return;
  kind_mask_ = mask;
  notifyViews(SEL_CHANGED, uiToData(-1));
}

int CvFileBrowser::kindIcon(int32_t kind) const { return rowOf(kind).icon; }

bool CvFileBrowser::isShown(const CvBrowserItem& item) {
  CvFileBrowserItem* file = asFile(item);
  if (!file) return CvBrowser::isShown(item);
  const int32_t kind = file->getKind();
  if (!isKindShown(kind)) return false;
  // Links are shown as themselves: the file layer resolves none.
  if (kind == 0) return matchesFilter(file->getName());
  return true;
}

bool CvFileBrowser::acceptsEntry(CvBrowser::iterator& entry) {
  CvFileBrowserItem* file = entry.current() ? asFile(*entry.current()) : nullptr;
  if (!file) return false;
  const int32_t kind = file->getKind();
  if (!isKindShown(kind)) return false;
  if (kind != 0) return true;
  // Without filters the file's name is not even asked for.
  return filters_.empty() || matchesFilter(file->getName());
}

UiIcon* CvFileBrowser::getIcon(const CvBrowserItem& item, int size) {
  // An icon from the base browser wins, then that of the matching file type, and the kind's own
  // icon comes last.
  if (UiIcon* icon = CvBrowser::getIcon(item, size)) return icon;
  CvFileBrowserItem* file = asFile(item);
  if (!file) return nullptr;
  if (const CvFileType* type = findFileType(*file); type && type->smallIcon) {
    return type->smallIcon;
  }
  return getIconByIndex(kindIcon(file->getKind()));
}

UiIcon* CvFileBrowser::getOpenIcon(const CvBrowserItem& item, int size) {
  if (UiIcon* icon = CvBrowser::getOpenIcon(item, size)) return icon;
  CvFileBrowserItem* file = asFile(item);
  if (!file) return nullptr;
  if (const CvFileType* type = findFileType(*file); type && type->smallIcon) {
    return type->openIcon;
  }
  const KindRow& row = rowOf(file->getKind());
  // A folder (0x80) has icon 6 when closed and 7 when open. Kinds without an open picture keep the
  // same index, since the next one belongs to another kind.
  return getIconByIndex(row.icon + (row.open_next ? 1 : 0));
}

void CvFileBrowser::buildInfo(CvFileBrowserItem& item) {
  const int32_t kind = item.getKind();
  const KindRow& row = rowOf(kind);
  CvFileBrowserItem::Info info;
  // The name that the listing gave; an item made otherwise is asked its entry once.
  std::u16string display = item.listedName();
  if (display.empty()) display = item.name();
  // A name shows as the messages show it: one that holds a backslash, a quote or a control
  // character stands between quotes, and draws no control character.
  const bool named = !display.empty();
  // An item without any name, such as a directory opened directly, shows its path, and then
  // without the quoting given to names.
  if (display.empty() && item.directory()) display = item.directory()->GetPath();
  // A function rather than a value, so that the directory is asked for its volume label only by
  // the two namings that show it.
  const auto label = [&] {
    const CvDirectory& directory = item.getItemDirectory();
    std::u16string text = directory ? directory->GetVolumeLabel() : std::u16string();
    if (text.size() > 128) text.resize(128);
    return text;
  };
  const std::u16string parenthesised = u" (" + item.name() + u")";
  // A local disk C: labelled Data becomes "Data (C:)", and without a label the general text for
  // local disks takes its place. A network computer srv labelled Files becomes "Files (Srv)", or
  // plain "Srv" without a label.
  switch (row.naming) {
    case Naming::kName:
      info.displayName = named ? ShownName(display) : display;
      break;
    case Naming::kDrive:
      info.displayName = UiString(*row.prefix) + UiString(parenthesised);
      break;
    case Naming::kLocalDisk: {
      const std::u16string volume = label();
      info.displayName =
          (volume.empty() ? UiString(texts::kLocalDisk) : UiString(volume)) + parenthesised;
      break;
    }
    case Naming::kComputer:
      info.displayName = texts::kNameComputer;
      break;
    case Naming::kTitle:
      info.displayName = titleCase(display);
      break;
    case Naming::kTitleWithLabel: {
      const std::u16string volume = label();
      info.displayName =
          volume.empty() ? titleCase(display) : volume + u" (" + titleCase(display) + u")";
      break;
    }
  }
  if (kind == 0) {
    const std::u16string extension = item.getExtension();
    // The extension comes with its dot, so ".txt" is shown as TXT. The empty case must be split
    // off first, since substr(1) throws on an empty string.
    if (extension.empty()) {
      info.typeText = texts::kTypeUnknownFile;
    } else {
      info.typeText = formatMessage(UiString(texts::kTypeFile),
                                    VariantPtr(upperCase(UiString(extension.substr(1)))));
    }
  } else if (row.type) {
    info.typeText = *row.type;
  }
  item.setInfo(std::move(info));
}

int CvFileBrowser::refreshItem(CvBrowserItem& item) {
  CvFileBrowserItem* file = asFile(item);
  if (!file) return CvBrowser::refreshItem(item);
  // Rebuilds the texts even when the item has them, unlike getText and getTypeText, which build
  // them only when missing. A changed name or label therefore needs this call to show.
  buildInfo(*file);
  return 1;
}

UiString CvFileBrowser::getText(const CvBrowserItem& item) {
  // A text from the base browser takes precedence. Otherwise the built text is cached on the item,
  // although the parameter is const; asFile removes the const for this.
  UiString text = CvBrowser::getText(item);
  if (!text.empty()) return text;
  CvFileBrowserItem* file = asFile(item);
  if (!file) return text;
  if (!file->info()) buildInfo(*file);
  return file->info()->displayName;
}

UiString CvFileBrowser::getLabel(const CvBrowserItem& item) {
  UiString label = CvBrowser::getLabel(item);
  // The fallback to the display text is for file items; other items may have an empty label.
  return label.empty() && asFile(item) ? getText(item) : label;
}

UiString CvFileBrowser::getTypeText(const CvBrowserItem& item) {
  UiString text = CvBrowser::getTypeText(item);
  if (!text.empty()) return text;
  CvFileBrowserItem* file = asFile(item);
  if (!file) return text;
  if (!file->info()) buildInfo(*file);
  return file->info()->typeText;
}

int CvFileBrowser::fillContextMenu(UiComposite* menu, const CvBrowserItem* item) {
  UiObject* handler = getCommandHandler();
  // Returns 0 when there is no menu or no handler, and 1 otherwise, even if the handler turned
  // every command down.
  if (!menu || !handler) return 0;
  for (const MenuEntry& entry : kMenu) {
    // The handler is asked about each command with the item as data, and a zero answer leaves that
    // command out.
    if (!send(handler, SEL_UPDATE, entry.id, const_cast<CvBrowserItem*>(item))) continue;
    UiIcon* icon =
        getApp() ? getApp()->getIconFromData(*entry.picture, 0, kIconTransparent) : nullptr;
    auto* command =
        new UiMenuCommand(menu, UiString(entry.text), icon, handler, entry.id, 0x4000000);
    command->enableChangeUpdates();
    // The command carries the pointer and not a copy, so the item must live as long as the menu
    // may use it.
    command->setUserData(const_cast<CvBrowserItem*>(item));
  }
  return 1;
}

// Zero tells the caller that no menu was shown; the folder tree then goes on to its own.
int CvFileBrowser::queryItem(const CvBrowserItem*, UiWindow*, int, int) { return 0; }

int CvFileBrowser::compareItems(const CvBrowserItem& a, const UiString& text_a,
                                const CvBrowserItem& b, const UiString& text_b) {
  CvFileBrowserItem* first = asFile(a);
  CvFileBrowserItem* second = asFile(b);
  if (first && second) {
    const int group_a = groupOf(first->getKind());
    const int group_b = groupOf(second->getKind());
    // The group outranks the name, so a folder named z stands before a file named a.
    if (group_a != group_b) return group_a < group_b ? -1 : 1;
    const CvDirectory& parent = first->parentDirectory();
    const file_identifier* id_a = first->getIdentifier();
    const file_identifier* id_b = second->getIdentifier();
    // Identifiers are compared by the directory that holds the first item. Without a parent or
    // either identifier, or when they compare equal, the base browser decides with the texts.
    if (parent && id_a && id_b) {
      const int order = parent->CompareIds(*id_a, *id_b);
      if (order != 0) return order < 0 ? -1 : 1;
    }
  }
  return CvBrowser::compareItems(a, text_a, b, text_b);
}

void CvFileBrowser::setFolder(const CvBrowserItem* item, bool notify) {
  // The directory is set before the base call, which may notify the views, so that it already
  // matches the new folder by then. A null or non-file item leaves it empty.
  current_directory_.reset();
  if (CvFileBrowserItem* file = item ? asFile(*item) : nullptr) {
    current_directory_ = file->getItemDirectory();
  }
  CvBrowser::setFolder(item, notify);
}

std::unique_ptr<CvBrowser::iterator> CvFileBrowser::createOwnIterator(
    const CvBrowserItem& parent, const CvBrowserProviders* providers, uint32_t /*flags*/) {
  CvFileBrowserItem* folder = asFile(parent);
  if (!folder) return nullptr;
  auto walk = std::make_unique<CvFileBrowserIterator>(*folder, providers);
  // A folder that cannot be listed has no children until the next refresh.
  if (!walk->first()) return nullptr;
  return walk;
}

std::unique_ptr<CvBrowserItem> CvFileBrowser::findItem(const CvBrowserItem* base,
                                                       const UiString& key) {
  CvFileBrowserItem* file = base ? asFile(*base) : nullptr;
  if (!file || !file->getItemDirectory()) return nullptr;
  // Opens the folder of the longest prefix of the key that exists, and the key's last folder
  // itself when it is one.
  std::u16string prefix(key.view());
  std::unique_ptr<i_dir> found;
  // OpenParentDir cuts the path down to its last name in place. For "a\b\c.txt" with c.txt a file,
  // the result is a\b; if b does not exist, the prefix shrinks to "a\b" and the result is a. Each
  // round drops one component, and the search gives up when no separator remains.
  while (!prefix.empty() && !found) {
    std::u16string_view last = prefix;
    if (std::unique_ptr<i_dir> parent = file->getItemDirectory()->OpenParentDir(last)) {
      if (!last.empty()) found = openFolder(*parent, last);
      if (!found && isFolder(*parent)) found = std::move(parent);
      if (found) break;
    }
    const size_t cut = prefix.find_last_of(u"\\/");
    if (cut == std::u16string::npos) break;
    prefix.resize(cut);
  }
  if (!found) return nullptr;
  auto item = std::make_unique<CvFileBrowserItem>(CvDirectory(std::move(found)));
  refreshItem(*item);
  return item;
}

// Stricter than findItem: the last name must itself be a folder, and no shorter prefix is tried.
// "a\b\c.txt" with c.txt a file gives null here, where findItem gives a\b.
std::unique_ptr<CvBrowserItem> CvFileBrowser::findItemByName(const CvBrowserItem* base,
                                                             const UiString& name) {
  CvFileBrowserItem* file = base ? asFile(*base) : nullptr;
  if (!file || !file->getItemDirectory()) return nullptr;
  std::u16string_view last = name.view();
  std::unique_ptr<i_dir> parent = file->getItemDirectory()->OpenParentDir(last);
  if (!parent) return nullptr;
  std::unique_ptr<i_dir> opened = last.empty() ? nullptr : openFolder(*parent, last);
  // When the path leaves no last name, the parent that was opened is the folder meant, provided
  // that it can be listed.
  if (!opened && last.empty() && isFolder(*parent)) opened = std::move(parent);
  if (!opened) return nullptr;
  auto item = std::make_unique<CvFileBrowserItem>(CvDirectory(std::move(opened)));
  refreshItem(*item);
  return item;
}

std::unique_ptr<CvBrowserItem> CvFileBrowser::makeChild(const CvBrowserItem& parent,
                                                        const UiString& name, bool existing_only) {
  CvFileBrowserItem* folder = asFile(parent);
  if (!folder) return nullptr;
  const CvDirectory& directory = folder->getItemDirectory();
  if (!mayHaveChildren(parent) || !directory) {
    return std::make_unique<CvFileBrowserItem>(directory, std::u16string(name.view()), false);
  }
  // An entry found on the volume gives an item made from that entry. Otherwise the caller gets
  // null if it asked for existing entries, or an item that bears just the name, as a save dialog
  // needs for a new file.
  if (std::unique_ptr<i_dir::iterator> entry = directory->Find(name.view()); entry && entry->ok()) {
    return folder->createChild(*entry);
  }
  if (existing_only) return nullptr;
  return std::make_unique<CvFileBrowserItem>(directory, std::u16string(name.view()), false);
}

std::unique_ptr<CvBrowserItem> CvFileBrowser::getPreviewItem(const CvBrowserItem& item) {
  CvFileBrowserItem* file = asFile(item);
  // A name that does not exist yet has no contents to preview, so the folder it would be created
  // in stands in for it.
  if (file && !file->exists() && file->parentDirectory()) {
    return std::make_unique<CvFileBrowserItem>(file->parentDirectory());
  }
  return CvBrowser::getPreviewItem(item);
}

CvPreviewFactory CvFileBrowser::getPreviewFactory(const CvBrowserItem& item) {
  if (CvFileBrowserItem* file = asFile(item)) {
    if (const CvFileType* type = findFileType(*file); type && type->previewFactory) {
      return type->previewFactory;
    }
  }
  return CvBrowser::getPreviewFactory(item);
}

// ---- The current item and the open folder.

CvFileBrowserItem* CvFileBrowser::setCurrentFileItem(const CvBrowserItem* item, bool notify) {
  CvFileBrowserItem* current = getCurrentFileItem();
  CvFileBrowserItem* file = item ? asFile(*item) : nullptr;
  // Selecting the same file again just takes over the new flags. The current item stays the same
  // object, and no notice is sent.
  if (current && file && current->isSame(*file)) {
    current->setFlags(file->getFlags());
    return current;
  }
  return dynamic_cast<CvFileBrowserItem*>(setCurrentItem(item, notify));
}

CvFileBrowserItem* CvFileBrowser::getCurrentFileItem() const {
  return getCurrent() ? asFile(*getCurrent()) : nullptr;
}

UiString CvFileBrowser::getCurrentPath() const {
  const CvFileBrowserItem* file = getCurrentFileItem();
  return file ? file->getPath() : UiString();
}

void CvFileBrowser::setFolderDirectory(CvDirectory directory, bool notify) {
  const auto* root = dynamic_cast<const CvFileBrowserItem*>(getRoot());
  // An item made through the root is preferred; the plain form serves while no root is set, as in
  // the constructor.
  std::unique_ptr<CvFileBrowserItem> item =
      root ? root->createItemForDirectory(std::move(directory))
           : std::make_unique<CvFileBrowserItem>(std::move(directory));
  setFolderItem(item.get(), notify);
}

void CvFileBrowser::openFolderByPath(const UiString& path, bool notify) {
  // A path that is not found leaves the open folder as it is.
  if (std::unique_ptr<CvBrowserItem> found = findByName(getFolder(), path)) {
    setFolderItem(found.get(), notify);
  }
}

const CvBrowserItem* CvFileBrowser::selectPendingName(const UiString& name, bool notify) {
  std::unique_ptr<CvBrowserItem> found = findByKey(getFolder(), name);
  if (CvFileBrowserItem* folder = found ? asFile(*found) : nullptr) {
    // The key opened the folder of the last component; the name is what remains of it.
    std::u16string_view rest = name.view();
    // For "docs\new.txt", with docs an existing folder, the pending item is new.txt inside docs. A
    // name without a separator is used whole.
    if (const size_t cut = rest.find_last_of(u"\\/"); cut != std::u16string_view::npos) {
      rest = rest.substr(cut + 1);
    }
    CvFileBrowserItem pending(folder->getItemDirectory(), std::u16string(rest), false);
    pending.setKey(folder->getKey());
    setCurrentItem(&pending, notify);
    // The item above is local to this block, so the browser keeps a clone to recognise the pending
    // name later.
    pending_item_ = pending.clone();
  }
  return getCurrent();
}

const CvBrowserItem* CvFileBrowser::selectEntry(CvDirectory directory, i_dir::iterator* entry,
                                                bool notify) {
  // With an entry, the item is that entry inside the directory; without one, it is the directory
  // itself. Only one branch runs, so the directory is moved once.
  std::unique_ptr<CvFileBrowserItem> item =
      entry ? std::make_unique<CvFileBrowserItem>(std::move(directory), *entry)
            : std::make_unique<CvFileBrowserItem>(std::move(directory));
  setCurrentItem(item.get(), notify);
  return getCurrent();
}

// ---- Watching.

bool CvFileBrowser::watchFolder(const CvBrowserItem& item) {
  CvFileBrowserItem* file = asFile(item);
  if (!file || !file->getItemDirectory()) return false;
  // One proxy, made at the first watch, serves all the folders of this browser. It is shared
  // because the directories hold it as well.
  if (!watcher_) watcher_ = std::make_shared<Processor::NotificationProxy<CvFileBrowser>>(this);
  const CvDirectory& directory = file->getItemDirectory();
  directory->SetNotification(watcher_);
  // The directory's state after the request is the answer, and the folder tree keeps it as the
  // row's watched flag.
  return directory->ok();
}

bool CvFileBrowser::unwatchFolder(const CvBrowserItem& item) {
  CvFileBrowserItem* file = asFile(item);
  if (!file || !file->getItemDirectory()) return false;
  const CvDirectory& directory = file->getItemDirectory();
  // The notice is taken off the directory of the item passed in, so the caller must pass the item
  // it watched with and not a later replacement.
  directory->SetNotification(nullptr);
  return directory->ok();
}

void CvFileBrowser::OnDirectoryChange(i_dir& directory) {
  // On the file layer's thread: only a copy of the directory goes to the GUI thread.
  std::unique_ptr<i_dir> copy = directory.OpenDir(u".");
  UiCorvaneApp* corvane = UiCorvaneApp::of(getApp());
  // Without a copy or an application there is nothing to hand over, and the notice ends here.
  if (!copy || !corvane) return;
  // The copy moves into the deferred call, so directoryChanged works on a directory of its own and
  // not on the one lent for this notice.
  deferredMemberCall(corvane, this, &CvFileBrowser::directoryChanged, CvDirectory(std::move(copy)));
}

void CvFileBrowser::directoryChanged(CvDirectory directory) {
  const auto* root = dynamic_cast<const CvFileBrowserItem*>(getRoot());
  std::unique_ptr<CvFileBrowserItem> item =
      root ? root->createItemForDirectory(std::move(directory))
           : std::make_unique<CvFileBrowserItem>(std::move(directory));
  // A folder that was empty may just have got its first entry, so it is marked as having children
  // again and can be expanded.
  setHasChildren(*item, true);
  // The browser's own current item is renewed before the views hear of the change, so that they
  // find it up to date when they ask.
  if (cvSameItem(getCurrent(), item.get())) reselectItem(item.get(), true);
  notifyChange(CvFileBrowserChange::CHANGED, item.get());
}

void CvFileBrowser::notifyChange(int kind, const CvBrowserItem* first,
                                 const CvBrowserItem* second) {
  // The notice lives on the stack and merely points to the items, which directoryChanged destroys
  // on return. A view that needs an item later must clone it while handling the notice.
  CvFileBrowserChange change{first, second, kind};
  notifyViews(SEL_COMMAND, &change);
}

std::unique_ptr<i_dir> CvFileBrowser::getStartDirectory() {
  const auto* root = dynamic_cast<const CvFileBrowserItem*>(getRoot());
  if (!root || !root->directory()) return nullptr;
  // Each call makes a new object that the caller owns; without a root directory the result is
  // null.
  return root->directory()->CreateObject(EntryKind::kNameSpaceRoot);
}

/*
 * Shows drives, folders and files as a tree of backup sources and finds the item of a stored path
 * again. Folders below a drive become BackupSourceFileListItem, which can carry source info,
 * either through createChild or, under a parent of another class, through the wrapping iterator.
 * acceptsItem decides by the entry's kind which items may be chosen. itemForPath goes the other
 * way, from a path to an item, by asking the root's children one after another.
 */
#include "app/wizards/backup_source_file_list.h"

#include "app/wizards/backup_file_preview.h"
#include "disks/mount/volume_mount_manager.h"
#include "imaging/volume/skipped_files.h"

namespace {

// Entry kinds as the table of what may be chosen names them.
constexpr int32_t kFileKind = 0x00;
constexpr int32_t kFolderKind = 0x80;
constexpr int32_t kFirstDriveKind = 0x81;
constexpr int32_t kLastDriveKind = 0x89;
// The skip list holds no longer name.
constexpr size_t kLongestSkippedName = 13;

// Null for an item that is no file item. The const is dropped, so callers can change an item that
// they were handed as const.
CvFileBrowserItem* asFile(const CvBrowserItem& item) {
  return dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(&item));
}

// Both ends belong to the range; the plain folder kind, 0x80, lies just below it.
bool isDriveKind(int32_t kind) { return kind >= kFirstDriveKind && kind <= kLastDriveKind; }

// The kind of the folder that lists the item, as its own entry tells it.
int32_t parentKind(const CvFileBrowserItem& item) {
  const CvDirectory& parent = item.parentDirectory();
  if (!parent) return CvFileBrowserItem::KIND_UNKNOWN;
  // The folder's own entry is asked first; the kind that the directory gives of itself serves only
  // when there is no entry or it cannot be read.
  if (std::unique_ptr<i_dir::iterator> own = parent->GetIdentifier(); own && own->ok()) {
    return static_cast<int32_t>(own->GetKind());
  }
  return static_cast<int32_t>(parent->GetDirKind());
}

// Turns the plain folders that a walk gives into items of the list.
class BackupSourceFileWrapperIterator : public CvBrowserIterator {
 public:
  // The underlying walk must not be null, as no method here tests it; createOwnIterator checks
  // before it makes one.
  BackupSourceFileWrapperIterator(const CvBrowserItem& parent,
                                  std::unique_ptr<CvBrowser::iterator> underlying)
      : CvBrowserIterator(parent, nullptr), underlying_(std::move(underlying)) {}

  bool first() override {
    cached.reset();
    return underlying_->first();
  }
  void next() override {
    // The kept item belongs to the old position. Without the reset, current() would go on
    // returning it after the step.
    cached.reset();
    underlying_->next();
  }
  bool isValid() override { return underlying_->isValid(); }
  CvBrowserItem* current() override {
    if (!cached) fetchCurrent();
    return cached.get();
  }

 protected:
  bool ownValid() override { return underlying_->isValid(); }
  void fetchCurrent() override {
    CvBrowserItem* item = underlying_->isValid() ? underlying_->current() : nullptr;
    if (!item) return;
    // The walk owns its item, so what is kept here is a copy or a new item, valid until the next
    // step.
    std::unique_ptr<CvBrowserItem> copy = item->clone();
    auto* file = asFile(*copy);
    // Kind 0x00 is passed on as the plain copy, and so is a folder without a directory; kind 0x80
    // with a directory is wrapped.
    if (file && file->getKind() >= kFolderKind && file->directory()) {
      auto wrapped = std::make_unique<BackupSourceFileListItem>(file->directory());
      // The new item is made from the directory alone, so the key has to be carried over.
      wrapped->setKey(copy->getKey());
      copy = std::move(wrapped);
    }
    cached = std::move(copy);
  }

 private:
  std::unique_ptr<CvBrowser::iterator> underlying_;
};

}  // namespace

UI_DEFINE_CLASS(BackupSourceFileListRoot, CvFileBrowserItem);
UI_DEFINE_CLASS(BackupSourceFileListItem, CvFileBrowserItem);
UI_DEFINE_CLASS(BackupSourceFileList, CvSVFileBrowser);

// ---- The root without a folder.

CvRelation BackupSourceFileListRoot::relation(const CvBrowserItem& other) const {
  return dynamic_cast<const BackupSourceFileListRoot*>(&other) ? REL_SAME : REL_CONTAINS;
}

std::unique_ptr<CvBrowserItem> BackupSourceFileListRoot::clone() const {
  return std::make_unique<BackupSourceFileListRoot>(*this);
}

std::unique_ptr<CvFileBrowserItem> BackupSourceFileListRoot::createItemForDirectory(
    CvDirectory directory) const {
  // Without a directory the result is another root of this class, not an item with an empty
  // folder.
  if (!directory) return std::make_unique<BackupSourceFileListRoot>(*this);
  auto item = std::make_unique<BackupSourceFileListItem>(std::move(directory));
  item->setKey(getKey());
  return item;
}

// ---- Items.

BackupSourceFileListItem::BackupSourceFileListItem(CvDirectory directory)
    : CvFileBrowserItem(std::move(directory)) {}

BackupSourceFileListItem::BackupSourceFileListItem(CvDirectory parent, i_dir::iterator& entry)
    : CvFileBrowserItem(std::move(parent), entry) {}

// The info is held by a unique_ptr, so it is copied in depth: a clone has its own, and changing it
// leaves the first item's untouched.
BackupSourceFileListItem::BackupSourceFileListItem(const BackupSourceFileListItem& other)
    : CvFileBrowserItem(other),
      source_info_(other.source_info_ ? std::make_unique<SourceInfo>(*other.source_info_)
                                      : nullptr) {}

std::unique_ptr<CvBrowserItem> BackupSourceFileListItem::clone() const {
  return std::make_unique<BackupSourceFileListItem>(*this);
}

std::unique_ptr<CvFileBrowserItem> BackupSourceFileListItem::createChild(
    i_dir::iterator& entry) const {
  // Kinds below 0x80 are left to the base class; only folders and what ranks above them become
  // items of this class.
  if (static_cast<int32_t>(entry.GetKind()) < kFolderKind) {
    return CvFileBrowserItem::createChild(entry);
  }
  auto child = std::make_unique<BackupSourceFileListItem>(getItemDirectory(), entry);
  child->setKey(getKey());
  return child;
}

std::unique_ptr<CvFileBrowserItem> BackupSourceFileListItem::createItemForDirectory(
    CvDirectory directory) const {
  auto item = std::make_unique<BackupSourceFileListItem>(std::move(directory));
  item->setKey(getKey());
  return item;
}

void BackupSourceFileListItem::setSourceInfo(const SourceInfo& info) {
  if (!source_info_) source_info_ = std::make_unique<SourceInfo>();
  *source_info_ = info;
}

bool BackupSourceFileListItem::getSourceInfo(SourceInfo& out) const {
  if (source_info_) {
    out = *source_info_;
    return true;
  }
  // Only the path is written here; the other fields of `out` keep what the caller had in them.
  out.path = Processor::String(getShownPath().view());
  return false;
}

// ---- The list.

namespace {

std::unique_ptr<i_dir> driveLetters(bool no_root) {
  // Null here leaves the browser without a root, which the constructor then fills in or, with
  // no_root, leaves to the owner.
  if (no_root) return nullptr;
  rio_dir* letters = disks::mount_manager_root();
  return letters ? letters->CreateObject(EntryKind::kNameSpaceRoot) : nullptr;
}

}  // namespace

BackupSourceFileList::BackupSourceFileList(UiApp* app, UiObject* target, UiMessageId message,
                                           uint32_t mode, bool no_root)
    : CvSVFileBrowser(driveLetters(no_root), app, target, message), mode_(mode), no_root_(no_root) {
  if (app) addFileType(cvArchiveFileType(app));
  // getRoot is null here when the drive letters gave no folder; isRoot and itemForPath would then
  // have nothing to work from.
  if (!getRoot() && !no_root) setRoot(BackupSourceFileListRoot());
}

Processor::AutoRef<BackupSourceFileList> BackupSourceFileList::create(UiApp* app, UiObject* target,
                                                                      UiMessageId message,
                                                                      uint32_t mode, bool no_root) {
  return Processor::MakeRef<BackupSourceFileList>(app, target, message, mode, no_root);
}

bool BackupSourceFileList::isRoot(const CvBrowserItem& item) const {
  const CvBrowserItem* root = getRoot();
  return root && root->isSame(item);
}

bool BackupSourceFileList::isSkippedFile(CvFileBrowserItem& item) {
  const std::u16string& name = item.name();
  // A longer name cannot be on the list, so it is never looked up: 12 characters go on to the
  // lookup, 14 stop here. A name with a character beyond ASCII stops in the loop below.
  if (name.size() > kLongestSkippedName) return false;
  for (const char16_t unit : name) {
    if (unit > 0x7F) return false;
  }
  // The flag is true for a file directly in a drive, whose parent has a kind from 0x81 to 0x89,
  // and false for one in a plain folder.
  return IsSkippedFile(name, isDriveKind(parentKind(item)));
}

bool BackupSourceFileList::acceptsItem(const CvBrowserItem& item) {
  // Comes before the kinds, since the root may have a kind that would be accepted below.
  if (isRoot(item)) return false;
  CvFileBrowserItem* file = ::asFile(item);
  if (!file) return CvSVFileBrowser::acceptsItem(item);
  const int32_t kind = file->getKind();
  switch (kind) {
    case kFileKind:
      return !isSkippedFile(*file);
    case 1:
    case 5:
    case 6:
      return true;
    case kFolderKind: {
      const CvDirectory& folder = file->directory();
      // A folder that did not open or gives no write access is refused, and so is one whose name
      // is on the skip list.
      return folder && folder->AsReadWrite() && !isSkippedFile(*file);
    }
    case 142:
    case 143:
    case 144:
    case 147:
      return true;
    default:
      // Of the kinds not named above, only 129 to 137 pass; 138 or 145, for instance, is refused.
      return isDriveKind(kind);
  }
}

UiIcon* BackupSourceFileList::getIcon(const CvBrowserItem& item, int size) {
  // This root has no folder behind it, so the base class is not asked for its icons or its text.
  if (dynamic_cast<const BackupSourceFileListRoot*>(&item)) return nullptr;
  return CvSVFileBrowser::getIcon(item, size);
}

UiIcon* BackupSourceFileList::getOpenIcon(const CvBrowserItem& item, int size) {
  if (dynamic_cast<const BackupSourceFileListRoot*>(&item)) return nullptr;
  return CvSVFileBrowser::getOpenIcon(item, size);
}

UiString BackupSourceFileList::getText(const CvBrowserItem& item) {
  if (dynamic_cast<const BackupSourceFileListRoot*>(&item)) return {};
  return CvSVFileBrowser::getText(item);
}

std::unique_ptr<CvBrowser::iterator> BackupSourceFileList::createOwnIterator(
    const CvBrowserItem& parent, const CvBrowserProviders* providers, uint32_t flags) {
  CvFileBrowserItem* file = ::asFile(parent);
  if (!file) return nullptr;
  // Items of this file's classes make their own children, and the root's children are left as the
  // base class gives them. Any other parent, such as a plain drive item, has its walk wrapped.
  if (isRoot(parent) || dynamic_cast<const BackupSourceFileListItem*>(&parent) ||
      dynamic_cast<const BackupSourceFileListRoot*>(&parent)) {
    return CvSVFileBrowser::createOwnIterator(parent, providers, flags);
  }
  std::unique_ptr<iterator> underlying =
      CvSVFileBrowser::createOwnIterator(parent, providers, flags);
  if (!underlying) return nullptr;
  return std::make_unique<BackupSourceFileWrapperIterator>(parent, std::move(underlying));
}

// ---- Stored paths.

namespace {

// The drive letters open any path without a look: only a listing tells a folder.
bool listable(i_dir& directory) {
  const std::unique_ptr<i_dir::iterator> entries = directory.CreateIterator();
  // An empty folder is at its end at once and still counts; a listing that failed is neither ok
  // nor at its end.
  return entries && (entries->ok() || entries->at_end());
}

}  // namespace

std::unique_ptr<CvBrowserItem> itemForPath(BackupSourceFileList& list, const UiString& path) {
  const CvBrowserItem* root = list.getRoot();
  if (!root || path.empty()) return nullptr;
  const std::u16string_view wanted = path.view();
  for (auto walk = list.createIterator(root); walk && walk->isValid(); walk->next()) {
    auto* drive = dynamic_cast<CvFileBrowserItem*>(walk->current());
    if (!drive) continue;
    // The path is the drive itself. The walk owns its item, so a copy is returned.
    if (drive->getPath().view() == wanted) return drive->clone();
    const CvDirectory& folder = drive->directory();
    if (!folder) continue;
    std::unique_ptr<i_dir> opened = folder->OpenDir(wanted);
    // Unrelated means that the path lies on another drive, so this one must not claim it. A path
    // that opens but cannot be listed is tried below as a file.
    if (opened && folder->Compare(opened.get()) != DirRelation::kUnrelated && listable(*opened)) {
      return drive->createItemForDirectory(CvDirectory(std::move(opened)));
    }
    // A file, or a folder named with separators at its end: its entry in the folder above.
    std::u16string_view trimmed = wanted;
    while (!trimmed.empty() && folder->IsSeparator(trimmed.back())) trimmed.remove_suffix(1);
    std::u16string_view last = trimmed;
    std::unique_ptr<i_dir> parent = trimmed.empty() ? nullptr : folder->OpenParentDir(last);
    if (!parent || last.empty() || folder->Compare(parent.get()) == DirRelation::kUnrelated) {
      // A path of separators alone, or one on another drive, ends here for this drive, and the
      // next is tried.
      continue;
    }
    const std::unique_ptr<i_dir::iterator> entry = parent->Find(last);
    if (!entry || !entry->ok()) continue;
    // A child is made by the item of its folder, so that item is built first and dropped once the
    // child exists.
    const std::unique_ptr<CvFileBrowserItem> above =
        drive->createItemForDirectory(CvDirectory(std::move(parent)));
    return above->createChild(*entry);
  }
  return nullptr;
}

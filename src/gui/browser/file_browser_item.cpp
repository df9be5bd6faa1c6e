/*
 * Turns file layer entries into browser items and lists a folder's children. An item takes its
 * facts from a listing position at once, or looks them up through its parent directory when first
 * asked, and the flags record whether that lookup succeeded, found nothing or was refused.
 * Identity and containment are settled by comparing directory objects first, then identifiers,
 * then upper-cased names. The iterator walks the entries of a copied folder item and turns to the
 * mounted items once its own entries run out.
 */
#include "gui/browser/file_browser_item.h"

#include <unicode/unistr.h>

#include <utility>

#include "runtime/base/file_error.h"
#include "runtime/base/shown_name.h"

UI_DEFINE_CLASS(CvFileBrowserItem, CvBrowserItem);

namespace {

// A cancelled operation counts as a refusal, which callers record apart from an entry that was not
// found.
bool refused(const file_object& object) { return object.failed_with(FileError::kCancelled); }

// The ICU string starts as a read-only alias of `text` and makes its own copy when changed, so the
// argument stays intact. Full case mapping can change the length ("ß" becomes "SS"), so the result
// is measured from `folded`.
std::u16string upper(const std::u16string& text) {
  icu::UnicodeString folded(false, text.data(), static_cast<int32_t>(text.size()));
  folded.toUpper();
  return {folded.getBuffer(), static_cast<size_t>(folded.length())};
}

}  // namespace

// If the lookup fails the item still exists, with an empty name and FLAG_MISSING or FLAG_REFUSED
// set.
CvFileBrowserItem::CvFileBrowserItem(CvDirectory parent, const file_identifier& identifier)
    : parent_(std::move(parent)), identifier_(identifier.Clone()) {
  readInfo();
}

CvFileBrowserItem::CvFileBrowserItem(CvDirectory parent, i_dir::iterator& entry)
    : parent_(std::move(parent)) {
  readEntry(entry, true);
  // Set even for a damaged entry, so exists() answers true without looking up an entry the listing
  // has already shown.
  flags_ |= FLAG_READ;
}

CvFileBrowserItem::CvFileBrowserItem(CvDirectory parent, std::u16string name, bool not_found)
    : parent_(std::move(parent)),
      name_(std::move(name)),
      flags_(not_found ? uint32_t{FLAG_MISSING} : 0u) {
  // FLAG_MISSING goes along with the refusal because it is the flag that keeps exists(), getKind()
  // and getIdentifier() from asking the parent again.
  if (parent_ && refused(*parent_)) flags_ |= FLAG_REFUSED | FLAG_MISSING;
}

CvFileBrowserItem::CvFileBrowserItem(CvDirectory directory) : directory_(std::move(directory)) {
  // Set before the null check, so an item made from a null directory is still a container.
  kind_ = 0x80;
  if (!directory_) return;
  if (std::unique_ptr<i_dir> up = directory_->OpenDir(u"..")) parent_ = std::move(up);
  if (std::unique_ptr<i_dir::iterator> own = directory_->GetIdentifier(); own && own->ok()) {
    readEntry(*own, false);
    // Its own entry may call it anything, but it is a container with a directory.
    if (kind_ < 0x80) kind_ = 0x80;
  } else {
    // Without a usable entry of its own, the directory's kind stands in: 0x85 is kept, while a
    // value below 0x80 becomes 0x80.
    kind_ = static_cast<int32_t>(directory_->GetDirKind());
    if (kind_ < 0x80) kind_ = 0x80;
  }
  flags_ |= FLAG_READ;
}

// The identifier is cloned, but the directory objects are shared, so a copy is bound to the same
// thread as its original.
CvFileBrowserItem::CvFileBrowserItem(const CvFileBrowserItem& other)
    : CvBrowserItem(other),
      kind_(other.kind_),
      parent_(other.parent_),
      directory_(other.directory_),
      name_(other.name_),
      listed_name_(other.listed_name_),
      flags_(other.flags_),
      identifier_(other.identifier_ ? other.identifier_->Clone() : nullptr),
      info_(other.info_) {}

CvFileBrowserItem::~CvFileBrowserItem() = default;

// `open_directory` is false when the entry describes the item's own directory, which is already
// open.
void CvFileBrowserItem::readEntry(i_dir::iterator& entry, bool open_directory) {
  name_ = entry.GetName();
  listed_name_ = entry.GetLongName();
  identifier_ = entry.GetIdentifier();
  kind_ = static_cast<int32_t>(entry.GetKind());
  if (entry.failed()) {
    // A damaged entry, such as a folder's block that cannot be read, is shown by the name that the
    // listing gives it, as a plain item with nothing more to tell.
    kind_ = 0;
    flags_ |= FLAG_NO_CHILDREN;
    return;
  }
  if (entry.IsHidden()) flags_ |= FLAG_HIDDEN;
  if (kind_ >= 0x80 && open_directory) {
    // The file layer gives no hint of children: unknown until listed.
    std::unique_ptr<i_dir> own = parent_ ? parent_->OpenDirAt(&entry) : nullptr;
    if (own) {
      directory_ = std::move(own);
    } else {
      // A container whose directory cannot be opened is shown as a plain item, so isContainer()
      // does not promise a listing here.
      kind_ = 0;
    }
  }
}

bool CvFileBrowserItem::readInfo() {
  std::unique_ptr<i_dir::iterator> entry;
  if (parent_) {
    // The identifier is preferred to the name. reload() drops it first, so a reload finds whatever
    // now bears the name.
    entry = identifier_ ? parent_->IteratorAt(identifier_.get()) : parent_->Find(name_);
  } else if (directory_) {
    entry = directory_->GetIdentifier();
  } else {
    return false;
  }
  if (!entry || entry->failed()) {
    const file_object* asked = parent_ ? parent_.get() : directory_.get();
    flags_ |= refused(*asked) || (entry && refused(*entry)) ? FLAG_REFUSED : FLAG_MISSING;
    return false;
  }
  // Kept because readEntry() overwrites the name, and an entry may report an empty one.
  const std::u16string name = name_;
  const bool had_directory = directory_ != nullptr;
  readEntry(*entry, parent_ != nullptr);
  if (!parent_ && had_directory && kind_ < 0x80) kind_ = 0x80;
  if (name_.empty()) name_ = name;
  flags_ &= ~(FLAG_MISSING | FLAG_REFUSED);
  flags_ |= FLAG_READ;
  return true;
}

bool CvFileBrowserItem::exists() {
  if (flags_ & FLAG_READ) return true;
  if (!(flags_ & FLAG_MISSING)) readInfo();
  return flags_ & FLAG_READ;
}

const file_identifier* CvFileBrowserItem::getIdentifier() {
  if (!identifier_ && !(flags_ & FLAG_MISSING)) readInfo();
  return identifier_.get();
}

// Still KIND_UNKNOWN (-1) when the lookup fails, which is below 0x80 and so counts as no
// container.
int32_t CvFileBrowserItem::getKind() {
  if (kind_ == KIND_UNKNOWN && !(flags_ & FLAG_MISSING)) readInfo();
  return kind_;
}

UiString CvFileBrowserItem::getName() const { return name_; }

UiString CvFileBrowserItem::getPath() const {
  if (isContainer() && directory_) return directory_->GetPath();
  if (!parent_) return {};
  std::u16string path = parent_->GetPath();
  // A root path such as "C:\" already ends in a separator and gets no second one; "C:\docs" gets
  // one before the name.
  if (!path.empty() && !parent_->IsSeparator(path.back())) path += parent_->GetSeparator();
  return path + name_;
}

UiString CvFileBrowserItem::getShownPath() const {
  if (isContainer() || !parent_) return getPath();
  return JoinName(parent_->GetPath(), name_);
}

bool CvFileBrowserItem::isSeparator(char16_t character) const {
  const CvDirectory& directory = getItemDirectory();
  return directory && directory->IsSeparator(character);
}

CvChildHint CvFileBrowserItem::getChildHint() const {
  if (flags_ & FLAG_NO_CHILDREN) return CHILDREN_NONE;
  if (!isContainer()) return CHILDREN_UNKNOWN;
  if (flags_ & FLAG_HAS_CHILDREN) return CHILDREN_SOME;
  return CHILDREN_UNKNOWN;
}

void CvFileBrowserItem::reload() {
  info_.reset();
  identifier_.reset();
  flags_ &= ~(FLAG_READ | FLAG_MISSING | FLAG_REFUSED);
  readInfo();
}

std::unique_ptr<CvBrowserItem> CvFileBrowserItem::clone() const {
  return std::make_unique<CvFileBrowserItem>(*this);
}

// Items with different keys never match, whatever their directories. Names decide only when an
// identifier is lacking or neither item has a parent.
bool CvFileBrowserItem::isSameFile(const CvFileBrowserItem& other) const {
  if (getKey() != other.getKey()) return false;
  if (directory_ && other.directory_ &&
      (directory_ == other.directory_ ||
       directory_->Compare(other.directory_.get()) == DirRelation::kSame)) {
    return true;
  }
  if (parent_ && other.parent_) {
    // Items of one listing share its directory object, which needs no asking.
    if (parent_ != other.parent_ && parent_->Compare(other.parent_.get()) != DirRelation::kSame) {
      return false;
    }
    if (identifier_ && other.identifier_) {
      return parent_->CompareIds(*identifier_, *other.identifier_) == 0;
    }
  } else if (parent_ || other.parent_) {
    return false;
  }
  return upper(name_) == upper(other.name_);
}

size_t CvFileBrowserItem::hashKey() const {
  // Folders compare by directory object, which yields no hash, so they share one value and are
  // told apart by relation().
  if (directory_) return 0;
  return std::hash<std::u16string>{}(upper(name_)) ^ getKey();
}

// The answer is one-sided: the folder C:\docs contains its file a.txt, since the file's parent
// compares as the same directory, but a.txt asked about C:\docs is unrelated.
CvRelation CvFileBrowserItem::relation(const CvBrowserItem& other) const {
  const auto* file = dynamic_cast<const CvFileBrowserItem*>(&other);
  if (!file) return REL_UNRELATED;
  if (!directory_) {
    if (file->directory_) return REL_UNRELATED;
    return isSameFile(*file) ? REL_SAME : REL_UNRELATED;
  }
  if (file->getKey() != getKey()) return REL_UNRELATED;
  i_dir* theirs = file->directory_ ? file->directory_.get() : file->parent_.get();
  if (!theirs) return REL_UNRELATED;
  switch (directory_->Compare(theirs)) {
    case DirRelation::kUnrelated:
      return REL_UNRELATED;
    case DirRelation::kInside:
      return REL_CONTAINS;
    case DirRelation::kSame:
      return file->directory_ ? REL_SAME : REL_CONTAINS;
  }
  return REL_UNRELATED;
}

std::unique_ptr<CvFileBrowserItem> CvFileBrowserItem::createChild(i_dir::iterator& entry) const {
  const CvDirectory& folder = getItemDirectory();
  auto child = std::make_unique<CvFileBrowserItem>(folder, entry);
  // The key must be passed on, since relation() treats items with different keys as unrelated.
  child->setKey(getKey());
  return child;
}

std::unique_ptr<CvFileBrowserItem> CvFileBrowserItem::createItemForDirectory(
    CvDirectory directory) const {
  auto item = std::make_unique<CvFileBrowserItem>(std::move(directory));
  item->setKey(getKey());
  return item;
}

void CvFileBrowserItem::setSecondLinkMode() { flags_ |= FLAG_SECOND_LINK_MODE; }

std::unique_ptr<i_dir::iterator> CvFileBrowserItem::openIterator() {
  if (!directory_ || (flags_ & FLAG_REFUSED)) return nullptr;
  std::unique_ptr<i_dir::iterator> entries = directory_->CreateIterator();
  // A failure that is also at the end is taken as an empty listing, not as an error.
  const bool failed = !entries || (entries->failed() && !entries->at_end());
  if (failed) {
    if (refused(*directory_) || (entries && refused(*entries))) flags_ |= FLAG_REFUSED;
    return nullptr;
  }
  return entries;
}

std::u16string CvFileBrowserItem::getExtension() const {
  if (flags_ & FLAG_NO_EXTENSION) return {};
  // "a.tar.gz" gives ".gz", "README" gives "." and ".profile" gives an empty string.
  const size_t dot = name_.rfind(u'.');
  if (dot == std::u16string::npos) return u".";
  if (dot == 0) return {};
  return name_.substr(dot);
}

int32_t CvFileBrowserItem::getVolumeKind() const {
  const CvDirectory& directory = getItemDirectory();
  return directory ? static_cast<int32_t>(directory->GetDirKind()) : 0x89;
}

bool CvFileBrowserItem::isOpticalDrive() {
  const int32_t kind = getKind();
  const int32_t volume = getVolumeKind();
  // The item's own kind covers the drive itself; the volume kind covers entries that lie on it.
  return kind == 0x85 || kind == 0x86 || volume == 0x85 || volume == 0x86;
}

bool CvFileBrowserItem::isRemovableMedia() const {
  const int32_t volume = getVolumeKind();
  return volume == 0x81 || volume == 0x82 || volume == 0x85 || volume == 0x86;
}

// ---- The listing.

CvFileBrowserIterator::CvFileBrowserIterator(const CvFileBrowserItem& parent,
                                             const CvBrowserProviders* providers)
    : CvBrowserIterator(parent, providers), folder_(std::make_unique<CvFileBrowserItem>(parent)) {
  // Opening may set FLAG_REFUSED, which lands on the iterator's own copy and leaves the caller's
  // item unchanged.
  entries_ = folder_->openIterator();
}

CvFileBrowserIterator::~CvFileBrowserIterator() = default;

bool CvFileBrowserIterator::first() {
  if (!started_) {
    // The first call uses the listing opened by the constructor; later calls open a new one to
    // start over.
    started_ = true;
  } else {
    entries_ = folder_->openIterator();
  }
  cached.reset();
  const bool listed = entries_ && (entries_->ok() || entries_->at_end());
  // An empty or failed listing goes straight to the mounted items, though the result still reports
  // whether the folder itself could be listed.
  if (!ownValid()) startMounts();
  return listed;
}

void CvFileBrowserIterator::next() {
  if (!entries_) {
    entries_ = folder_->openIterator();
  } else if (entries_->ok()) {
    entries_->Next();
  }
  CvBrowserIterator::next();
}

bool CvFileBrowserIterator::ownValid() { return entries_ && entries_->ok(); }

void CvFileBrowserIterator::fetchCurrent() {
  if (ownValid()) {
    cached = folder_->createChild(*entries_);
    // The entry's own failure is the item's: the listing goes on past it.
    entries_->ClearError();
  } else {
    CvBrowserIterator::fetchCurrent();
  }
}

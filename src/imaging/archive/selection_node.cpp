#include "imaging/archive/selection_node.h"

#include "files/layer/entry_backup.h"
#include "files/layer/volume_identity.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "runtime/base/file_request.h"
#include "runtime/base/shown_name.h"

namespace Archive {

namespace {

// What a folder's node needs of its entry; throws what the entry meets.
EntryDetails ReadEntry(i_dir::iterator& entry) {
  EntryDetails read;
  entry.GetDetails(read,
                   EntryDetails::kName | EntryDetails::kLongName | EntryDetails::kKindAndSize);
  ThrowIfFailed(entry);
  return read;
}

std::shared_ptr<SelectedDir> MakeFolderNode(SelNode::Context parent, std::unique_ptr<i_dir> folder,
                                            const EntryDetails& read) {
  // The name stands as the folder's own path shows it, which the exclusions are written in.
  const std::u16string& path = parent.Path();
  parent.path = std::make_shared<const std::u16string>(
      path.empty() ? folder->GetPath() : JoinName(path, read.name) + path.back());
  parent.folder = std::move(folder);
  parent.backup_folder.reset();
  return std::make_shared<SelectedDir>(std::move(parent), read);
}

class SelectedFile final : public SelNode {
 public:
  // Takes the identifier out of `read`.
  SelectedFile(Context context, EntryDetails& read)
      : SelNode(std::move(context), read), id_(std::move(read.id)) {
    if (!id_) throw Common::Error(FileError::kOpen);
    if (context_.Path().empty()) {
      context_.path = std::make_shared<const std::u16string>(context_.folder->GetPath());
    }
  }

  std::unique_ptr<i_dir::iterator> OpenEntry() const override {
    const auto folder = Reopen(*context_.folder);
    return Required(folder->IteratorAt(id_.get()), *folder, FileError::kOpen);
  }

  std::unique_ptr<i_file> OpenFile(bool shared) const override {
    const auto folder = Reopen(*context_.folder);
    return Required(folder->OpenFileById(id_.get(), shared), *folder, FileError::kOpen);
  }

  std::shared_ptr<SelectedDir> OpenAsFolder() const override {
    if (IsFolderLink(kind())) throw Common::Error(FileError::kOpen);
    const auto parent = Reopen(*context_.folder);
    auto folder = Required(parent->OpenDirById(id_.get()), *parent, FileError::kOpen);
    return MakeFolderNode(context_, std::move(folder), ReadEntry(*OpenEntry()));
  }

  ErrorRef Backup(const ::BackupContext& context) const override {
    if (context_.backup_folder)
      return BackupEntry(context_.backup_folder.get(), id_.get(), context);
    return BackupEntry(Reopen(*context_.folder).get(), id_.get(), context);
  }

  std::shared_ptr<SelectedDir> MakeParent(const SelNodeFilterRef& filter) const override {
    return SelectedDir::Over(context_.folder, filter);
  }

  void Rebind(DirSnapshotCreator& creator, i_dir* opener, uint32_t key) override {
    auto folder = opener ? opener->OpenDir(u".") : creator.MapFolder(*context_.folder, key);
    const auto entry = folder ? folder->Find(name()) : nullptr;
    auto id = entry ? entry->GetIdentifier() : nullptr;
    if (!id) return;
    context_.folder = std::move(folder);
    context_.key = key;
    id_ = std::move(id);
  }

  // Only the listing that has made the node asks this, so the folder is that thread's own.
  bool Accept(i_dir::iterator& entry) const override {
    return context_.filter->AcceptFile(context_.key, *context_.folder, *id_, entry, name(),
                                       context_.Path());
  }

 private:
  std::unique_ptr<file_identifier> id_;
};

// An entry of a root's listing that stands for a record of the volume that was lost, picked beside
// entries below the root: it keeps what reading it gave, which every use of it gives again, as
// the entry itself does in a listing of the whole root.
class SelectedNote final : public SelNode {
 public:
  SelectedNote(Context context, const EntryDetails& read, ErrorRef reason)
      : SelNode(std::move(context), read), reason_(std::move(reason)) {}

  std::unique_ptr<i_dir::iterator> OpenEntry() const override {
    ThrowIfError(reason_);
    return nullptr;
  }
  ErrorRef Backup(const ::BackupContext&) const override { return reason_; }
  std::shared_ptr<SelectedDir> MakeParent(const SelNodeFilterRef& filter) const override {
    return SelectedDir::Over(context_.folder, filter);
  }
  void Rebind(DirSnapshotCreator&, i_dir*, uint32_t) override {}
  bool Accept(i_dir::iterator&) const override { return true; }

 private:
  const ErrorRef reason_;
};

class ChildrenIterator final : public SelNodeIterator {
 public:
  explicit ChildrenIterator(std::span<const SelNodeRef> children) : children_(children) {}

  SelNodeRef Next() override { return next_ < children_.size() ? children_[next_++] : nullptr; }

 private:
  const std::span<const SelNodeRef> children_;
  size_t next_ = 0;
};

// Walks the real entries of a folder.
class CommonSelNodeIterator final : public SelNodeIterator {
 public:
  explicit CommonSelNodeIterator(SelNode::Context context) : context_(std::move(context)) {
    context_.folder = Reopen(*context_.folder);
    entry_ = Required(context_.folder->CreateIterator(), *context_.folder, FileError::kOpen);
    context_.backup_folder = Reopen(*context_.folder);
  }

  SelNodeRef Next() override {
    if (std::exchange(started_, true)) entry_->Next();
    for (; entry_->ok(); entry_->Next()) {
      SelNodeRef node;
      if (ReturningErrors([&] { node = MakeNode(context_, *entry_, read_); })) {
        node = MakeUnreadNode();
      }
      const bool accepted = node->Accept(*entry_);
      // An entry that the filter could not read stays in, so that its reader reports the failure.
      if (stream_take_error(*entry_) || accepted) return node;
    }
    if (!entry_->at_end()) ThrowIfFailed(*entry_);
    return nullptr;
  }

  i_dir::iterator* Entry() override { return entry_.get(); }

 private:
  // An entry whose kind or size cannot be read, as a file whose inode lies in a bad sector, stands
  // as a file of its name: the walk meets the entry's error in its turn, and the listing goes on
  // behind it.
  SelNodeRef MakeUnreadNode() {
    entry_->ClearError();
    read_.name = entry_->GetName();
    read_.long_name = read_.name;
    read_.kind = EntryKind::kFile;
    read_.id = entry_->GetIdentifier();
    ThrowIfFailed(*entry_);
    return std::make_shared<SelectedFile>(context_, read_);
  }

  SelNode::Context context_;
  std::unique_ptr<i_dir::iterator> entry_;
  EntryDetails read_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<i_dir> Reopen(i_dir& folder) {
  return Required(folder.OpenDir(u"."), folder, FileError::kOpen);
}

// A link to a folder stands as itself and is never entered: the walks over a selection name it as
// left out.
SelNodeRef MakeNode(const SelNode::Context& parent, i_dir::iterator& entry) {
  EntryDetails read;
  return MakeNode(parent, entry, read);
}

SelNodeRef MakeNode(const SelNode::Context& parent, i_dir::iterator& entry, EntryDetails& read) {
  entry.GetDetails(read, SelNode::kDetails);
  ThrowIfFailed(entry);
  const EntryKind kind = read.kind;
  auto folder = IsFolder(kind) && !IsFolderLink(kind) ? parent.folder->OpenDirAt(&entry) : nullptr;
  if (folder) return MakeFolderNode(parent, std::move(folder), read);
  return std::make_shared<SelectedFile>(parent, read);
}

const std::u16string& SelNode::Context::Path() const {
  static const std::u16string kNone;
  return path ? *path : kNone;
}

SelNode::SelNode(Context context, const EntryDetails& read)
    : context_(std::move(context)),
      name_(read.name),
      names_differ_(read.long_name != read.name),
      kind_(read.kind) {
  if (names_differ_) second_name_ = read.long_name;
}

std::unique_ptr<i_file> SelNode::OpenFile(bool) const { throw Common::Error(FileError::kOpen); }

std::shared_ptr<SelectedDir> SelNode::OpenAsFolder() const {
  throw Common::Error(FileError::kOpen);
}

std::shared_ptr<SelectedDir> SelectedDir::Over(std::shared_ptr<i_dir> folder,
                                               SelNodeFilterRef filter) {
  const auto entry = Required(folder->GetIdentifier(), *folder, FileError::kOpen);
  const EntryDetails read = ReadEntry(*entry);
  auto path = std::make_shared<const std::u16string>(folder->GetPath());
  return std::make_shared<SelectedDir>(Context{folder, std::move(filter), std::move(path)}, read);
}

std::unique_ptr<i_dir::iterator> SelectedDir::OpenEntry() const {
  if (!context_.folder) return nullptr;
  const auto folder = Reopen(*context_.folder);
  return Required(folder->GetIdentifier(), *folder, FileError::kOpen);
}

ErrorRef SelectedDir::Backup(const ::BackupContext& context) const {
  constexpr EntryKind kLastNameSpaceKind{0x8D};
  if (kind() >= EntryKind::kNameSpaceRoot && kind() <= kLastNameSpaceKind) return NoError;
  return BackupEntry(Reopen(*context_.folder).get(), nullptr, context);
}

std::shared_ptr<SelectedDir> SelectedDir::MakeParent(const SelNodeFilterRef& filter) const {
  std::shared_ptr<i_dir> parent = context_.folder->OpenDir(u"..");
  if (!parent || parent->Compare(context_.folder.get()) == DirRelation::kSame) return nullptr;
  return Over(std::move(parent), filter);
}

SelectedDir::SelectedDir(Context context, const EntryDetails& read)
    : SelNode(std::move(context), read) {
  if (context_.folder) identity_ = IdentityOf(*context_.folder);
  if (context_.folder && IsRootLike(kind())) volume_ = VolumeIdentityOf(*context_.folder);
}

void SelectedDir::Rebind(DirSnapshotCreator& creator, i_dir* opener, uint32_t key) {
  if (context_.folder) {
    if (auto mapped = creator.MapFolderByName(*context_.folder, opener, key, name())) {
      context_.folder = std::move(mapped);
      context_.key = key;
      identity_ = IdentityOf(*context_.folder);
    }
  }
  i_dir* const own = context_.key != 0 ? context_.folder.get() : nullptr;
  for (const SelNodeRef& child : children_) child->Rebind(creator, own, context_.key);
}

bool SelectedDir::Accept(i_dir::iterator& entry) const {
  return context_.filter->AcceptFolder(context_.key, *context_.folder, entry, name(),
                                       context_.Path());
}

DirRelation SelectedDir::CompareDir(const SelectedDir& other) const {
  if (context_.folder && other.context_.folder) {
    return context_.folder->Compare(other.context_.folder.get());
  }
  return context_.folder == other.context_.folder ? DirRelation::kSame : DirRelation::kUnrelated;
}

std::unique_ptr<SelNodeIterator> SelectedDir::CreateMembers() const {
  if (explicit_only_) return std::make_unique<ChildrenIterator>(children_);
  return std::make_unique<CommonSelNodeIterator>(context_);
}

std::vector<SelNodeRef> SelectedDir::ListMembers() const {
  std::vector<SelNodeRef> members;
  for (const auto walk = CreateMembers(); SelNodeRef member = walk->Next();) {
    members.push_back(std::move(member));
  }
  return members;
}

SelNodeRef SelectedDir::FindChild(std::u16string_view name) const {
  if (!context_.folder) {
    const auto child = std::ranges::find(children_, name, &SelNode::name);
    return child == children_.end() ? nullptr : *child;
  }
  Context own = context_;
  own.folder = Reopen(*own.folder);
  if (const auto entry = own.folder->Find(name)) return MakeNode(own, *entry);
  if (!own.folder->failed_with(FileError::kNotFound)) ThrowIfFailed(*own.folder);
  return nullptr;
}

void SelectedDir::HoldOnly(SelNodeRef child) {
  explicit_only_ = true;
  Include(child);
}

void SelectedDir::Include(const SelNodeRef& child) {
  Expand();
  if (SelNode* same = FindSame(*child)) {
    if (same->AsDir()) same->AsDir()->Merge(*child->AsDir());
    return;
  }
  children_.push_back(child);
  by_name_.emplace(child->name(), child.get());
}

void SelectedDir::IncludeVolumeNotes() {
  VolumeNotesRequest notes;
  context_.folder->QueryExtension(notes);
  context_.folder->ClearError();
  if (notes.places.empty()) return;
  Context own = context_;
  own.folder = Reopen(*own.folder);
  const auto entry = own.folder->CreateIterator();
  EntryDetails read;
  // The places come first in the listing; a listing that fails leaves the rest unnamed, as a walk
  // of the whole root would.
  for (; entry && entry->ok() && !notes.places.empty(); entry->Next()) {
    const auto place = std::ranges::find(notes.places, entry->GetName());
    if (place == notes.places.end()) continue;
    notes.places.erase(place);
    entry->GetDetails(read, SelNode::kDetails);
    if (entry->ok()) {
      Include(MakeNode(own, *entry, read));
      continue;
    }
    ErrorRef reason = stream_take_error(*entry);
    read.name = entry->GetName();
    read.long_name = read.name;
    read.kind = EntryKind::kFile;
    Include(std::make_shared<SelectedNote>(own, read, std::move(reason)));
  }
}

void SelectedDir::Expand() {
  if (explicit_only_) return;
  children_ = ListMembers();
  explicit_only_ = true;
  for (const SelNodeRef& child : children_) by_name_.emplace(child->name(), child.get());
}

// What was picked by name stays in, even where the filter would not admit it.
void SelectedDir::Merge(const SelectedDir& other) {
  std::vector<SelNodeRef> picked = other.children_;
  if (!other.explicit_only_) {
    picked = std::exchange(children_, {});
    by_name_.clear();
    explicit_only_ = false;
  }
  for (const SelNodeRef& child : picked) Include(child);
}

// Within a folder a name is one entry. Only the root holds folders of different providers.
SelNode* SelectedDir::FindSame(SelNode& node) const {
  const auto [first, last] = by_name_.equal_range(node.name());
  for (const auto& [name, other] : std::ranges::subrange(first, last)) {
    if (!other->AsDir() != !node.AsDir()) continue;
    if (context_.folder || !node.AsDir()) return other;
    if (other->AsDir()->CompareDir(*node.AsDir()) == DirRelation::kSame) return other;
  }
  return nullptr;
}

}  // namespace Archive

#include "files/driver/mount_directory.h"

#include <type_traits>

#include "files/driver/driver_path.h"
#include "files/driver/windows_path.h"
#include "files/layer/backup_stream.h"
#include "files/layer/file_names.h"
#include "files/layer/the_identifier.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/shown_name.h"

using Directory = MountManager::Directory;
using Name = std::u16string_view;

// Lists the letters that have a drive, as "C:".
class MountManager::LetterIterator final : public i_dir::iterator {
 public:
  // Stands on the first such letter from `letter` on.
  LetterIterator(std::shared_ptr<Life> life, char16_t letter) : life_(std::move(life)) {
    Seek(letter);
  }

  void Next() override {
    if (ok()) Seek(letter_ + 1);
  }
  std::unique_ptr<file_identifier> GetIdentifier() override {
    return ok() ? std::make_unique<the_identifier>(GetName()) : nullptr;
  }
  std::u16string GetName() override { return ok() ? std::u16string{letter_, u':'} : u""; }
  uint64_t GetSize() override { return 0; }
  EntryKind GetKind() override {
    const Hold hold(*life_);
    const auto handler = ok() && hold.get() ? hold.get()->GetHandler(letter_) : nullptr;
    return handler ? handler->GetKind() : EntryKind::kOther;
  }

 private:
  void Seek(char16_t first) {
    const Hold hold(*life_);
    for (letter_ = first; hold.get() && letter_ <= u'Z'; ++letter_) {
      if (hold.get()->GetHandler(letter_)) return;
    }
    SetError(FileError::kEndOfFile);
  }

  const std::shared_ptr<Life> life_;
  char16_t letter_ = 0;
};

namespace {

// The entry of the name space's root itself.
class root_iterator final : public i_dir::iterator {
 public:
  void Next() override {}
  std::unique_ptr<file_identifier> GetIdentifier() override { return nullptr; }
  std::u16string GetName() override { return {}; }
  uint64_t GetSize() override { return 0; }
  EntryKind GetKind() override { return EntryKind::kNameSpaceRoot; }
};

std::u16string NameIn(const file_identifier* id) {
  const the_identifier* own = the_identifier::From(id);
  return own ? own->name() : std::u16string();
}

}  // namespace

bool Directory::IsDriveRoot() const {
  return IsDrivePath(path_) && DrivePathToDriverPath(path_) == kRootDriverPath;
}

std::optional<Directory::Place> Directory::FindHandler(Name full_path) const {
  if (!IsDrivePath(full_path)) return std::nullopt;
  auto hold = std::make_unique<Hold>(*life_);
  auto handler = hold->get() ? hold->get()->GetHandler(full_path[0]) : nullptr;
  if (!handler) return std::nullopt;
  return Place{std::move(hold), std::move(handler), DrivePathToDriverPath(full_path)};
}

// A drive's root is no entry: it has no parent on its volume.
std::optional<Directory::Place> Directory::FindEntry(Name name) const {
  std::optional<Place> place = FindHandler(FullPath(path_, name).value_or(u""));
  if (place && place->driver_path == kRootDriverPath) return std::nullopt;
  return place;
}

template <class Action>
auto Directory::Forward(std::unique_ptr<rio_dir> directory, DriveHandler* handler,
                        ErrorOrigin if_missing, Action&& action) {
  if (!directory) {
    // A volume whose file system no driver knows says so, as the list of volumes does; one that a
    // driver knows but cannot mount says why.
    if (ErrorRef refusal = handler ? handler->MountRefusal() : ErrorRef()) {
      SetError(refusal);
    } else {
      SetError(handler && handler->HoldsNoKnownFileSystem() ? NoKnownFileSystemError(if_missing)
                                                            : make_error(if_missing));
    }
    return std::invoke_result_t<Action, rio_dir&>();
  }
  // The root is shared by all threads, so its error is set after the last interrupt point.
  ScopeExit take_error([&] {
    const ErrorRef error = directory->last_error();
    directory.reset();
    SetError(error);
  });
  return action(*directory);
}

// Calls `action` with the volume's directory for this one.
template <class Action>
auto Directory::OnDrive(Action&& action, ErrorOrigin if_missing) {
  const std::optional<Place> place = FindHandler(path_);
  return Forward(place ? place->handler->OpenPath(place->driver_path) : nullptr,
                 place ? place->handler.get() : nullptr, if_missing, action);
}

// Calls `action` with the volume's directory that holds the entry, and the entry's own name.
template <class Action>
auto Directory::OnParent(Name name, ErrorOrigin if_missing, Action&& action) {
  const std::optional<Place> place = FindEntry(name);
  const SplitPath split = place ? SplitDriverPath(place->driver_path) : SplitPath();
  return Forward(place ? place->handler->OpenPath(split.parent) : nullptr,
                 place ? place->handler.get() : nullptr, if_missing,
                 [&](rio_dir& parent) { return action(parent, split.leaf); });
}

// Calls `action` with the root of the volume that holds both entries, and their paths from there.
template <class Action>
void Directory::OnVolumeRoot(Name first, Name second, ErrorOrigin if_missing, Action&& action) {
  const std::optional<Place> a = FindEntry(first);
  const std::optional<Place> b = FindEntry(second);
  if (!a || !b || a->handler != b->handler) return SetError(if_missing);
  Forward(a->handler->OpenPath(kRootDriverPath), a->handler.get(), if_missing, [&](rio_dir& root) {
    action(root, Name(a->driver_path).substr(1), Name(b->driver_path).substr(1));
  });
}

std::unique_ptr<ri_file> Directory::OpenFile(Name name, bool shared) {
  return OnParent(name, FileError::kOpen,
                  [&](rio_dir& parent, Name leaf) { return parent.OpenFile(leaf, shared); });
}

std::unique_ptr<ri_file> Directory::OpenFileAt(iterator* at, bool shared) {
  return OnDrive([&](rio_dir& own) { return own.OpenFileAt(at, shared); });
}

std::unique_ptr<ri_file> Directory::OpenFileById(const file_identifier* id, bool shared) {
  return OnDrive([&](rio_dir& own) { return own.OpenFileById(id, shared); });
}

std::unique_ptr<rio_file> Directory::OpenFileReadWrite(Name name, bool shared) {
  return OnParent(name, FileError::kOpen, [&](rio_dir& parent, Name leaf) {
    return parent.OpenFileReadWrite(leaf, shared);
  });
}

std::unique_ptr<rio_file> Directory::OpenFileReadWriteAt(iterator* at, bool shared) {
  return OnDrive([&](rio_dir& own) { return own.OpenFileReadWriteAt(at, shared); });
}

std::unique_ptr<rio_file> Directory::OpenFileReadWriteById(const file_identifier* id, bool shared) {
  return OnDrive([&](rio_dir& own) { return own.OpenFileReadWriteById(id, shared); });
}

std::unique_ptr<rio_file> Directory::CreateFile(Name name, bool shared, uint32_t mode) {
  return OnParent(name, FileError::kCreate, [&](rio_dir& parent, Name leaf) {
    return parent.CreateFile(leaf, shared, mode);
  });
}

std::unique_ptr<rio_dir> Directory::OpenAt(std::u16string path) {
  ClearError();
  return std::make_unique<Directory>(life_, std::move(path));
}

std::unique_ptr<rio_dir> Directory::OpenDir(Name name) {
  std::optional<std::u16string> path = FullPath(path_, name);
  if (path && (path->empty() || IsDrivePath(*path))) return OpenAt(std::move(*path));
  SetError(FileError::kOpen);
  return nullptr;
}

std::unique_ptr<rio_dir> Directory::OpenDirAt(iterator* at) {
  return OpenDirById(at && at->ok() ? at->GetIdentifier().get() : nullptr);
}

std::unique_ptr<rio_dir> Directory::OpenDirById(const file_identifier* id) {
  const std::u16string name = NameIn(id);
  if (IsRoot() && IsDriveSpecOrValidName(name, /*drive=*/true)) return OpenDir(name);
  if (IsRoot() || name.find(u'\\') != name.npos) {
    SetError(FileError::kOpen);
    return nullptr;
  }
  // The volume's own rules decide, so an ext2 folder such as "a:b" or "a." can be entered. Its
  // path shows its name as messages do, so that the path reads back as that very name.
  if (!OnDrive([&](rio_dir& own) { return own.OpenDirById(id) != nullptr; })) return nullptr;
  return OpenAt(path_ + ShownName(name) + u'\\');
}

// A name between quotes, as messages show one that holds backslashes, is one name: its folder's
// path ends where it begins. A path that ends with a separator is itself the folder, as any other.
std::unique_ptr<rio_dir> Directory::OpenParentDir(Name& path) {
  const std::vector<PathName> names = SplitShownPath(path);
  if (names.empty() || !names.back().quoted || IsSeparator(path.back())) {
    return OpenParentByPath(*this, path);
  }
  const size_t start = names.back().start;
  auto parent = OpenDir(start == 0 ? Name(u".") : path.substr(0, start));
  if (parent) path.remove_prefix(start);
  return parent;
}

std::unique_ptr<i_dir> Directory::CreateObject(EntryKind kind) {
  const Hold hold(*life_);
  std::unique_ptr<i_dir> object = hold.get() ? hold.get()->CreateObject(kind) : nullptr;
  if (!object) return rio_dir::CreateObject(kind);
  ClearError();
  return object;
}

// Null, with the error unchanged, unless the name is that of a mounted drive.
std::unique_ptr<i_dir::iterator> Directory::IteratorAtDrive(Name name) {
  const Hold hold(*life_);
  if (!IsDriveSpecOrValidName(name, /*drive=*/true) || !hold.get() ||
      !hold.get()->GetHandler(name[0])) {
    return nullptr;
  }
  ClearError();
  return std::make_unique<LetterIterator>(life_, name[0]);
}

std::unique_ptr<i_dir::iterator> Directory::CreateIterator() {
  if (!IsRoot()) return OnDrive([](rio_dir& own) { return own.CreateIterator(); });
  ClearError();
  return std::make_unique<LetterIterator>(life_, u'A');
}

// Also by the name as messages show it between quotes, as in a point of an archive of files: a name
// that itself begins and ends with a quote is then written with its quotes doubled.
std::unique_ptr<i_dir::iterator> Directory::Find(Name shown) {
  const std::optional<std::u16string> unquoted = UnquotedName(shown);
  const Name name = unquoted ? Name(*unquoted) : shown;
  if (IsRoot()) {
    std::u16string upper(name);
    ToUpperInPlace(upper);
    if (auto drive = IteratorAtDrive(upper)) return drive;
  }
  return OnDrive([&](rio_dir& own) { return own.Find(name); });
}

std::unique_ptr<i_dir::iterator> Directory::IteratorAt(const file_identifier* id) {
  if (IsRoot()) {
    if (auto drive = IteratorAtDrive(NameIn(id))) return drive;
  }
  return OnDrive([&](rio_dir& own) { return own.IteratorAt(id); });
}

std::unique_ptr<i_dir::iterator> Directory::GetIdentifier() {
  if (IsRoot()) return std::make_unique<root_iterator>();
  if (IsDriveRoot()) {
    if (auto drive = IteratorAtDrive(std::u16string{path_[0], u':'})) return drive;
  }
  return OnDrive([](rio_dir& own) { return own.GetIdentifier(); });
}

DirRelation Directory::Compare(i_dir* other) {
  if (!other) return DirRelation::kUnrelated;
  std::u16string own_path = path_;
  std::u16string other_path = other->GetPath();
  // A provider without paths answers the empty one, which is also that of a name space's root.
  const auto* sibling = dynamic_cast<Directory*>(other);
  if (other_path.empty() && !sibling) return DirRelation::kUnrelated;

  // On one volume its own rules tell whether "a" and "A" are the same folder.
  const std::optional<Place> own = FindHandler(own_path);
  const std::optional<Place> theirs = sibling ? sibling->FindHandler(other_path) : std::nullopt;
  if (own && theirs) {
    if (own->handler != theirs->handler) return DirRelation::kUnrelated;
    const auto own_folder = own->handler->OpenPath(own->driver_path);
    const auto their_folder = own->handler->OpenPath(theirs->driver_path);
    if (own_folder && their_folder) return own_folder->Compare(their_folder.get());
  }
  ToUpperInPlace(own_path);
  ToUpperInPlace(other_path);
  return RelationOfPaths(own_path, other_path);
}

int Directory::CompareIds(const file_identifier& a, const file_identifier& b) {
  if (!IsRoot()) return OnDrive([&](rio_dir& own) { return own.CompareIds(a, b); });
  ClearError();
  const char16_t first = NameIn(&a)[0];
  const char16_t second = NameIn(&b)[0];
  return (first > second) - (first < second);
}

EntryKind Directory::GetDirKind() {
  const std::optional<Place> place = FindHandler(path_);
  return place ? place->handler->GetKind() : EntryKind::kOther;
}

SpaceInfo Directory::GetSpaceInfo() {
  return OnDrive([](rio_dir& own) { return own.GetSpaceInfo(); });
}

std::u16string Directory::GetVolumeLabel() {
  if (!IsDriveRoot()) return rio_dir::GetVolumeLabel();
  return OnDrive([](rio_dir& own) { return own.GetVolumeLabel(); });
}

void Directory::QueryExtension(FileRequest& request) {
  if (auto* entry = request.As<EntryDirectoryRequest>()) return Answer(*entry);
  if (auto* exact = request.As<ExactNamesRequest>()) return Answer(*exact);
  const std::optional<Place> place = FindHandler(path_);
  if (request.Is<DismountRequest>()) {
    return SetError(place ? place->handler->Dismount() : NoError);
  }
  if (auto* holder = request.As<HolderKeyRequest>(); holder && place) {
    holder->holder_key = place->handler->GetHolderKey();
    return ClearError();
  }
  // A volume without a restore of its own leaves the job to a caller that would hand the stored
  // name to CreateFile here, where "..\x" and "D:x" lead out of this directory.
  if (auto* restore = request.As<RestoreRequest>();
      restore && !IsDriveSpecOrValidName(restore->name, /*drive=*/false)) {
    return SetError(FileError::kNotFound);
  }
  OnDrive([&](rio_dir& own) { own.QueryExtension(request); }, FileError::kNotSupported);
}

// The volume's directory that OnParent would give for the name, where the entry keeps that name.
void Directory::Answer(EntryDirectoryRequest& request) {
  const std::optional<Place> place = request.asked == this ? FindEntry(request.name) : std::nullopt;
  const SplitPath split = place ? SplitDriverPath(place->driver_path) : SplitPath();
  if (place && split.leaf == request.name) {
    request.directory = place->handler->OpenPath(split.parent);
  }
  if (request.directory) return ClearError();
  SetError(FileError::kNotSupported);
}

// The volume's directory for this one is asked in turn, which shows this one's path.
void Directory::Answer(ExactNamesRequest& request) {
  if (request.asked != this) return SetError(FileError::kNotSupported);
  request.drive_path = path_;
  OnDrive(
      [&](rio_dir& own) {
        request.asked = &own;
        own.QueryExtension(request);
      },
      FileError::kNotSupported);
}

void Directory::DeleteFile(Name name) {
  OnParent(name, FileError::kDelete, [](rio_dir& parent, Name leaf) { parent.DeleteFile(leaf); });
}

void Directory::MoveDirectory(Name from, Name to) {
  OnVolumeRoot(from, to, FileError::kRename,
               [](rio_dir& root, Name a, Name b) { root.MoveDirectory(a, b); });
}

void Directory::CreateDirectory(Name name, uint32_t mode) {
  OnParent(name, FileError::kCreate,
           [&](rio_dir& parent, Name leaf) { parent.CreateDirectory(leaf, mode); });
}

void Directory::RemoveDirectory(Name name) {
  OnParent(name, FileError::kDelete,
           [](rio_dir& parent, Name leaf) { parent.RemoveDirectory(leaf); });
}

void Directory::CreateHardLink(Name name, Name existing) {
  OnVolumeRoot(name, existing, FileError::kCreate,
               [](rio_dir& root, Name a, Name b) { root.CreateHardLink(a, b); });
}

void Directory::CreateSymlink(Name name, Name target) {
  OnParent(name, FileError::kCreate,
           [&](rio_dir& parent, Name leaf) { parent.CreateSymlink(leaf, target); });
}

void Directory::MakeNode(Name name, EntryKind kind, uint32_t mode, uint32_t major, uint32_t minor) {
  OnParent(name, FileError::kCreate,
           [&](rio_dir& parent, Name leaf) { parent.MakeNode(leaf, kind, mode, major, minor); });
}

void Directory::SetAttributes(Name name, uint32_t attributes) {
  OnParent(name, FileError::kOpen,
           [&](rio_dir& parent, Name leaf) { parent.SetAttributes(leaf, attributes); });
}

void Directory::SetMode(Name name, uint32_t mode) {
  OnParent(name, FileError::kOpen, [&](rio_dir& parent, Name leaf) { parent.SetMode(leaf, mode); });
}

void Directory::SetOwner(Name name, uint32_t user, uint32_t group) {
  OnParent(name, FileError::kOpen,
           [&](rio_dir& parent, Name leaf) { parent.SetOwner(leaf, user, group); });
}

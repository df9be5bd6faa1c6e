/*
 * Carries out the calls made on a directory by looking up its driver path again for each operation
 * and passing the work to the directory object found there. Most calls run inside CallDriver,
 * which clears the last error, takes the driver's mutex and has whatever the driver throws
 * recorded on this reference. Inside it, Locate turns a caller's name into a parent directory and
 * a leaf name, and the Refer overloads wrap the driver's files and iterators for the caller.
 * Compare and CompareIds stay off the mutex on purpose, and QueryExtension takes it only for the
 * requests that Answer serves.
 */
#include "files/driver/dir_reference.h"

#include "files/driver/driver_path.h"
#include "files/driver/entry_streams.h"

namespace {

using IteratorReference = FileSystemDriver::IteratorReference;

// The entry of a volume's root, which has no parent to list it.
class RootSelfIterator final : public i_dir::iterator {
 public:
  explicit RootSelfIterator(std::u16string name) : name_(std::move(name)) {}

  // The root is the only entry here, so there is nothing to step to. The error is kNotSupported,
  // not kEndOfFile.
  void Next() override { SetError(FileError::kNotSupported); }
  // The identifier is a default one and does not carry the name that GetName gives.
  std::unique_ptr<file_identifier> GetIdentifier() override {
    return std::make_unique<the_identifier>();
  }
  std::u16string GetName() override { return name_; }
  uint64_t GetSize() override { return 0; }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }

 private:
  const std::u16string name_;
};

// Throws kOpen for an identifier of another kind, so call it only where errors are being recorded.
// The result refers to the caller's own object and lives no longer than that.
const the_identifier& OwnIdentifier(const file_identifier* id) {
  const the_identifier* own = the_identifier::From(id);
  if (!own) throw Common::Error(FileError::kOpen);
  return *own;
}

}  // namespace

// The guard is made before RecordingErrors runs, so the mutex is still held while a thrown error
// is recorded. Since the old error is cleared first, the error state afterwards is that of this
// call alone.
template <class Action>
auto DriverDirReference::CallDriver(Action&& action) {
  ClearError();
  MutexGuard guard(driver_->mutex());
  return RecordingErrors(*this, action);
}

// Asks the driver at each call, so an operation works on whatever the path leads to now. Throws
// when it leads nowhere, so call it under CallDriver or another recorder.
std::shared_ptr<FileSystemDriver::DirectoryObject> DriverDirReference::Resolve() {
  return driver_->ResolvePath(driver_path_);
}

// The driver path of an entry, which the root is not.
std::u16string DriverDirReference::EntryPath(std::u16string_view name,
                                             ErrorOrigin if_invalid) const {
  // The caller picks the error for an invalid name: a rename reports kRename, a removal kDelete.
  // The root is refused because the path could not be split into a parent and a leaf.
  std::optional<std::u16string> path = ToDriverPath(name);
  if (!path || *path == kRootDriverPath) throw Common::Error(if_invalid);
  return std::move(*path);
}

// Gives the directory that holds the entry and the entry's name in it. A plain name is used as it
// is with this directory, and if_invalid plays no part. Any other name becomes a full driver path
// first: one that leads through "sub" to "a.txt" gives the folder "sub" as parent and "a.txt" as
// name.
DriverDirReference::Entry DriverDirReference::Locate(std::u16string_view name,
                                                     ErrorOrigin if_invalid) {
  // The calls of a restore, one entry after another, name entries of this very directory.
  if (IsPlainEntryName(name)) return {Resolve(), std::u16string(name)};
  const std::u16string path = EntryPath(name, if_invalid);
  const SplitPath split = SplitDriverPath(path);
  // The leaf becomes a string of its own, since the path that it was cut from ends with this call.
  return {driver_->ResolvePath(split.parent), std::u16string(split.leaf)};
}

std::unique_ptr<rio_file> DriverDirReference::Refer(
    std::shared_ptr<FileSystemDriver::FileObject> file, FileAccess access, bool shared) {
  return std::make_unique<FileSystemDriver::FileReference>(*driver_, std::move(file), access,
                                                           shared);
}

// The object may be null: CreateIterator passes null for a directory without entries.
std::unique_ptr<i_dir::iterator> DriverDirReference::Refer(
    std::unique_ptr<FileSystemDriver::IteratorObject> object) {
  return std::make_unique<IteratorReference>(*driver_, std::move(object));
}

std::unique_ptr<rio_file> DriverDirReference::Open(std::u16string_view name, FileAccess access,
                                                   bool shared) {
  return CallDriver([&] {
    const Entry entry = Locate(name, FileError::kOpen);
    return Refer(entry.parent->OpenFileByName(entry.name), access, shared);
  });
}

// The iterator must belong to this driver, as ObjectOf is given the driver to match it with. The
// file is then opened through this reference's directory, not through the one that made the
// iterator.
std::unique_ptr<rio_file> DriverDirReference::OpenAt(iterator* at, FileAccess access, bool shared) {
  return CallDriver([&] {
    auto& entry = IteratorReference::ObjectOf(at, *driver_);
    return Refer(Resolve()->OpenFileByIterator(entry), access, shared);
  });
}

std::unique_ptr<rio_file> DriverDirReference::OpenById(const file_identifier* id, FileAccess access,
                                                       bool shared) {
  return CallDriver(
      [&] { return Refer(Resolve()->OpenFileById(OwnIdentifier(id)), access, shared); });
}

// Read and write opens share one path and differ in the access alone. A reader gets the same kind
// of file object, seen through the narrower interface.
std::unique_ptr<ri_file> DriverDirReference::OpenFile(std::u16string_view name, bool shared) {
  return Open(name, FileAccess::kRead, shared);
}

std::unique_ptr<ri_file> DriverDirReference::OpenFileAt(iterator* at, bool shared) {
  return OpenAt(at, FileAccess::kRead, shared);
}

std::unique_ptr<ri_file> DriverDirReference::OpenFileById(const file_identifier* id, bool shared) {
  return OpenById(id, FileAccess::kRead, shared);
}

std::unique_ptr<rio_file> DriverDirReference::OpenFileReadWrite(std::u16string_view name,
                                                                bool shared) {
  return Open(name, FileAccess::kWrite, shared);
}

std::unique_ptr<rio_file> DriverDirReference::OpenFileReadWriteAt(iterator* at, bool shared) {
  return OpenAt(at, FileAccess::kWrite, shared);
}

std::unique_ptr<rio_file> DriverDirReference::OpenFileReadWriteById(const file_identifier* id,
                                                                    bool shared) {
  return OpenById(id, FileAccess::kWrite, shared);
}

// The last parameter is ignored. The new file is always opened for writing.
std::unique_ptr<rio_file> DriverDirReference::CreateFile(std::u16string_view name, bool shared,
                                                         uint32_t) {
  auto file = CallDriver([&] {
    const Entry entry = Locate(name, FileError::kCreate);
    return Refer(entry.parent->CreateFile(entry.name), FileAccess::kWrite, shared);
  });
  // When something is being created, kNotFound speaks of the folder on the way and not of the
  // file, so it is replaced by the error that says so. This looks at the error that CallDriver has
  // just recorded and must come after it.
  if (failed_with(FileError::kNotFound)) SetError(MissingParentError());
  return file;
}

// Only converts the name and makes a reference, without CallDriver and so without taking the mutex
// here. The root is allowed, unlike in EntryPath.
std::unique_ptr<rio_dir> DriverDirReference::OpenDir(std::u16string_view name) {
  std::optional<std::u16string> path = ToDriverPath(name);
  if (!path) {
    SetError(FileError::kOpen);
    return nullptr;
  }
  ClearError();
  return OpenDriverPath(std::move(*path));
}

std::unique_ptr<rio_dir> DriverDirReference::OpenDirAt(iterator* at) {
  return CallDriver(
      [&] { return OpenChild(IteratorReference::ObjectOf(at, *driver_).GetIdentifier()); });
}

std::unique_ptr<rio_dir> DriverDirReference::OpenDirById(const file_identifier* id) {
  return CallDriver([&] { return OpenChild(OwnIdentifier(id)); });
}

// The child is reached by its name from now on, so the name must lead to it and to nothing else,
// and it must be a folder.
std::unique_ptr<rio_dir> DriverDirReference::OpenChild(const the_identifier& id) {
  if (!IsEntryName(id.name())) throw Common::Error(FileError::kOpen);
  // Two ways to the child's path are compared: the name simply appended, and the name converted as
  // a caller's would be. If conversion made "docs" of "docs.", the path would lead to a different
  // entry, so the open is refused unless the driver holds such names.
  std::u16string path = AppendToDriverPath(driver_path_, id.name());
  // Where the volume's names may end with dots and blanks, its driver paths keep them.
  if (ToDriverPath(id.name()) != path && !driver_->HoldsTrailingDotsAndBlanks()) {
    throw Common::Error(FileError::kOpen);
  }
  // The entry now found under the name is checked against the identifier. The names must match
  // exactly, as a lookup may be looser than that, and the identifiers must be equal, as another
  // entry may have taken the name since.
  const auto found = Resolve()->FindName(id.name());
  const the_identifier named = found->GetIdentifier();
  // A file is no folder, even though a reference to one could be made without looking.
  if (!IsDirectory(found->GetKind()) || named.name() != id.name() ||
      driver_->CompareIds(named, id) != 0) {
    throw Common::Error(FileError::kOpen);
  }
  return OpenDriverPath(std::move(path));
}

std::unique_ptr<i_dir::iterator> DriverDirReference::CreateIterator() {
  return CallDriver([&] {
    const auto directory = Resolve();
    try {
      return Refer(directory->CreateIterator());
    } catch (const Common::Error& error) {
      // The end met at once means an empty directory, which is no failure: the caller gets an
      // iterator without an object. Every other error goes on to CallDriver, so an unreadable
      // directory does not pass for an empty one.
      if (!error.Is(FileError::kEndOfFile)) throw;
      return Refer(nullptr);
    }
  });
}

std::unique_ptr<i_dir::iterator> DriverDirReference::Find(std::u16string_view name) {
  return CallDriver([&] {
    // Only a single entry name is accepted here, though Locate could follow a longer path.
    if (!IsEntryName(name)) throw Common::Error(FileError::kOpen);
    const Entry entry = Locate(name, FileError::kOpen);
    ErrorRef missing;
    auto found = entry.parent->FindNameIfPresent(entry.name, missing);
    // An absent name is an ordinary answer: it comes back as null with its reason in `missing`,
    // without a throw, and is recorded here by hand.
    if (!found) SetError(missing);
    return found ? Refer(std::move(found)) : nullptr;
  });
}

std::unique_ptr<i_dir::iterator> DriverDirReference::IteratorAt(const file_identifier* id) {
  return CallDriver([&] { return Refer(Resolve()->FindIdentifier(OwnIdentifier(id))); });
}

// Gives an iterator that stands on this directory's own entry in its parent. The lambda names its
// return type because its two returns have different ones.
std::unique_ptr<i_dir::iterator> DriverDirReference::GetIdentifier() {
  return CallDriver([&]() -> std::unique_ptr<iterator> {
    if (driver_path_ == kRootDriverPath) return std::make_unique<RootSelfIterator>(RootName());
    const SplitPath split = SplitDriverPath(driver_path_);
    return Refer(driver_->ResolvePath(split.parent)->FindName(split.leaf));
  });
}

// Works from the two paths alone and records no error. References to different driver objects are
// unrelated, whatever their paths.
DirRelation DriverDirReference::Compare(i_dir* other) {
  auto* sibling = dynamic_cast<DriverDirReference*>(other);
  if (!sibling || sibling->driver_ != driver_) return DirRelation::kUnrelated;
  // Both end with a separator, so that "/ab" does not seem to lie in "/a".
  std::u16string own_path = GetPath();
  std::u16string other_path = sibling->GetPath();
  // Without the driver's lock, which a worker listing the volume may hold while it asks the
  // window's thread about a sector that fails: the window compares its folders meanwhile.
  driver_->NormaliseName(own_path);
  driver_->NormaliseName(other_path);
  return RelationOfPaths(own_path, other_path);
}

int DriverDirReference::CompareIds(const file_identifier& a, const file_identifier& b) {
  // Without the driver's lock, as Compare.
  ClearError();
  const int order = RecordingErrors(
      *this, [&] { return driver_->CompareIds(OwnIdentifier(&a), OwnIdentifier(&b)); });
  // A failure, such as an identifier of another kind, must not read as equality, so it answers 1
  // and never 0.
  return ok() ? order : 1;
}

SpaceInfo DriverDirReference::GetSpaceInfo() {
  return CallDriver([&] { return driver_->GetSpaceInfo(); });
}

// Only the root knows the volume's label; a folder below it answers as the base class does.
std::u16string DriverDirReference::GetVolumeLabel() {
  if (driver_path_ != kRootDriverPath) return rio_dir::GetVolumeLabel();
  return CallDriver([&] { return driver_->GetLabel(); });
}

// kNotSupported is also a signal here: it sends the caller to the generic way of doing the work.
// Backup and restore are handed the driver and the path without the mutex being taken here.
void DriverDirReference::QueryExtension(FileRequest& request) {
  ClearError();
  RecordingErrors(*this, [&] {
    if (auto* backup = request.As<BackupRequest>()) {
      // The generic producer saves what the driver does not.
      if (!BackupEntryToStream(*driver_, driver_path_, backup->entry, backup->context)) {
        SetError(FileError::kNotSupported);
      }
    } else if (request.Is<EntryDirectoryRequest>()) {
      SetError(FileError::kNotSupported);  // It makes its calls on the volume itself.
    } else if (auto* exact = request.As<ExactNamesRequest>()) {
      // Only the reference that was asked opens the directory. If another has already filled it
      // in, it is left alone and no error is set.
      if (exact->asked == this) exact->directory = OpenExactNames(exact->drive_path);
      if (!exact->directory) SetError(FileError::kNotSupported);
    } else if (auto* restore = request.As<RestoreRequest>()) {
      // The name is checked before the driver's ability to restore, so an invalid one is reported
      // as not found by every driver.
      if (!IsEntryName(restore->name)) throw FileNotFound();
      const std::u16string path = EntryPath(restore->name, FileError::kNotFound);
      // Most drivers leave every entry to the generic consumer, which asks for each of them.
      if (!driver_->CanRestore()) return SetError(FileError::kNotSupported);
      RestoreEntryFromStream(*driver_, path, restore->context);
    } else {
      MutexGuard guard(driver_->mutex());
      Answer(request);
    }
  });
}

// Runs with the driver's mutex held and reports failures by throwing, which QueryExtension
// records. A request that no branch knows goes to the driver itself.
void DriverDirReference::Answer(FileRequest& request) {
  if (auto* security = request.As<SetSecurityRequest>()) {
    const Entry entry = Locate(security->name, FileError::kOpen);
    entry.parent->SetSecurityData(entry.name, security->data);
  } else if (auto* extended = request.As<SetExtendedAttributesRequest>()) {
    const Entry entry = Locate(extended->name, FileError::kOpen);
    entry.parent->SetExtendedAttributes(entry.name, extended->attributes, extended->left_out);
  } else if (auto* times = request.As<SetEntryTimesRequest>()) {
    // An empty name means this directory itself, which is changed through its own object and not
    // through its parent.
    const bool supported = times->name.empty() ? Resolve()->SetOwnTimes(times->times, times->moved)
                                               : SetEntryTimes(*times);
    if (!supported) throw Common::Error(FileError::kNotSupported);
  } else if (auto* flags = request.As<InodeFlagsRequest>()) {
    const Entry entry = Locate(flags->name, FileError::kOpen);
    // `set` chooses the direction; when it is off, `flags` carries the answer back.
    const bool supported = flags->set ? entry.parent->SetInodeFlags(entry.name, flags->flags)
                                      : entry.parent->GetInodeFlags(entry.name, flags->flags);
    if (!supported) throw Common::Error(FileError::kNotSupported);
  } else if (auto* alias = request.As<SetShortNameRequest>()) {
    if (!IsEntryName(alias->name) || !IsEntryName(alias->short_name)) {
      throw Common::Error(FileError::kRename);
    }
    const Entry entry = Locate(alias->name, FileError::kRename);
    // A new short name changes which paths lead to the entry, so remembered paths must go.
    // Clearing them before the change covers a SetShortName that throws halfway too.
    driver_->ClearPathCache();
    entry.parent->SetShortName(entry.name, alias->short_name);
  } else if (auto* identity = request.As<FolderIdentityRequest>()) {
    // The driver's address stands for the volume, since a folder's id means something only within
    // its own volume. The pointer is for comparing and passes on no ownership.
    identity->volume = driver_.get();
    try {
      identity->folder = Resolve()->id();
    } catch (const Common::Error& error) {
      // A path that leads back into itself, as a damaged tree's may, names the folder on its way
      // to which its last name leads.
      if (!error.Is(FileError::kDamaged) || driver_path_ == kRootDriverPath) throw;
      const SplitPath split = SplitDriverPath(driver_path_);
      // Asks the parent which folder the last name leads to, which avoids resolving the step that
      // failed. The root has no parent to ask, so its error is thrown on above.
      identity->folder = driver_->ResolvePath(split.parent)->GetDirId(split.leaf);
    }
  } else if (request.Is<MoveEntriesFirstRequest>() && driver_path_ != kRootDriverPath) {
    // This request concerns the volume as a whole: a folder refuses it, and at the root it reaches
    // the driver below.
    throw Common::Error(FileError::kNotSupported);
  } else {
    driver_->QueryExtension(request);
  }
}

bool DriverDirReference::SetEntryTimes(SetEntryTimesRequest& request) {
  const Entry entry = Locate(request.name, FileError::kOpen);
  return entry.parent->SetTimes(entry.name, request.times, request.moved);
}

void DriverDirReference::DeleteFile(std::u16string_view name) {
  CallDriver([&] {
    const Entry entry = Locate(name, FileError::kDelete);
    entry.parent->DeleteFile(entry.name);
  });
}

// Takes two full paths to the driver rather than an entry of one parent, so the target may lie in
// another folder.
void DriverDirReference::MoveDirectory(std::u16string_view from, std::u16string_view to) {
  CallDriver([&] {
    driver_->RenamePath(EntryPath(from, FileError::kRename), EntryPath(to, FileError::kRename));
  });
}

void DriverDirReference::CreateDirectory(std::u16string_view name, uint32_t mode) {
  CallDriver([&] {
    const Entry entry = Locate(name, FileError::kCreate);
    // The mode can only be set once the directory exists. A driver that merely answers false to
    // SetMode does not fail the call, but an error that it throws is recorded although the
    // directory has been made.
    entry.parent->CreateDirectory(entry.name);
    // A file system without modes has none to give; 0 leaves the driver's own.
    if (mode != 0) std::ignore = entry.parent->SetMode(entry.name, mode);
  });
}

void DriverDirReference::RemoveDirectory(std::u16string_view name) {
  CallDriver([&] { driver_->RemoveDirectoryPath(EntryPath(name, FileError::kDelete)); });
}

// The two names may lie in different folders, so the source's parent is passed along with its
// name.
void DriverDirReference::CreateHardLink(std::u16string_view name, std::u16string_view existing) {
  CallDriver([&] {
    const Entry link = Locate(name, FileError::kCreate);
    const Entry source = Locate(existing, FileError::kCreate);
    link.parent->CreateHardLink(link.name, *source.parent, source.name);
  });
}

void DriverDirReference::CreateSymlink(std::u16string_view name, std::u16string_view target) {
  CallDriver([&] {
    // The target is passed on as given, neither converted nor looked up, so a link may point at
    // nothing; only an empty one is refused.
    if (target.empty()) throw Common::Error(FileError::kCreate);
    const Entry entry = Locate(name, FileError::kCreate);
    entry.parent->CreateSymlink(entry.name, target);
  });
}

void DriverDirReference::MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode,
                                  uint32_t major, uint32_t minor) {
  CallDriver([&] {
    const Entry entry = Locate(name, FileError::kOpen);
    entry.parent->MakeNode(entry.name, kind, mode, major, minor);
  });
}

// A driver without attributes answers false instead of throwing, which becomes kNotSupported here.
// SetMode and SetOwner follow the same pattern.
void DriverDirReference::SetAttributes(std::u16string_view name, uint32_t attributes) {
  CallDriver([&] {
    const Entry entry = Locate(name, FileError::kOpen);
    if (!entry.parent->SetAttributes(entry.name, attributes)) SetError(FileError::kNotSupported);
  });
}

void DriverDirReference::SetMode(std::u16string_view name, uint32_t mode) {
  CallDriver([&] {
    const Entry entry = Locate(name, FileError::kOpen);
    if (!entry.parent->SetMode(entry.name, mode)) SetError(FileError::kNotSupported);
  });
}

void DriverDirReference::SetOwner(std::u16string_view name, uint32_t user, uint32_t group) {
  CallDriver([&] {
    const Entry entry = Locate(name, FileError::kOpen);
    if (!entry.parent->SetOwner(entry.name, user, group)) SetError(FileError::kNotSupported);
  });
}

// For a driver's folder the path counts from the volume's root, whichever folder was given. Any
// other kind of folder opens it as a name of its own.
std::unique_ptr<rio_dir> OpenVolumePath(rio_dir& folder, std::u16string_view driver_path) {
  auto* own = dynamic_cast<DriverDirReference*>(&folder);
  return own ? own->driver_->OpenPath(driver_path) : folder.OpenDir(driver_path);
}

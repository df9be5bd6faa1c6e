/*
 * Carries out the operations on one ext2 directory by turning names into inode numbers and those
 * into inodes. A request looks its name up through `inode_`, fetches the inode from `super_`, and
 * then changes that inode or the directory's entries. Whatever adds a name checks first that the
 * name is free, then takes and fills a new inode, and links it last, so a refusal or failure on
 * the way leaves no entry for a half-made inode. Errors travel as exceptions, apart from the
 * search that reports a missing name to its caller.
 */
#include "files/ext2/ext2_directory.h"

#include "files/ext2/allocation.h"
#include "files/ext2/ext2_backup.h"
#include "files/ext2/ext2_file.h"
#include "files/ext2/ext2_iterator.h"
#include "files/ext2/extended_attributes.h"
#include "files/layer/file_names.h"

namespace parter_ext2 {
namespace {

// The name in the parent and the directory's own "." make two links. Each subdirectory adds one
// through its "..", so a directory with one subdirectory counts 3.
constexpr uint16_t kEmptyDirectoryLinks = 2;

// The error is kDelete whichever operation asks, creation and look-up included.
void RefuseDots(std::u16string_view name) {
  if (name == u"." || name == u"..") throw Common::Error(FileError::kDelete);
}

bool IsDirectory(const ext2InodeImpl& inode) {
  return inode.record().type() == FileType::kDirectory;
}

// Any other kind throws while MakeNode is still working out the arguments of NewInode, so no inode
// has been taken by then.
FileType NodeType(EntryKind kind) {
  switch (kind) {
    case EntryKind::kCharacterDevice:
      return FileType::kCharacterDevice;
    case EntryKind::kBlockDevice:
      return FileType::kBlockDevice;
    case EntryKind::kFifo:
      return FileType::kFifo;
    case EntryKind::kSocket:
      return FileType::kSocket;
    default:
      throw Common::Error(FileError::kCreate);
  }
}

// The caller sees `code`, with the first error kept as its cause. Exceptions of other types pass
// through unchanged.
template <typename Action>
void FailingAs(FileError code, Action action) {
  try {
    action();
  } catch (const Common::Error& cause) {
    throw Common::Error(make_error(code).CausedBy(cause));
  }
}

}  // namespace

// The root has an id of its own in the driver's terms; every other id is used as an inode number.
// GetDirId makes the opposite translation, and the two must stay in step.
ext2DirectoryObj::ext2DirectoryObj(ext2Super& super, FileSystemDriver::DirectoryId id)
    : DirectoryObject(id),
      super_(super),
      inode_(ext2InodeDirImpl::From(
          super.GetInode(id == FileSystemDriver::kRootDirectoryId ? kRootInodeNumber : id))) {}

uint32_t ext2DirectoryObj::NumberOf(std::u16string_view name) {
  const std::optional<uint32_t> number = inode_->FindEntry(name);
  if (!number) throw FileNotFound();
  return *number;
}

InodeRef ext2DirectoryObj::GetInodeByName(std::u16string_view name) {
  RefuseDots(name);
  return super_.GetInode(NumberOf(name));
}

// The result is a view of the argument itself, so it lasts no longer than the caller's text.
std::u16string_view ext2DirectoryObj::FreeName(std::u16string_view name, FileError if_taken) {
  RefuseDots(name);
  // A name is never cut: one that does not fit is refused.
  std::string stored;
  if (!IsStorableName(name, stored)) throw Common::Error(FileError::kCreate);
  if (HoldsName(name)) throw Common::Error(if_taken);
  // Comes last, so that a name already taken is reported as such in a damaged directory too.
  inode_->RefuseIfDamaged();
  return name;
}

bool ext2DirectoryObj::HoldsName(std::u16string_view name) {
  const std::optional<uint32_t> number = inode_->FindEntry(name);
  // Covers two cases at once: no entry gives false, and an entry whose inode is in use gives true.
  if (!number || !super_.GetInode(*number)->NamedThoughDeleted()) return number.has_value();
  super_.MarkDirty();
  // The entry may have gone with that first change, so the number found above no longer answers
  // the question.
  return inode_->FindEntry(name).has_value();
}

std::unique_ptr<FileSystemDriver::IteratorObject> ext2DirectoryObj::CreateIterator() {
  inode_->ReadDamagedAgain();
  return std::make_unique<ext2IteratorObj>(inode_);
}

// Only a missing name comes back through `missing` with a null result; an error in the look-up
// itself is still thrown. The iterator starts with the entry already found.
std::unique_ptr<FileSystemDriver::IteratorObject> ext2DirectoryObj::FindNameIfPresent(
    std::u16string_view name, ErrorRef& missing) {
  const std::optional<uint32_t> number = inode_->FindEntry(name);
  if (!number) {
    missing = make_error(FileError::kNotFound);
    return nullptr;
  }
  return std::make_unique<ext2IteratorObj>(inode_,
                                           ext2InodeDirImpl::Entry{std::u16string(name), *number});
}

// An identifier is resolved by the name it carries, so one taken before a rename does not follow
// the entry to its new name.
std::unique_ptr<FileSystemDriver::IteratorObject> ext2DirectoryObj::FindIdentifier(
    const the_identifier& id) {
  return FindName(id.name());
}

FileSystemDriver::DirectoryId ext2DirectoryObj::GetDirId(std::u16string_view name) {
  const uint32_t number = NumberOf(name);
  if (!IsDirectory(*super_.GetInode(number))) throw Common::Error(FileError::kOpen);
  return number == kRootInodeNumber ? FileSystemDriver::kRootDirectoryId : number;
}

// Open refuses anything but a regular file. It returns the object that the inode already has open,
// if there is one, so hard links to one inode can share it.
std::shared_ptr<FileSystemDriver::FileObject> ext2DirectoryObj::OpenFileByName(
    std::u16string_view name) {
  return ext2FileObj::Open(super_.GetInode(NumberOf(name)));
}

// An iterator of another type, or one that gives no number for this directory, falls back to the
// look-up by name.
std::shared_ptr<FileSystemDriver::FileObject> ext2DirectoryObj::OpenFileByIterator(
    IteratorObject& iterator) {
  // The entry just listed needs no look-up of its name.
  if (const auto* own = dynamic_cast<const ext2IteratorObj*>(&iterator)) {
    if (const std::optional<uint32_t> number = own->ListedInode(*inode_)) {
      return ext2FileObj::Open(super_.GetInode(*number));
    }
  }
  return OpenFileByName(iterator.GetName());
}

std::shared_ptr<FileSystemDriver::FileObject> ext2DirectoryObj::OpenFileById(
    const the_identifier& id) {
  return OpenFileByName(id.name());
}

// An existing file is emptied and keeps its inode, and so its other hard links see the change too.
std::shared_ptr<FileSystemDriver::FileObject> ext2DirectoryObj::CreateFile(
    std::u16string_view name) {
  if (HoldsName(name)) {
    const InodeRef existing = GetInodeByName(name);
    // Must come before Open, which sets `open_file` itself and would make this test true every
    // time.
    if (!existing->open_file.expired()) throw Common::Error(FileError::kCreate);
    // Open throws for a directory, link or node of this name, before SetSize can cut anything.
    auto file = ext2FileObj::Open(existing);
    file->SetSize(0);
    return file;
  }
  const std::u16string_view stored = FreeName(name, FileError::kAlreadyExists);
  const InodeRef file = NewInode(super_, *inode_, FileType::kRegular);
  inode_->Link(stored, *file);
  return ext2FileObj::Open(file);
}

// Removes links and nodes as well as files. A directory must go through RemoveDirectory, which
// tests that it is empty.
void ext2DirectoryObj::DeleteFile(std::u16string_view name) {
  const InodeRef inode = super_.GetInode(NumberOf(name));
  if (IsDirectory(*inode)) throw Common::Error(FileError::kDelete);
  inode_->Unlink(name, *inode);
}

void ext2DirectoryObj::RemoveDirectory(std::u16string_view name) {
  FailingAs(FileError::kDelete, [&] {
    const auto directory = ext2InodeDirImpl::From(GetInodeByName(name));
    // An empty listing is not enough: damage or a link count other than 2 also refuses the
    // removal, since entries may exist that the listing does not show.
    if (directory->EntryAfter(std::nullopt) || directory->IsDamaged() ||
        directory->record().links != kEmptyDirectoryLinks) {
      ThrowDamagedData();
    }
    inode_->Unlink(name, *directory);
  });
}

void ext2DirectoryObj::CreateDirectory(std::u16string_view name) {
  const std::u16string_view stored = FreeName(name, FileError::kAlreadyExists);
  inode_->Link(stored, *NewInode(super_, *inode_, FileType::kDirectory));
}

// `target` must be a directory of this driver, as the cast is unchecked. An existing name is never
// replaced, and its kAlreadyExists reaches the caller as it is because FreeName runs outside
// FailingAs; a missing source arrives as kRename with its cause.
void ext2DirectoryObj::Rename(std::u16string_view name, DirectoryObject& target,
                              std::u16string_view new_name) {
  RefuseDots(name);
  auto& destination = static_cast<ext2DirectoryObj&>(target);
  const std::u16string_view stored = destination.FreeName(new_name, FileError::kAlreadyExists);
  FailingAs(FileError::kRename,
            [&] { inode_->Move(name, *GetInodeByName(name), *destination.inode_, stored); });
}

void ext2DirectoryObj::CreateHardLink(std::u16string_view name, DirectoryObject& source,
                                      std::u16string_view source_name) {
  const InodeRef inode = static_cast<ext2DirectoryObj&>(source).GetInodeByName(source_name);
  const std::u16string_view stored = FreeName(name, FileError::kAlreadyExists);
  // An inode without links counts as deleted, and a directory can have only one parent for its
  // ".." to name.
  if (inode->record().links == 0 || IsDirectory(*inode)) throw Common::Error(FileError::kCreate);
  inode_->Link(stored, *inode);
}

void ext2DirectoryObj::CreateSymlink(std::u16string_view name, std::u16string_view target) {
  std::string text;
  // Linux takes a link's target as text that ends at the first null character, so one inside it
  // would cut the target short.
  if (!TextToLinuxName(target, text) || text.find('\0') != text.npos) {
    throw Common::Error(FileError::kCreate);
  }
  // An existing symbolic link is given the new target in place; an entry of any other kind is left
  // alone and refused.
  if (HoldsName(name)) {
    const InodeRef existing = GetInodeByName(name);
    if (existing->record().type() != FileType::kSymbolicLink) ThrowDamagedData();
    return existing->SetTarget(text);
  }
  const std::u16string_view stored = FreeName(name, FileError::kAlreadyExists);
  const InodeRef link = NewInode(super_, *inode_, FileType::kSymbolicLink);
  link->SetTarget(text);
  inode_->Link(stored, *link);
}

void ext2DirectoryObj::MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode,
                                uint32_t major, uint32_t minor) {
  const std::u16string_view stored = FreeName(name, FileError::kCreate);
  const InodeRef node = NewInode(super_, *inode_, NodeType(kind));
  // Pipes and sockets have no device number, so `major` and `minor` are ignored for them.
  if (kind == EntryKind::kCharacterDevice || kind == EntryKind::kBlockDevice) {
    node->SetDeviceNumber({major, minor});
  }
  node->SetPermissions(mode);
  inode_->Link(stored, *node);
}

void ext2DirectoryObj::SetSecurityData(std::u16string_view name, ConstByteSpan data) {
  super_.attribute_blocks().SetBlock(*GetInodeByName(name), data);
}

void ext2DirectoryObj::SetExtendedAttributes(std::u16string_view name, ConstByteSpan attributes,
                                             std::vector<std::string>& left_out) {
  const InodeRef inode = GetInodeByName(name);
  const Bytes block = AttributeBlockOf(attributes, super_.block_size(), left_out);
  // With nothing to store, the inode's former block is dropped, so old attributes do not outlive
  // the call.
  if (block.empty()) return super_.attribute_blocks().DropBlock(*inode);
  super_.attribute_blocks().SetBlock(*inode, block);
}

bool ext2DirectoryObj::SetMode(std::u16string_view name, uint32_t mode) {
  GetInodeByName(name)->SetPermissions(mode);
  return true;
}

// Without the read-only bit the name is not even looked up, and write bits removed earlier are not
// given back. With it, permissions 0644 become 0444 and 0755 become 0555.
bool ext2DirectoryObj::SetAttributes(std::u16string_view name, uint32_t attributes) {
  if ((attributes & DosAttribute::kReadOnly) == 0) return true;
  const InodeRef inode = GetInodeByName(name);
  constexpr uint32_t kWriteBits = 0222;
  const Inode& record = inode->record();
  if (record.type() == FileType::kRegular && (record.mode & kWriteBits) != 0) {
    inode->SetPermissions(record.mode & ~kWriteBits);
  }
  return true;
}

bool ext2DirectoryObj::SetTimes(std::u16string_view name, const FileTimes& times, bool& moved) {
  moved = GetInodeByName(name)->SetTimes(times);
  return true;
}

bool ext2DirectoryObj::SetOwnTimes(const FileTimes& times, bool& moved) {
  moved = inode_->SetTimes(times);
  return true;
}

// The two methods below pass these bits between request and inode without translating them, so the
// values must agree.
static_assert(InodeFlagsRequest::kImmutable == Inode::kImmutable &&
              InodeFlagsRequest::kAppendOnly == Inode::kAppendOnly);

// Only those that a user sets: the others say how the inode is stored.
bool ext2DirectoryObj::GetInodeFlags(std::u16string_view name, uint32_t& flags) {
  flags = GetInodeByName(name)->record().flags & Inode::kUserFlags;
  return true;
}

// A kind takes those that Linux lets it have: e2fsck counts an immutable or append-only link or
// node as damage.
bool ext2DirectoryObj::SetInodeFlags(std::u16string_view name, uint32_t flags) {
  const InodeRef inode = GetInodeByName(name);
  const FileType type = inode->record().type();
  const uint32_t allowed = type == FileType::kDirectory ? Inode::kUserFlags
                           : type == FileType::kRegular ? Inode::kUserFlagsOfFiles
                                                        : Inode::kInheritedByOthers;
  // The flags that describe storage survive as they are, while the user's flags are replaced as a
  // whole: one missing from `flags` is cleared. One that the kind may not have is dropped without
  // an error.
  const uint32_t kept = inode->record().flags & ~Inode::kUserFlags;
  inode->Change().flags = kept | (flags & allowed);
  return true;
}

bool ext2DirectoryObj::SetOwner(std::u16string_view name, uint32_t user, uint32_t group) {
  GetInodeByName(name)->SetOwner(user, group);
  return true;
}

// A null `entry` means this directory itself. No open file is passed on here;
// ext2FileObj::CreateBackupObject does that for a file's data.
std::unique_ptr<FileSystemDriver::BackupObject> ext2DirectoryObj::CreateBackupObject(
    IteratorObject* entry, const BackupOptions&) {
  return CreateBackupObjectFor(entry ? *GetInodeByName(entry->GetName()) : *inode_, nullptr);
}

}  // namespace parter_ext2

#include "files/ntfs/ntfs_iterator.h"

#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_file.h"
#include "files/ntfs/ntfs_time.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr uint32_t kSymlinkTag = 0xA000000C;
constexpr uint32_t kNamesAnotherEntry = 0x20000000;  // A bit of a reparse tag.

DirectoryEntry NextListed(NameIndex& names, Index::Cursor& cursor) {
  std::optional<DirectoryEntry> entry = names.Next(cursor);
  while (entry && entry->IsHidden()) entry = names.Next(cursor);
  if (!entry) throw Common::Error(FileError::kEndOfFile);
  return std::move(*entry);
}

// For details without which a listing is still of use.
template <class Query>
auto OrNothing(Query query) -> decltype(query()) {
  try {
    return query();
  } catch (const Common::Error&) {
    return {};
  }
}

}  // namespace

std::unique_ptr<NTFSIterator> NTFSIterator::AtFirst(std::shared_ptr<NTFSDirectory> directory) {
  Index::Cursor cursor;
  DirectoryEntry first = NextListed(directory->names(), cursor);
  return std::unique_ptr<NTFSIterator>(
      new NTFSIterator(std::move(directory), std::move(first), std::move(cursor)));
}

void NTFSIterator::Next() { entry_ = NextListed(directory_->names(), cursor_); }

const DirectoryEntry& NTFSIterator::CurrentEntry() const {
  // The index gives the name to no other file while it is as it was when the entry was listed.
  if (directory_->names().Holds(cursor_)) return entry_;
  std::optional<DirectoryEntry> entry = directory_->names().Find(entry_.link.name);
  if (!entry || entry->file != entry_.file) throw FileNotFound();
  found_ = std::move(entry);
  return *found_;
}

uint64_t NTFSIterator::GetSize() {
  const auto file = directory_->driver().FindOpenFile(entry_.file.record);
  return file ? file->GetSize() : fields().data_size.value();
}

uint64_t NTFSIterator::GetAllocatedSize() {
  const auto file = directory_->driver().FindOpenFile(entry_.file.record);
  return file ? file->data().GetAllocatedSize() : fields().allocated_size.value();
}

EntryKind NTFSIterator::GetKind() {
  const bool is_reparse_point = (fields().attributes & file_attribute::kReparsePoint) != 0;
  const uint32_t tag = is_reparse_point ? fields().ea_size_or_reparse_tag.value() : 0;
  if (!entry_.link.IsDirectory()) {
    return tag == kSymlinkTag ? EntryKind::kSymlink : EntryKind::kFile;
  }
  if (tag == kSymlinkTag) return EntryKind::kDirectorySymlink;
  return (tag & kNamesAnotherEntry) != 0 ? EntryKind::kJunction : EntryKind::kDirectory;
}

int64_t NTFSIterator::GetWriteTime() { return MsFromTicks(fields().times.modification); }

int64_t NTFSIterator::GetCreationTime() { return MsFromTicks(fields().times.creation); }

int64_t NTFSIterator::GetAccessTime() { return MsFromTicks(fields().times.access); }

bool NTFSIterator::IsHidden() { return (fields().attributes & file_attribute::kHidden) != 0; }

uint64_t NTFSIterator::GetPosition() { return LoadRecord<le64>(BytesOf(entry_.file)); }

uint32_t NTFSIterator::GetAttributes() {
  return ToDosAttributes(fields().attributes, entry_.link.IsDirectory());
}

std::u16string NTFSIterator::GetShortName() {
  if (fields().name_space != NameSpace::kWin32) return {};
  return OrNothing([this]() -> std::u16string {
    for (const FileLink& link : FileNamesOf(*directory_->OpenEntry(entry_))) {
      if (link.IsTwinOf(entry_.link) && directory_->names().Find(link.name)) return link.name;
    }
    return {};
  });
}

Bytes NTFSIterator::GetSecurityData() {
  return OrNothing([this] { return NTFSFileObject(directory_->OpenEntry(entry_)).GetSecurity(); });
}

// All names outside the POSIX name space count as one.
// The names are counted where they lie, checked as a listing of them would be.
uint32_t NTFSIterator::GetLinkCount() {
  const RecordPtr record = directory_->OpenEntry(entry_);
  size_t links = 0;
  size_t posix = 0;
  record->ForEachEntry([&](const AttributeEntry& entry) {
    if (entry.type() != AttributeType::kFileName || !entry.key().name.empty()) return;
    ByteReader reader(entry.value());
    const auto fields = reader.Read<FileName>();
    reader.Skip(uint64_t{fields.name_length} * sizeof(char16_t));
    ++links;
    if (fields.name_space == NameSpace::kPosix) ++posix;
  });
  return posix + (posix < links ? 1 : 0);
}

}  // namespace ntfs

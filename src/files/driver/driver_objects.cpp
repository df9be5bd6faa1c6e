/*
 * Supplies the fallbacks that a driver's files, iterators and directories inherit, so that a
 * driver overrides just what its file system has. An optional operation ends here in one of two
 * ways: it throws kNotSupported, or it returns false and leaves its output arguments untouched.
 * The iterator's fallbacks are built from its simpler virtual calls, so an override of GetSize or
 * GetMode also shows in GetDetails. FindName and FindNameIfPresent are each written in terms of
 * the other, and a driver that overrides neither would recurse without end.
 */
#include "files/driver/driver_objects.h"

#include <atomic>

using BackupObject = FileSystemDriver::BackupObject;
using DirectoryObject = FileSystemDriver::DirectoryObject;
using FileObject = FileSystemDriver::FileObject;
using RestoreObject = FileSystemDriver::RestoreObject;

namespace {

// Atomic, so that files opened on several threads at once still get different numbers.
std::atomic<uint64_t> last_data_owner{0};

}  // namespace

// Increments before it returns: the first file gets 1, the second 2, and 0 is not given out.
uint64_t FileObject::NewDataOwner() { return ++last_data_owner; }

// Tries the request as each type in turn. An override that answers further requests must pass the
// rest on to this one, or these two go unanswered. A driver without QueryAllocation gives the same
// kNotSupported as for an unknown request.
void FileObject::QueryExtension(FileRequest& request) {
  if (auto* map = request.As<AllocationMapRequest>()) {
    map->extents = QueryAllocation(map->offset, map->length);
  } else if (auto* set = request.As<SetTimesRequest>()) {
    set->moved = SetTimes(set->times);
  } else {
    throw Common::Error(FileError::kNotSupported);
  }
}

std::vector<FileExtent> FileObject::QueryAllocation(uint64_t, uint64_t) {
  throw Common::Error(FileError::kNotSupported);
}

std::unique_ptr<BackupObject> FileObject::CreateBackupObject(const BackupOptions&) {
  throw Common::Error(FileError::kNotSupported);
}

std::unique_ptr<RestoreObject> FileObject::CreateRestoreObject(const RestoreOptions&) {
  throw Common::Error(FileError::kNotSupported);
}

// Leaves the error argument alone, so a failure of GetKind still arrives as an exception: a caller
// must be ready for both.
EntryKind FileSystemDriver::IteratorObject::TryGetKind(ErrorRef&) { return GetKind(); }

bool FileSystemDriver::IteratorObject::TryNext() {
  try {
    Next();
    return true;
  } catch (const Common::Error& error) {
    // Just the end of the listing becomes false; a read error must not pass for a complete
    // listing.
    if (!error.Is(FileError::kEndOfFile)) throw;
    return false;
  }
}

bool FileSystemDriver::IteratorObject::GetKindSizeAndTimes(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kKindAndSize) {
    details.kind = GetKind();
    details.size = GetSize();
  }
  // False tells GetDetails to stop before it queries the remaining properties.
  if (!(parts & EntryDetails::kProperties)) return false;
  details.write_time = GetWriteTime();
  details.allocated_size = GetAllocatedSize();
  return true;
}

void FileSystemDriver::IteratorObject::GetDetails(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kName) details.name = GetName();
  if (parts & EntryDetails::kLongName) {
    // A driver's entry has one name; a copy of the one just read keeps the string's room.
    if (parts & EntryDetails::kName) {
      details.long_name = details.name;
    } else {
      details.long_name = GetName();
    }
  }
  if (!GetKindSizeAndTimes(details, parts)) return;
  // Goes by the kind that `details` holds, which this call has read only if kKindAndSize was among
  // the parts. Anything but a file counts as one link, without asking the driver.
  details.link_count = details.kind == EntryKind::kFile ? GetLinkCount() : 1;
  // An id is given just to files with several names: a file with 3 links gets its position, one
  // with a single link gets 0.
  details.file_id = details.link_count > 1 ? GetPosition() : 0;
  details.mode = GetMode();
  details.attributes = GetAttributes();
  details.has_security = true;
  details.security = GetSecurityData();
}

std::unique_ptr<FileSystemDriver::IteratorObject> DirectoryObject::FindName(
    std::u16string_view name) {
  // Receives the reason from FindNameIfPresent, so that the driver's own error is thrown rather
  // than a new one.
  ErrorRef missing;
  auto found = FindNameIfPresent(name, missing);
  if (!found) throw Common::Error(missing);
  return found;
}

std::unique_ptr<FileSystemDriver::IteratorObject> DirectoryObject::FindNameIfPresent(
    std::u16string_view name, ErrorRef& missing) {
  try {
    return FindName(name);
  } catch (const Common::Error& error) {
    // Other failures go on as exceptions, since null would tell the caller that the name is free.
    if (!error.Is(FileError::kNotFound)) throw;
    missing = error;
    return nullptr;
  }
}

void DirectoryObject::CreateHardLink(std::u16string_view, DirectoryObject&, std::u16string_view) {
  throw Common::Error(FileError::kNotSupported);
}

void DirectoryObject::CreateSymlink(std::u16string_view, std::u16string_view) {
  throw Common::Error(FileError::kNotSupported);
}

void DirectoryObject::MakeNode(std::u16string_view, EntryKind, uint32_t, uint32_t, uint32_t) {
  throw Common::Error(FileError::kNotSupported);
}

void DirectoryObject::SetSecurityData(std::u16string_view, ConstByteSpan) {
  throw Common::Error(FileError::kNotSupported);
}

void DirectoryObject::SetExtendedAttributes(std::u16string_view, ConstByteSpan,
                                            std::vector<std::string>&) {
  throw Common::Error(FileError::kNotSupported);
}

bool DirectoryObject::SetAttributes(std::u16string_view, uint32_t) { return false; }

bool DirectoryObject::SetMode(std::u16string_view, uint32_t) { return false; }

bool DirectoryObject::SetOwner(std::u16string_view, uint32_t, uint32_t) { return false; }

// `moved` keeps the caller's value here, so it means something only after a true result.
bool DirectoryObject::SetTimes(std::u16string_view, const FileTimes&, bool&) { return false; }

bool DirectoryObject::SetOwnTimes(const FileTimes&, bool&) { return false; }

bool DirectoryObject::GetInodeFlags(std::u16string_view, uint32_t&) { return false; }

bool DirectoryObject::SetInodeFlags(std::u16string_view, uint32_t) { return false; }

void DirectoryObject::SetShortName(std::u16string_view, std::u16string_view) {
  throw Common::Error(FileError::kNotSupported);
}

std::unique_ptr<BackupObject> DirectoryObject::CreateBackupObject(IteratorObject*,
                                                                  const BackupOptions&) {
  throw Common::Error(FileError::kNotSupported);
}

std::unique_ptr<RestoreObject> DirectoryObject::CreateRestoreObject(const RestoreOptions&) {
  throw Common::Error(FileError::kNotSupported);
}

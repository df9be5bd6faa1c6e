#include "files/driver/driver_objects.h"

#include <atomic>

using BackupObject = FileSystemDriver::BackupObject;
using DirectoryObject = FileSystemDriver::DirectoryObject;
using FileObject = FileSystemDriver::FileObject;
using RestoreObject = FileSystemDriver::RestoreObject;

namespace {

std::atomic<uint64_t> last_data_owner{0};

}  // namespace

uint64_t FileObject::NewDataOwner() { return ++last_data_owner; }

void FileObject::QueryExtension(FileRequest& request) {
  if (auto* map = request.As<AllocationMapRequest>()) {
    map->extents = QueryAllocation(map->offset, map->length);
  } else if (auto* set = request.As<SetTimesRequest>()) {
    SetTimes(set->times);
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

void DirectoryObject::SetAttributes(std::u16string_view, uint32_t) {
  throw Common::Error(FileError::kNotSupported);
}

void DirectoryObject::SetMode(std::u16string_view, uint32_t) {
  throw Common::Error(FileError::kNotSupported);
}

void DirectoryObject::SetOwner(std::u16string_view, uint32_t, uint32_t) {
  throw Common::Error(FileError::kNotSupported);
}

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

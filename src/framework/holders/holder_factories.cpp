#include "framework/holders/file_holder.h"
#include "framework/holders/file_impl.h"
#include "framework/holders/folder_impl.h"

namespace Processor {
namespace {

EntryKind OwnKindOf(i_dir* folder) {
  const auto entry = folder ? IfOnEntry(folder->GetIdentifier()) : nullptr;
  return entry ? entry->GetKind() : EntryKind::kDirectory;
}

template <class Folder, class Directory>
AutoRef<Folder> MakeFolder(Directory* parent, Directory* folder, EntryKind kind) {
  if (IsDeviceRoot(kind)) return MakeRef<DeviceFolder<Folder>>(parent, folder, kind);
  return MakeRef<Folder>(parent, folder);
}

std::unique_ptr<i_dir::iterator> EntryAt(i_dir* directory, const file_identifier* id) {
  return directory && id ? IfOnEntry(directory->IteratorAt(id)) : nullptr;
}

}  // namespace

AutoRef<FileHolder> MakeFileHolder(i_dir* directory, i_dir::iterator& entry) {
  const EntryKind kind = entry.GetKind();
  if (!IsDirectory(kind)) {
    return MakeRef<FileReadImpl<i_dir>>(directory, entry.GetIdentifier().get());
  }
  const auto folder = directory ? directory->OpenDirAt(&entry) : nullptr;
  return MakeFolder<FolderReadImpl<i_dir>>(directory, folder.get(), kind);
}

AutoRef<FileHolder> MakeFileHolder(i_dir* directory, const file_identifier* id) {
  if (const auto entry = EntryAt(directory, id)) return MakeFileHolder(directory, *entry);
  return MakeRef<FileReadImpl<i_dir>>(directory, id);
}

AutoRef<FileHolder> MakeFileHolder(rio_dir* directory, const file_identifier* id) {
  const auto entry = EntryAt(directory, id);
  const EntryKind kind = entry ? entry->GetKind() : EntryKind::kFile;
  if (!IsDirectory(kind)) return MakeRef<FileReadWriteImpl>(directory, id);

  const auto folder = directory->OpenDirAt(entry.get());
  // A drive that is reached by its identifier can only be read.
  if (IsDeviceRoot(kind)) return MakeFolder<FolderReadImpl<rio_dir>>(directory, folder.get(), kind);
  return MakeRef<FolderReadWriteImpl>(directory, folder.get());
}

AutoRef<FolderRead> MakeFolderHolder(i_dir* parent, i_dir* folder) {
  return MakeFolder<FolderReadImpl<i_dir>>(parent, folder, OwnKindOf(folder));
}

AutoRef<FolderReadWrite> MakeFolderHolder(rio_dir* parent, rio_dir* folder) {
  return MakeFolder<FolderReadWriteImpl>(parent, folder, OwnKindOf(folder));
}

}  // namespace Processor

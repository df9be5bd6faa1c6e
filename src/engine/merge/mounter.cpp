#include "engine/merge/mounter.h"

#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "runtime/base/file_request.h"

namespace parter_operation {

std::pair<std::u16string, std::u16string> SplitPath(std::u16string_view path, char16_t separator) {
  std::u16string folder(path);
  if (folder.empty()) return {};
  if (folder.back() == separator) folder.pop_back();
  const size_t last = folder.rfind(separator);
  if (last == folder.npos) return {std::u16string(), folder};
  std::u16string name = folder.substr(last + 1);
  folder.resize(last + 1);
  return {folder, name};
}

rio_dir* Mounter::Mount() {
  if (root_) return root_.get();
  if (root_source_) {
    root_ = root_source_();
  } else if (volume_id_ != 0) {
    root_ = disks::volume_root_dir(create_fs_driver, volume_id_);
  }
  return root_.get();
}

char16_t Mounter::GetSeparator() {
  const rio_dir* root = Mount();
  return root ? root->GetSeparator() : u'\\';
}

void Mounter::AppendSeparator(std::u16string& path) {
  const char16_t separator = GetSeparator();
  if (path.empty() || path.back() != separator) path += separator;
}

void Mounter::EndWithSeparator(std::u16string& folder) {
  if (!folder.empty()) AppendSeparator(folder);
}

std::pair<std::u16string, std::u16string> Mounter::SplitPath(std::u16string_view path) {
  return parter_operation::SplitPath(path, GetSeparator());
}

std::unique_ptr<rio_dir> Mounter::OpenDirectory(std::u16string_view path) {
  rio_dir* root = Mount();
  if (!root) return nullptr;
  std::unique_ptr<rio_dir> directory = root->OpenDir(path.empty() ? u"." : path);
  if (directory && directory->failed()) return nullptr;
  return directory;
}

std::unique_ptr<rio_dir> Mounter::OpenDirectoryIn(std::u16string_view folder,
                                                  std::u16string_view name) {
  return OpenDirectory(std::u16string(folder) + std::u16string(name));
}

std::unique_ptr<rio_dir> Mounter::CreateDirectoryPath(std::u16string_view path) {
  std::unique_ptr<rio_dir> current = OpenDirectory(u"");
  const char16_t separator = GetSeparator();
  for (size_t i = 0; current && i < path.size();) {
    const size_t next = std::min(path.find(separator, i), path.size());
    if (next == i) {
      ++i;
      continue;
    }
    const std::u16string_view component = path.substr(i, next - i);
    // A folder that exists already is no failure.
    current->CreateDirectory(component);
    current = current->OpenDir(component);
    if (current && current->failed()) current.reset();
    i = next + 1;
  }
  return current;
}

std::unique_ptr<i_dir::iterator> Mounter::FindEntryIn(std::u16string_view folder,
                                                      std::u16string_view name) {
  const std::unique_ptr<rio_dir> directory = OpenDirectory(folder);
  if (!directory) return nullptr;
  std::unique_ptr<i_dir::iterator> entry =
      name.empty() ? directory->CreateIterator() : directory->Find(name);
  if (!name.empty() && entry && entry->failed()) return nullptr;
  return entry;
}

std::unique_ptr<i_dir::iterator> Mounter::FindEntry(std::u16string_view path) {
  const auto [folder, name] = SplitPath(path);
  return FindEntryIn(folder, name);
}

bool Mounter::ExistsIn(std::u16string_view folder, std::u16string_view name) {
  const std::unique_ptr<i_dir::iterator> entry = FindEntryIn(folder, name);
  return entry && entry->ok();
}

bool Mounter::Exists(std::u16string_view path) {
  const auto [folder, name] = SplitPath(path);
  return ExistsIn(folder, name);
}

bool Mounter::IsMissing(std::u16string_view path) {
  rio_dir* root = Mount();
  if (!root) return false;
  const auto [folder, name] = SplitPath(path);
  const std::unique_ptr<rio_dir> directory = root->OpenDir(folder.empty() ? u"." : folder);
  if (!directory || directory->failed()) {
    const bool missing = (directory ? *directory : *root).failed_with(FileError::kNotFound);
    root->ClearError();
    return missing;
  }
  if (name.empty()) return false;
  const std::unique_ptr<i_dir::iterator> entry = directory->Find(name);
  if (entry && entry->ok()) return false;
  return directory->failed_with(FileError::kNotFound) ||
         (entry && entry->failed_with(FileError::kNotFound));
}

EntryKind Mounter::GetKindIn(std::u16string_view folder, std::u16string_view name) {
  const std::unique_ptr<i_dir::iterator> entry = FindEntryIn(folder, name);
  return entry && entry->ok() ? entry->GetKind() : EntryKind::kOther;
}

EntryKind Mounter::GetKind(std::u16string_view path) {
  const auto [folder, name] = SplitPath(path);
  return GetKindIn(folder, name);
}

std::u16string Mounter::ResolvePath(std::u16string_view path) {
  const auto [folder, name] = SplitPath(path);
  const std::unique_ptr<rio_dir> directory = OpenDirectory(folder);
  if (!directory) return {};
  return directory->GetPath() + name;
}

std::unique_ptr<rio_file> Mounter::OpenFile(std::u16string_view path) {
  rio_dir* root = Mount();
  if (!root) return nullptr;
  std::unique_ptr<rio_file> file = root->OpenFileReadWrite(path, false);
  if (file && file->failed()) return nullptr;
  return file;
}

std::unique_ptr<rio_file> Mounter::OpenFileIn(std::u16string_view folder,
                                              std::u16string_view name) {
  return OpenFile(std::u16string(folder) + std::u16string(name));
}

uint64_t Mounter::GetFreeSpace() {
  rio_dir* root = Mount();
  return root ? root->GetSpaceInfo().free : 0;
}

bool Mounter::QueryVolumeExtension() {
  rio_dir* root = Mount();
  if (!root) return false;
  root->ClearError();
  HolderKeyRequest request;
  root->QueryExtension(request);
  return root->ok();
}

bool Mounter::WriteOut(rio_dir& root) {
  DismountRequest request;
  root.QueryExtension(request);
  const bool written = root.ok();
  if (!written && !write_error_) write_error_ = root.last_error();
  root.ClearError();
  return written;
}

bool Mounter::Flush() {
  rio_dir* root = Mount();
  return root && WriteOut(*root);
}

bool Mounter::Unmount() {
  if (!root_) return true;
  const bool written = WriteOut(*root_);
  root_.reset();
  return written;
}

}  // namespace parter_operation

// The holders of folders that can be read, and their listing.
#pragma once

#include "framework/holders/readable_holder.h"
#include "framework/holders/write_only_folder.h"

namespace Processor {

// It has a directory handle of its own, and so may outlive the folder's holder.
template <class Directory>
class FileIteratorImpl final : public InterfaceIterator {
 public:
  explicit FileIteratorImpl(Directory* folder)
      : folder_(Reopen(folder)), entry_(folder_ ? folder_->CreateIterator() : nullptr) {}

  void Prev() override {}
  void Next() override {
    if (IsValid()) entry_->Next();
  }
  bool IsValid() const override { return entry_ && entry_->ok(); }

  AutoRef<Interface> Current() override {
    if (!IsValid()) return nullptr;
    const auto id = entry_->GetIdentifier();
    if (!IsDirectory(entry_->GetKind())) return MakeFileHolder(folder_.get(), id.get());
    return MakeFolderHolder(folder_.get(), folder_->OpenDirById(id.get()).get());
  }

 private:
  const std::unique_ptr<Directory> folder_;
  const std::unique_ptr<i_dir::iterator> entry_;
};

template <class Directory>
class FolderReadImpl : public Implements<FolderRead, FileHolderImplI<Directory>> {
 public:
  FolderReadImpl(Directory* parent, Directory* folder)
      : Implements<FolderRead, FileHolderImplI<Directory>>(parent), folder_(Reopen(folder)) {}

  i_dir* GetDirectory() override { return folder_.get(); }
  String GetPath() override { return folder_ ? String(folder_->GetPath()) : String(); }
  EntryKind GetKind() override { return this->Locate()->GetKind(); }
  uint64_t GetFreeSpace() override { return folder_ ? folder_->GetSpaceInfo().free : 0; }
  uint64_t GetTotalSpace() override { return folder_ ? folder_->GetSpaceInfo().total : 0; }

  AutoRef<FileHolder> GetFile(const String& path) override {
    std::u16string_view name = path.View();
    const auto [directory, entry] = Resolve(name);
    return entry ? MakeFileHolder(directory.get(), *entry) : nullptr;
  }

  AutoRef<FileHolder> GetContainingFolder(std::u16string_view& path) override {
    const auto [directory, entry] = Resolve(path);
    return entry ? MakeFolderHolder(directory.get()) : nullptr;
  }

  std::unique_ptr<InterfaceIterator> CreateIterator() override {
    return std::make_unique<FileIteratorImpl<Directory>>(folder_.get());
  }

 protected:
  std::unique_ptr<Directory> folder_;

 private:
  struct Found {
    std::unique_ptr<Directory> directory;
    std::unique_ptr<i_dir::iterator> entry;
  };

  Found Resolve(std::u16string_view& path) {
    Found found;
    if (folder_) found.directory = folder_->OpenParentDir(path);
    if (found.directory) found.entry = IfOnEntry(found.directory->Find(path));
    return found;
  }

  std::unique_ptr<i_dir::iterator> GetEntryIterator() override {
    return folder_ ? folder_->GetIdentifier() : nullptr;
  }
};

class FolderReadWriteImpl : public Implements<FolderReadWrite, FolderReadImpl<rio_dir>> {
 public:
  using Implements::Implements;

  // It shows neither its directories nor CompareTree.
  InterfaceRef QueryInterface(InterfaceId id) override {
    return FolderReadWrite::QueryInterface(id);
  }

  bool Rename(const String& new_name) override {
    if (!parent_) return false;
    parent_->MoveDirectory(GetName().View(), new_name.View());
    if (parent_->failed()) return false;
    if (auto renamed = parent_->OpenDir(new_name.View())) folder_ = std::move(renamed);
    return true;
  }

  AutoRef<FolderWrite> CreateFolder(const String& name) override {
    return CreateWriteOnlyFolder(folder_.get(), name);
  }
};

// Makes a folder holder a FileDevice.
template <class Folder>
class DeviceFolder final : public Implements<Folder, FileDevice> {
 public:
  template <class Directory>
  DeviceFolder(Directory* parent, Directory* folder, EntryKind kind)
      : Implements<Folder, FileDevice>(parent, folder), kind_(kind) {}

  EntryKind GetDeviceKind() override { return kind_; }

 private:
  const EntryKind kind_;
};

}  // namespace Processor

// The operations on the entries of one directory.
#pragma once

#include "files/driver/driver_objects.h"
#include "files/ext2/directory_inode.h"

namespace parter_ext2 {

class ext2DirectoryObj final : public FileSystemDriver::DirectoryObject {
 public:
  using FileObject = FileSystemDriver::FileObject;
  using IteratorObject = FileSystemDriver::IteratorObject;

  ext2DirectoryObj(ext2Super& super, FileSystemDriver::DirectoryId id);

  std::unique_ptr<IteratorObject> CreateIterator() override;
  std::unique_ptr<IteratorObject> FindNameIfPresent(std::u16string_view name,
                                                    ErrorRef& missing) override;
  std::unique_ptr<IteratorObject> FindIdentifier(const the_identifier& id) override;
  FileSystemDriver::DirectoryId GetDirId(std::u16string_view name) override;

  std::shared_ptr<FileObject> OpenFileByName(std::u16string_view name) override;
  std::shared_ptr<FileObject> OpenFileByIterator(IteratorObject& iterator) override;
  std::shared_ptr<FileObject> OpenFileById(const the_identifier& id) override;
  std::shared_ptr<FileObject> CreateFile(std::u16string_view name) override;

  void DeleteFile(std::u16string_view name) override;
  void RemoveDirectory(std::u16string_view name) override;
  void CreateDirectory(std::u16string_view name) override;
  void Rename(std::u16string_view name, DirectoryObject& target,
              std::u16string_view new_name) override;
  void CreateHardLink(std::u16string_view name, DirectoryObject& source,
                      std::u16string_view source_name) override;
  void CreateSymlink(std::u16string_view name, std::u16string_view target) override;
  void MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode, uint32_t major,
                uint32_t minor) override;

  void SetSecurityData(std::u16string_view name, ConstByteSpan data) override;
  void SetExtendedAttributes(std::u16string_view name, ConstByteSpan attributes,
                             std::vector<std::string>& left_out) override;
  bool SetMode(std::u16string_view name, uint32_t mode) override;
  // The read-only bit takes a file's write bits away; the others have no place in an inode.
  bool SetAttributes(std::u16string_view name, uint32_t attributes) override;
  bool SetOwner(std::u16string_view name, uint32_t user, uint32_t group) override;
  bool SetTimes(std::u16string_view name, const FileTimes& times, bool& moved) override;
  bool SetOwnTimes(const FileTimes& times, bool& moved) override;
  bool GetInodeFlags(std::u16string_view name, uint32_t& flags) override;
  bool SetInodeFlags(std::u16string_view name, uint32_t flags) override;

  std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObject(IteratorObject* entry,
                                                                     const BackupOptions&) override;

 private:
  uint32_t NumberOf(std::u16string_view name);
  InodeRef GetInodeByName(std::u16string_view name);
  // The name under which a new entry would be stored; throws `if_taken` when that exists.
  std::u16string_view FreeName(std::u16string_view name, FileError if_taken);
  // Whether the folder holds the name. One that names an inode stored as deleted is what a
  // write-out cut short left: the first change of the mount drops it, so that a new file or
  // folder takes its place.
  bool HoldsName(std::u16string_view name);

  ext2Super& super_;
  const std::shared_ptr<ext2InodeDirImpl> inode_;
};

}  // namespace parter_ext2

// A driver's directory as the file layer sees it, whatever the style of its paths. It holds only a
// path and resolves it for each operation, so a directory that does not exist fails when it is
// used.

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "files/driver/references.h"

class DriverDirReference : public rio_dir {
 public:
  friend std::unique_ptr<rio_dir> OpenVolumePath(rio_dir& folder, std::u16string_view driver_path);

  std::unique_ptr<ri_file> OpenFile(std::u16string_view name, bool shared) final;
  std::unique_ptr<ri_file> OpenFileAt(iterator* at, bool shared) final;
  std::unique_ptr<ri_file> OpenFileById(const file_identifier* id, bool shared) final;
  std::unique_ptr<rio_file> OpenFileReadWrite(std::u16string_view name, bool shared) final;
  std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator* at, bool shared) final;
  std::unique_ptr<rio_file> OpenFileReadWriteById(const file_identifier* id, bool shared) final;
  std::unique_ptr<rio_file> CreateFile(std::u16string_view name, bool shared, uint32_t mode) final;

  std::unique_ptr<rio_dir> OpenDir(std::u16string_view name) final;
  // These open that very entry or fail with kOpen: a name from the volume is never taken as a path.
  std::unique_ptr<rio_dir> OpenDirAt(iterator* at) final;
  std::unique_ptr<rio_dir> OpenDirById(const file_identifier* id) final;

  std::unique_ptr<iterator> CreateIterator() final;
  std::unique_ptr<iterator> Find(std::u16string_view name) final;
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) final;
  std::unique_ptr<iterator> GetIdentifier() final;

  DirRelation Compare(i_dir* other) final;
  int CompareIds(const file_identifier& a, const file_identifier& b) final;
  SpaceInfo GetSpaceInfo() final;
  std::u16string GetVolumeLabel() final;
  void QueryExtension(FileRequest& request) final;

  void DeleteFile(std::u16string_view name) final;
  void MoveDirectory(std::u16string_view from, std::u16string_view to) final;
  void CreateDirectory(std::u16string_view name, uint32_t mode) final;
  void RemoveDirectory(std::u16string_view name) final;
  void CreateHardLink(std::u16string_view name, std::u16string_view existing) final;
  void CreateSymlink(std::u16string_view name, std::u16string_view target) final;
  void MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode, uint32_t major,
                uint32_t minor) final;
  void SetAttributes(std::u16string_view name, uint32_t attributes) final;
  void SetMode(std::u16string_view name, uint32_t mode) final;
  void SetOwner(std::u16string_view name, uint32_t user, uint32_t group) final;

 protected:
  DriverDirReference(FileSystemDriver& driver, std::u16string driver_path)
      : driver_(driver.shared_from_this()), driver_path_(std::move(driver_path)) {}

  // The rules of a style.

  // The driver path that a caller's name or path means; nothing when it is not valid.
  virtual std::optional<std::u16string> ToDriverPath(std::u16string_view name) const = 0;
  // Whether the name is one component.
  virtual bool IsEntryName(std::u16string_view name) const = 0;
  // Whether ToDriverPath takes the name for the entry of exactly that name in this directory, so
  // that no path need be made for it.
  virtual bool IsPlainEntryName(std::u16string_view name) const = 0;
  virtual std::unique_ptr<rio_dir> OpenDriverPath(std::u16string driver_path) const = 0;
  virtual std::u16string RootName() const = 0;
  // What CreateFile reports when the file's directory does not exist.
  virtual FileError MissingParentError() const = 0;
  // This directory taking the name of each entry in it as it stands, showing `drive_path` where
  // that is its drive's path; see ExactNamesRequest. Null where the style's paths drop nothing, or
  // the volume holds no names that they would drop.
  virtual std::unique_ptr<rio_dir> OpenExactNames(std::u16string_view /*drive_path*/) const {
    return nullptr;
  }

  const std::shared_ptr<FileSystemDriver> driver_;
  const std::u16string driver_path_;

 private:
  struct Entry {
    std::shared_ptr<FileSystemDriver::DirectoryObject> parent;
    std::u16string name;
  };

  template <class Action>
  auto CallDriver(Action&& action);
  std::shared_ptr<FileSystemDriver::DirectoryObject> Resolve();
  std::u16string EntryPath(std::u16string_view name, ErrorOrigin if_invalid) const;
  Entry Locate(std::u16string_view name, ErrorOrigin if_invalid);
  bool SetEntryTimes(SetEntryTimesRequest& request);

  std::unique_ptr<rio_file> Open(std::u16string_view name, FileAccess access, bool shared);
  std::unique_ptr<rio_file> OpenAt(iterator* at, FileAccess access, bool shared);
  std::unique_ptr<rio_file> OpenById(const file_identifier* id, FileAccess access, bool shared);
  std::unique_ptr<rio_file> Refer(std::shared_ptr<FileSystemDriver::FileObject> file,
                                  FileAccess access, bool shared);
  std::unique_ptr<iterator> Refer(std::unique_ptr<FileSystemDriver::IteratorObject> object);
  std::unique_ptr<rio_dir> OpenChild(const the_identifier& id);
  void Answer(FileRequest& request);
};

// The folder at `driver_path` on the volume of `folder`, a driver's folder, with each name as the
// volume has it, as MountManager::DriveHandler::OpenPath asks: NTFS may hold "a." beside "a".
// `folder`'s own OpenDir for a folder of another kind.
std::unique_ptr<rio_dir> OpenVolumePath(rio_dir& folder, std::u16string_view driver_path);

// A directory of the drive-letter name space. It is only a full Windows path, empty for the root:
// each operation opens the matching directory of the volume and is passed on to that.

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "files/driver/mount_manager.h"
#include "files/layer/backup_stream.h"

class MountManager::Directory final : public rio_dir {
 public:
  Directory(std::shared_ptr<Life> life, std::u16string path)
      : life_(std::move(life)), path_(std::move(path)) {}

  std::unique_ptr<ri_file> OpenFile(std::u16string_view name, bool shared) override;
  std::unique_ptr<ri_file> OpenFileAt(iterator* at, bool shared) override;
  std::unique_ptr<ri_file> OpenFileById(const file_identifier* id, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWrite(std::u16string_view name, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator* at, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWriteById(const file_identifier* id, bool shared) override;
  std::unique_ptr<rio_file> CreateFile(std::u16string_view name, bool shared,
                                       uint32_t mode) override;

  // Neither the drive nor the directory is looked at until the result is used.
  std::unique_ptr<rio_dir> OpenDir(std::u16string_view name) override;
  // These open that very entry or fail with kOpen: a name from a volume is never taken as a path.
  std::unique_ptr<rio_dir> OpenDirAt(iterator* at) override;
  std::unique_ptr<rio_dir> OpenDirById(const file_identifier* id) override;
  std::unique_ptr<rio_dir> OpenParentDir(std::u16string_view& path) override;
  std::unique_ptr<i_dir> CreateObject(EntryKind kind) override;

  std::unique_ptr<iterator> CreateIterator() override;
  std::unique_ptr<iterator> Find(std::u16string_view name) override;
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override;
  std::unique_ptr<iterator> GetIdentifier() override;

  std::u16string GetPath() override { return path_; }
  DirRelation Compare(i_dir* other) override;
  int CompareIds(const file_identifier& a, const file_identifier& b) override;
  EntryKind GetDirKind() override;
  SpaceInfo GetSpaceInfo() override;
  std::u16string GetVolumeLabel() override;
  void QueryExtension(FileRequest& request) override;

  void DeleteFile(std::u16string_view name) override;
  void MoveDirectory(std::u16string_view from, std::u16string_view to) override;
  void CreateDirectory(std::u16string_view name, uint32_t mode) override;
  void RemoveDirectory(std::u16string_view name) override;
  void CreateHardLink(std::u16string_view name, std::u16string_view existing) override;
  void CreateSymlink(std::u16string_view name, std::u16string_view target) override;
  void MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode, uint32_t major,
                uint32_t minor) override;
  void SetAttributes(std::u16string_view name, uint32_t attributes) override;
  void SetMode(std::u16string_view name, uint32_t mode) override;
  void SetOwner(std::u16string_view name, uint32_t user, uint32_t group) override;

 private:
  // A place on a mounted volume, which keeps the manager while it is used.
  struct Place {
    std::unique_ptr<Hold> hold;
    std::shared_ptr<DriveHandler> handler;
    std::u16string driver_path;
  };

  bool IsRoot() const { return path_.empty(); }
  bool IsDriveRoot() const;
  std::optional<Place> FindHandler(std::u16string_view full_path) const;
  std::optional<Place> FindEntry(std::u16string_view name) const;
  std::unique_ptr<rio_dir> OpenAt(std::u16string path);
  std::unique_ptr<iterator> IteratorAtDrive(std::u16string_view name);
  void Answer(EntryDirectoryRequest& request);
  void Answer(ExactNamesRequest& request);

  template <class Action>
  auto Forward(std::unique_ptr<rio_dir> directory, DriveHandler* handler, ErrorOrigin if_missing,
               Action&& action);
  template <class Action>
  auto OnDrive(Action&& action, ErrorOrigin if_missing = FileError::kOpen);
  template <class Action>
  auto OnParent(std::u16string_view name, ErrorOrigin if_missing, Action&& action);
  template <class Action>
  void OnVolumeRoot(std::u16string_view first, std::u16string_view second, ErrorOrigin if_missing,
                    Action&& action);

  const std::shared_ptr<Life> life_;
  const std::u16string path_;
};
